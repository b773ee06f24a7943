#include "Extractors/PDFDocumentExtractor.h"

#include "Extractors/CharacterPrefix.h"
#include "Extractors/OCRPageCheckpoints.h"
#include "Extractors/PDFDocument.h"
#include "Extractors/PDFPage.h"
#include "Extractors/PDFPageDictionaries.h"
#include "Extractors/TextRecognizer.h"
#include "Model/ExtractionError.h"
#include "Model/IndexedPageText.h"
#include "Model/OCRProgress.h"
#include "Model/TextUtilities.h"
#include "Query/UserCharacters.h"
#include "Support/CancellationError.h"
#include "Support/CancellationTokenScope.h"
#include "Support/LocalFileAvailability.h"
#include "Support/OCRWorkDeferred.h"

#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

constexpr qint64 textLimit = TextUtilities::extractedTextCharacterLimit;
// A text layer with this many visible characters is taken as the page's text without
// looking further; a thinner one only when the page draws no image or form over it.
constexpr qsizetype usableTextLayerCharacters = 40;
// Page images for OCR: the longest side near 2,500 pixels, and never more than three
// (accurate) or two (fast) pixels per point.
constexpr double longestRenderedSide = 2500.0;
constexpr auto progressInterval = std::chrono::milliseconds(250);

char32_t firstCodePoint(QStringView text)
{
    return QChar::isHighSurrogate(text.at(0).unicode()) && text.size() > 1
        ? QChar::surrogateToUcs4(text.at(0), text.at(1))
        : text.at(0).unicode();
}

char32_t lastCodePoint(QStringView text)
{
    const qsizetype last = text.size() - 1;
    return QChar::isLowSurrogate(text.at(last).unicode()) && last > 0
        ? QChar::surrogateToUcs4(text.at(last - 1), text.at(last))
        : text.at(last).unicode();
}

bool isWhitespaceCharacter(QStringView character)
{
    return TextUtilities::isWhitespace(firstCodePoint(character));
}

bool isWordCharacter(char32_t character)
{
    return character == U'_' || QChar::isLetterOrNumber(character);
}

// The visible (not white space) characters of the text, counted up to `enough` and no
// further: a page only asks whether it has that many, and a text layer that has them
// shows them within its first lines. Characters are found in growing prefixes of the
// text: a boundary between characters depends on the text before it and the character
// after it alone, so the characters that begin within a prefix, and their first code
// points, are those of the whole text.
qsizetype visibleCharacterCount(const QString &text, qsizetype enough)
{
    for (qsizetype window = 4 * enough;; window *= 4) {
        const QStringView prefix = QStringView(text).left(window);
        qsizetype visible = 0;
        for (const QStringView character : UserCharacters::split(prefix)) {
            if (!isWhitespaceCharacter(character) && ++visible == enough)
                return visible;
        }
        if (prefix.size() == text.size())
            return visible;
    }
}

// Whether the passage occurs in the text as a whole: case ignored, and where the passage
// begins or ends with a word character, not inside a longer word ("cat" is no whole
// passage of "concatenate").
bool containsWholePassage(const QString &passage, const QString &text)
{
    if (text.isEmpty() || passage.isEmpty())
        return false;
    const bool startsWithWord = isWordCharacter(firstCodePoint(passage));
    const bool endsWithWord = isWordCharacter(lastCodePoint(passage));
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype start = text.indexOf(passage, from, Qt::CaseInsensitive);
        if (start < 0)
            return false;
        const qsizetype end = start + passage.size();
        from = end;
        const bool startAcceptable
            = !startsWithWord || start == 0 || !isWordCharacter(lastCodePoint(QStringView(text).left(start)));
        const bool endAcceptable
            = !endsWithWord || end == text.size() || !isWordCharacter(firstCodePoint(QStringView(text).mid(end)));
        if (startAcceptable && endAcceptable)
            return true;
    }
    return false;
}

QString pluralS(qint64 count)
{
    return count == 1 ? QString() : QStringLiteral("s");
}

struct PageDecision {
    QString rawText;
    bool complete = false;
};

struct KeptText {
    QString text;
    bool cut = false;
};

}

// One call of extract(): the counters and records of a single pass over the pages.
class PDFExtractionRun {
public:
    PDFExtractionRun(const PDFDocumentExtractor &settings, QString path)
        : m_settings(settings)
        , m_path(std::move(path))
        , m_fileName(QFileInfo(m_path).fileName())
    {
    }

    ExtractedDocument run();

private:
    PageDecision decidePage(const PDFDocument &document, int index);
    KeptText keep(QString text);
    bool hasImageContent(int index);
    std::optional<QString> recognize(const PDFPage &page);
    QString recognizeText(const PDFPage &page);
    void reportProgress(qint64 completedPages, qint64 totalPages);

