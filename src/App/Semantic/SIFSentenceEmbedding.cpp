#include "App/Semantic/SIFSentenceEmbedding.h"

#include "Query/CaseDiacriticFolding.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <numeric>

namespace {

// Break iterators keep per-text state, so each thread has its own.
icu::BreakIterator *wordIterator()
{
    thread_local const std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            created.reset();
        return created;
    }();
    return iterator.get();
}

bool isApostrophe(QChar character)
{
    return character == u'\'' || character == u'\u2019';
}

std::optional<std::uint32_t> exactIndexOf(const WordVectorTable &words, QStringView word)
{
    const QByteArray bytes = word.toUtf8();
    return words.find(std::string_view(bytes.constData(), size_t(bytes.size())));
}

// The vectors were learnt from text without accents, so café, Müller and Zürich are found
// as cafe, muller and zurich; a word the table holds as written keeps its own vector.
std::optional<std::uint32_t> indexOf(const WordVectorTable &words, QStringView word)
{
    if (const std::optional<std::uint32_t> index = exactIndexOf(words, word))
        return index;
    const QString folded = foldCaseAndDiacritics(word.toString());
    if (folded == word)
        return std::nullopt;
    return exactIndexOf(words, folded);
}

// The table's entries for one word segment. The vectors were learnt from text split at
// apostrophes ("don't" as "don" and "t", "court's" as "court" and "s"), so a segment the
// table lacks as a whole counts by its parts; otherwise "the plaintiff's claim" would lose
// its plaintiff.
std::vector<std::uint32_t> wordIndices(const WordVectorTable &words, QStringView segment)
{
    if (const std::optional<std::uint32_t> index = indexOf(words, segment))
        return {*index};
    std::vector<std::uint32_t> indices;
    if (!std::any_of(segment.begin(), segment.end(), isApostrophe))
        return indices;
    qsizetype partStart = 0;
    for (qsizetype i = 0; i <= segment.size(); ++i) {
        if (i < segment.size() && !isApostrophe(segment[i]))
            continue;
        if (i > partStart) {
            if (const std::optional<std::uint32_t> index = indexOf(words, segment.sliced(partStart, i - partStart)))
                indices.push_back(*index);
        }
        partStart = i + 1;
    }
    return indices;
}

}

std::shared_ptr<const SIFSentenceEmbedding> SIFSentenceEmbedding::english(const QString &path)
{
    const std::optional<std::uint32_t> dimension = WordVectorTable::dimensionOf(path);
    if (!dimension)
        return nullptr;
    return std::shared_ptr<const SIFSentenceEmbedding>(new SIFSentenceEmbedding(path, int(*dimension)));
}

SIFSentenceEmbedding::SIFSentenceEmbedding(QString path, int dimension)
    : m_path(std::move(path))
    , m_dimension(dimension)
{
}

std::shared_ptr<const WordVectorTable> SIFSentenceEmbedding::table() const
{
    std::call_once(m_mapped, [this] {
        std::shared_ptr<const WordVectorTable> table = WordVectorTable::open(m_path);
        if (table && int(table->dimension()) == m_dimension)
            m_table = std::move(table);
    });
    return m_table;
}

std::optional<std::vector<double>> SIFSentenceEmbedding::vector(const QString &text) const
{
    const std::shared_ptr<const WordVectorTable> words = table();
    icu::BreakIterator *iterator = wordIterator();
    if (!words || !iterator)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    UText *utext = utext_openUChars(nullptr, reinterpret_cast<const UChar *>(text.utf16()), text.size(), &status);
    iterator->setText(utext, status);
    if (U_FAILURE(status)) {
        utext_close(utext);
        return std::nullopt;
    }

    std::vector<double> sum(size_t(m_dimension), 0.0);
    qsizetype known = 0;
    int32_t start = iterator->first();
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; start = end, end = iterator->next()) {
        // Spaces and punctuation are segments too; only words, numbers and ideographs count.
        if (iterator->getRuleStatus() < UBRK_WORD_NONE_LIMIT)
            continue;
        for (const std::uint32_t index : wordIndices(*words, QStringView(text).sliced(start, end - start))) {
            const double weight = words->weight(index);
            const std::span<const float> vector = words->vector(index);
            for (size_t i = 0; i < sum.size(); ++i)
                sum[i] += weight * vector[i];
            ++known;
        }
    }
    utext_close(utext);
    if (known == 0)
        return std::nullopt;

    for (double &component : sum)
        component /= double(known);
    const std::span<const float> common = words->commonComponent();
    const double projection = std::inner_product(sum.begin(), sum.end(), common.begin(), 0.0);
    for (size_t i = 0; i < sum.size(); ++i)
        sum[i] -= projection * common[i];
    return sum;
}