    const PDFDocumentExtractor &m_settings;
    const QString m_path;
    const QString m_fileName;
    OCRPageCheckpoint m_checkpoint;
    // Characters of the kept page texts plus one per kept page; until m_countsCharacters,
    // UTF-16 units, never fewer than characters, stand in for the characters.
    qint64 m_runningLength = 0;
    bool m_countsCharacters = false;
    // Pages sent to the recogniser in this run.
    qint64 m_attempts = 0;
    // Pages enriched with non-empty recognised text, fresh or saved.
    qint64 m_recognized = 0;
    // Pages that needed OCR and were left for later.
    qint64 m_skipped = 0;
    QList<IndexedPageText> m_pages;
    QStringList m_notes;
    std::chrono::steady_clock::time_point m_lastProgress;
    std::optional<TextRecognizer> m_recognizer;
    // Opened when a page first asks, since libqpdf reads the whole file a second time.
    std::optional<std::unique_ptr<PDFPageDictionaries>> m_dictionaries;
};

ExtractedDocument PDFExtractionRun::run()
{
    const CancellationToken token = CancellationToken::current();
    token.throwIfCancelled();
    LocalFileAvailability::requireDownloaded(m_path);
    try {
        OCRPageCheckpoints::pruneObsoleteRevisions({m_path}, m_settings.m_checkpointRoot);
    } catch (const CancellationError &) {
        throw;
    } catch (const std::exception &) {
        // Stale folders only cost disk space until the next pruning; they must not cost
        // this file its text.
    }
    token.throwIfCancelled();
    m_checkpoint = OCRPageCheckpoints::make(m_path, m_settings.m_checkpointRoot, m_settings.m_accurate);

    const std::unique_ptr<PDFDocument> document = PDFDocument::open(m_path);
    if (!document)
        throw ExtractionError(QStringLiteral("Unable to open PDF"));
    if (document->isLocked())
        throw ExtractionError(QStringLiteral("Password-protected PDF; unlock a copy before indexing"));
    const qint64 pageCount = std::max(0, document->pageCount());

    m_lastProgress = std::chrono::steady_clock::now();
    if (m_settings.m_onProgress)
        m_settings.m_onProgress(OCRProgress {m_fileName, 0, pageCount});

    for (int index = 0; index < pageCount; ++index) {
        token.throwIfCancelled();
        if (m_settings.m_shouldDefer && m_settings.m_shouldDefer())
            throw OCRWorkDeferred();
        if (m_runningLength >= textLimit) {
            m_notes = QStringList {QStringLiteral("Truncated: extracted text limit reached")};
            break;
        }
        PageDecision decision = decidePage(*document, index);
        KeptText kept = keep(TextUtilities::normalizedIndexText(std::move(decision.rawText)));
        IndexedPageText record {
            .page = index,
            .totalPages = pageCount,
            .text = std::move(kept.text),
            .complete = decision.complete && !kept.cut,
        };
        m_pages.append(record);
        if (m_settings.m_onPage)
            m_settings.m_onPage(record);
        if (std::chrono::steady_clock::now() - m_lastProgress >= progressInterval || index == pageCount - 1)
            reportProgress(index + 1, pageCount);
    }

    if (m_recognized > 0)
        m_notes.prepend(QStringLiteral("OCR: %1 page%2%3")
                            .arg(m_recognized)
                            .arg(pluralS(m_recognized), m_settings.m_accurate ? QStringLiteral(" (accurate)") : QString()));
    const bool needsDeepOCR = m_skipped > 0;
    if (needsDeepOCR)
        m_notes.append(QStringLiteral("OCR limited to %1 page%2: %3 image page%4 awaiting deep OCR")
                           .arg(m_settings.m_maxOCRPages)
                           .arg(pluralS(m_settings.m_maxOCRPages))
                           .arg(m_skipped)
                           .arg(pluralS(m_skipped)));

    AssembledPageText assembled = DocumentPageMap::assemble(m_pages, pageCount, QString());
    TextUtilities::CappedText capped = TextUtilities::cappedExtractedText(std::move(assembled.text), m_notes);
    return ExtractedDocument {
        .text = std::move(capped.text),
        .parserVersion = QString::fromLatin1(PDFDocumentExtractor::parserVersionTag),
        .diagnostics = std::move(capped.diagnostics),
        .needsDeepOCR = needsDeepOCR,
        .ocrCheckpoint = m_checkpoint,
        .pageMap = std::move(assembled.pageMap),
    };
}

void PDFExtractionRun::reportProgress(qint64 completedPages, qint64 totalPages)
{
    if (m_settings.m_onProgress)
        m_settings.m_onProgress(OCRProgress {m_fileName, completedPages, totalPages});
    m_lastProgress = std::chrono::steady_clock::now();
}

// The page text as far as the text limit leaves room for it, counted into the running
// length. Counting characters takes a pass over the text, and a page can only need
// cutting once the code units so far could reach the limit, so characters are counted
// from then on only, the pages kept before included.
KeptText PDFExtractionRun::keep(QString text)
{
    if (!m_countsCharacters && m_runningLength + text.size() + 1 >= textLimit) {
        m_runningLength = 0;
        for (const IndexedPageText &page : std::as_const(m_pages))
            m_runningLength += UserCharacters::count(page.text) + 1;
        m_countsCharacters = true;
    }
    if (!m_countsCharacters) {
        m_runningLength += text.size() + 1;
        return {std::move(text), false};
    }
    const CharacterPrefix kept = CharacterPrefix::of(text, textLimit - m_runningLength);
    m_runningLength += kept.characters + 1;
    const bool cut = kept.units < text.size();
    text.truncate(kept.units);
    return {std::move(text), cut};
}

// The page object lives only inside this call, so a long document holds one page at a
// time.
PageDecision PDFExtractionRun::decidePage(const PDFDocument &document, int index)
{
    const std::unique_ptr<PDFPage> page = document.page(index);
    if (!page)
        return {QString(), false};
    const QString embedded = page->text();
    const qsizetype visible = visibleCharacterCount(embedded, usableTextLayerCharacters);
    if (visible >= usableTextLayerCharacters || (visible > 0 && !hasImageContent(index)))
        return {embedded, true};

    if (const std::optional<QString> saved = OCRPageCheckpoints::text(m_checkpoint, index)) {
        if (saved->isEmpty())
            return {embedded, true};
        ++m_recognized;
        return {PDFDocumentExtractor::searchablePageText(embedded, *saved), true};
    }
    if (m_attempts >= m_settings.m_maxOCRPages) {
        ++m_skipped;
        return {embedded, false};
    }
    const QString recognized = recognize(*page).value_or(QString());
    // Saved even when empty, so a page without readable text is never recognised twice.
    OCRPageCheckpoints::save(m_checkpoint, recognized, index, m_path);
    ++m_attempts;
    if (recognized.isEmpty())
        return {embedded, true};
    ++m_recognized;
    return {PDFDocumentExtractor::searchablePageText(embedded, recognized), true};
}

// Whether the page's own Resources dictionary names at least one external object (image
// or form). Inherited resources do not count, and a page whose dictionaries cannot be read
// has none.
bool PDFExtractionRun::hasImageContent(int index)
{
    if (!m_dictionaries)
        m_dictionaries = PDFPageDictionaries::open(m_path);
    return *m_dictionaries && (*m_dictionaries)->externalObjectCount(index) > 0;
}

std::optional<QString> PDFExtractionRun::recognize(const PDFPage &page)
{
    if (m_settings.m_recognizePage)
        return m_settings.m_recognizePage(page);
    return recognizeText(page);
}

QString PDFExtractionRun::recognizeText(const PDFPage &page)
{
    CancellationToken::current().throwIfCancelled();
    const QSizeF box = page.mediaBoxSize();
    const double scaleCap = m_settings.m_accurate ? 3.0 : 2.0;
    const double longestSide = std::max(std::abs(box.width()), std::abs(box.height()));
    const double scale
        = longestSide >= 1.0 && longestRenderedSide / longestSide < scaleCap ? longestRenderedSide / longestSide : scaleCap;
    const std::optional<GreyImage> image = page.render(scale);
    if (!image)
        return {};
    if (!m_recognizer)
        m_recognizer.emplace(m_settings.m_accurate);
    return TextUtilities::normalizedIndexText(m_recognizer->recognize(*image));
}

PDFDocumentExtractor::PDFDocumentExtractor(qint64 maxOCRPages, bool accurate, QString checkpointRoot,
                                           DeferralTest shouldDefer, ProgressHandler onProgress, PageHandler onPage,
                                           PageRecognizer recognizePage)
    : m_maxOCRPages(maxOCRPages)
    , m_accurate(accurate)
    , m_checkpointRoot(std::move(checkpointRoot))
    , m_shouldDefer(std::move(shouldDefer))
    , m_onProgress(std::move(onProgress))
    , m_onPage(std::move(onPage))
    , m_recognizePage(std::move(recognizePage))
{
}

QSet<QString> PDFDocumentExtractor::supportedExtensions() const
{
    return {QStringLiteral("pdf")};
}

QString PDFDocumentExtractor::parserVersion() const
{
    return QString::fromLatin1(parserVersionTag);
}

ExtractedDocument PDFDocumentExtractor::extract(const QString &path, const CancellationToken &token) const
{
    // The checkpoint lock and the recogniser watch the thread's current token.
    const CancellationTokenScope scope(token);
    return PDFExtractionRun(*this, path).run();
}

QString PDFDocumentExtractor::searchablePageText(const QString &embedded, const QString &recognized)
{
    const QString layer = TextUtilities::normalizedIndexText(embedded);
    const QString ocr = TextUtilities::normalizedIndexText(recognized);
    if (layer.isEmpty())
        return ocr;
    if (ocr.isEmpty())
        return layer;
    if (containsWholePassage(layer, ocr))
        return ocr;
    if (containsWholePassage(ocr, layer))
        return layer;
    return layer + u'\n' + ocr;
}
