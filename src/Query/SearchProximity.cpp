#include "Query/SearchProximity.h"

#include "Model/SQLiteError.h"
#include "Query/FullTextCallGuard.h"
#include "Query/FullTextTokenWalk.h"
#include "Query/SearchPassage.h"
#include "Query/SearchTextFolding.h"
#include "Support/CancellationToken.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

namespace SearchProximity {

namespace {

// One instance of one operand's phrase: 0 for the left operand, 1 for the right.
struct Hit {
    std::int64_t phrase = 0;
    std::int32_t start = 0;
    // The instance's last token, inclusive.
    std::int32_t end = 0;
};

// NUL characters become spaces, every run of white space (Unicode's, as "\s" means it)
// one space, and both ends are trimmed: the literal went through the same rule before
// it was bound, and the stored text must be seen the same way.
QString normalized(const QString &text)
{
    QString result;
    result.reserve(text.size());
    bool pendingSpace = false;
    for (const QChar unit : text) {
        if (unit.isNull() || unit.isSpace()) {
            pendingSpace = true;
            continue;
        }
        if (pendingSpace && !result.isEmpty())
            result += QLatin1Char(' ');
        pendingSpace = false;
        result += unit;
    }
    return result;
}

QString foldedLiteral(sqlite3_value *value)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
    if (!text)
        return {};
    return foldSearchText(normalized(QString::fromUtf8(text, sqlite3_value_bytes(value))));
}

bool containsLetterOrNumber(const QString &text)
{
    const QList<uint> codePoints = text.toUcs4();
    return std::any_of(codePoints.begin(), codePoints.end(),
                       [](uint codePoint) { return QChar::isLetterOrNumber(char32_t(codePoint)); });
}

// The tokenizer walk over one column that holds instances of both phrases, or of one.
// Instances are accepted in the order in which they end, and each accepted instance is
// paired with the nearest earlier accepted instance of the other phrase.
class Verification {
public:
    Verification(const char *text, std::int32_t byteCount, const std::array<QString, 2> &literals,
                 const std::vector<Hit> &hits, std::int32_t distance, const std::array<std::int32_t, 2> &sizes,
                 const CancellationToken &cancellation)
        : m_text(text)
        , m_byteCount(byteCount)
        , m_literals(literals)
        , m_distance(distance)
        , m_sizes(sizes)
        , m_cancellation(cancellation)
    {
        for (const Hit &hit : hits) {
            m_starts[hit.start].push_back(hit);
            m_ends[hit.end].push_back(hit);
            m_firstToken = std::min(m_firstToken, hit.start);
            m_lastToken = std::max(m_lastToken, hit.end);
        }
    }

    bool matched() const { return m_matched; }

    // The first token an instance starts at; the walk need not visit those before it.
    std::int32_t firstToken() const { return m_firstToken; }

    static int visit(void *context, std::int32_t token, int startByte, int endByte)
    {
        auto *verification = static_cast<Verification *>(context);
        if (!verification)
            return SQLITE_MISUSE;
        return FullTextCallGuard::callback([&] { return verification->visitToken(token, startByte, endByte); });
    }

private:
    int visitToken(std::int32_t token, std::int32_t startByte, std::int32_t endByte)
    {
        if (m_cancellation.isCancelled())
            return SQLITE_INTERRUPT;

        if (const auto starting = m_starts.find(token); starting != m_starts.end()) {
            for (const Hit &hit : starting->second)
                m_byteStarts[hit.phrase][hit.start] = startByte;
        }
        if (const auto ending = m_ends.find(token); ending != m_ends.end()) {
            for (const Hit &hit : ending->second) {
                // An instance whose first token the walk never saw is ignored, not guessed.
                auto &pending = m_byteStarts[hit.phrase];
                const auto recorded = pending.find(hit.start);
                if (recorded == pending.end())
                    continue;
                const std::int32_t instanceStart = recorded->second;
                pending.erase(recorded);
                const QString &literal = m_literals[hit.phrase];
                if (literal.isEmpty() || matches(literal, instanceStart, endByte))
                    accept(hit);
            }
        }
        return m_matched || token >= m_lastToken ? SQLITE_DONE : SQLITE_OK;
    }

    void accept(const Hit &hit)
    {
        m_latest[hit.phrase] = hit.start;
        if (!m_latest[0] || !m_latest[1])
            return;
        const std::int64_t start0 = *m_latest[0];
        const std::int64_t start1 = *m_latest[1];
        const std::int64_t end0 = start0 + m_sizes[0] - 1;
        const std::int64_t end1 = start1 + m_sizes[1] - 1;
        // Overlapping instances have a negative gap and always qualify.
        const std::int64_t gap = std::max(start0, start1) - std::min(end0, end1) - 1;
        if (gap <= m_distance)
            m_matched = true;
    }

    QString decoded(std::int32_t from, std::int32_t to) const
    {
        return QString::fromUtf8(m_text + from, to - from);
    }

    // Whether the instance's bytes reproduce the literal. The tokenizer drops
    // punctuation and stems words, so an instance may cover only part of the literal:
    // that is accepted when the rest of the literal is punctuation or spacing that the
    // stored text holds right around the instance ("c++" for the token "c" followed by
    // "++"), and refused when the rest holds letters or numbers ("running" for "run").
    bool matches(const QString &literal, std::int32_t from, std::int32_t to) const
    {
        const QString instance = foldSearchText(normalized(decoded(from, to)));
        if (instance == literal)
            return true;
        if (instance.isEmpty())
            return false;
        const qsizetype found = literal.indexOf(instance);
        if (found < 0)
            return false;
        const QString before = literal.left(found);
        const QString after = literal.mid(found + instance.size());
        if (containsLetterOrNumber(before) || containsLetterOrNumber(after))
            return false;

        const auto reach = std::int32_t(std::clamp<qsizetype>(4 * literal.toUtf8().size(), 4096, 65536));
        // The sentinel "x" keeps the white space next to the instance from being
        // trimmed away: it is part of what must match.
        QString leading = normalized(decoded(std::max(0, from - reach), from) + QLatin1Char('x'));
        leading.chop(1);
        const QString trailing = normalized(QLatin1Char('x') + decoded(to, std::min(m_byteCount, to + reach))).mid(1);
        return foldSearchText(leading).endsWith(before) && foldSearchText(trailing).startsWith(after);
    }

    const char *m_text;
    std::int32_t m_byteCount;
    const std::array<QString, 2> &m_literals;
    std::unordered_map<std::int32_t, std::vector<Hit>> m_starts;
    std::unordered_map<std::int32_t, std::vector<Hit>> m_ends;
    std::int32_t m_firstToken = std::numeric_limits<std::int32_t>::max();
    std::int32_t m_lastToken = -1;
    std::int32_t m_distance;
    std::array<std::int32_t, 2> m_sizes;
    // Start bytes of instances begun but not yet ended, by phrase and first token.
    std::array<std::unordered_map<std::int32_t, std::int32_t>, 2> m_byteStarts;
    std::array<std::optional<std::int32_t>, 2> m_latest;
    bool m_matched = false;
    const CancellationToken &m_cancellation;
};

void writeVerification(const Fts5ExtensionApi *api, Fts5Context *fts, sqlite3_context *result,
                       sqlite3_value **arguments)
{
    const std::array<QString, 2> literals{foldedLiteral(arguments[0]), foldedLiteral(arguments[1])};
    if (literals[0].isEmpty() && literals[1].isEmpty()) {
        sqlite3_result_int(result, 1);
        return;
    }
    const std::int32_t distance = sqlite3_value_int(arguments[2]);
    if (api->xPhraseCount(fts) != 2) {
        sqlite3_result_int(result, 0);
        return;
    }
    const std::array<std::int32_t, 2> sizes{api->xPhraseSize(fts, 0), api->xPhraseSize(fts, 1)};

    const CancellationToken cancellation = CancellationToken::current();
    std::map<int, std::vector<Hit>> hitsByColumn;
    for (int phrase = 0; phrase < 2; ++phrase) {
        Fts5PhraseIter iterator{};
        int column = -1;
        int offset = -1;
        const int code = api->xPhraseFirst(fts, phrase, &iterator, &column, &offset);
        if (code != SQLITE_OK) {
            sqlite3_result_error_code(result, code);
            return;
        }
        for (; column >= 0; api->xPhraseNext(fts, &iterator, &column, &offset)) {
            if (cancellation.isCancelled()) {
                sqlite3_result_error_code(result, SQLITE_INTERRUPT);
                return;
            }
            hitsByColumn[column].push_back(Hit{phrase, offset, offset + sizes[phrase] - 1});
        }
    }

    for (const auto &[column, hits] : hitsByColumn) {
        const char *text = nullptr;
        int byteCount = 0;
        const int columnCode = api->xColumnText(fts, column, &text, &byteCount);
        if (columnCode != SQLITE_OK) {
            sqlite3_result_error_code(result, columnCode);
            return;
        }
        if (!text)
            continue;
        Verification verification(text, byteCount, literals, hits, distance, sizes, cancellation);
        const int code = FullTextTokenWalk::walk(api, fts, text, byteCount, verification.firstToken(),
                                                 &verification, &Verification::visit);
        if (code != SQLITE_OK && code != SQLITE_DONE) {
            sqlite3_result_error_code(result, code);
            return;
        }
        if (verification.matched()) {
            sqlite3_result_int(result, 1);
            return;
        }
    }
    sqlite3_result_int(result, 0);
}

}

void verify(const Fts5ExtensionApi *api, Fts5Context *fts, sqlite3_context *result, int argumentCount,
            sqlite3_value **arguments)
{
    if (!api || !fts || !result || !arguments || argumentCount != 3)
        return;
    if (!arguments[0] || !arguments[1] || !arguments[2])
        return;
    FullTextCallGuard::function(result, [&] { writeVerification(api, fts, result, arguments); });
}

void nearInContent(const Fts5ExtensionApi *api, Fts5Context *fts, sqlite3_context *result, int, sqlite3_value **)
{
    if (!api || !fts || !result)
        return;
    // FTS5 keeps of each phrase of a NEAR group only the instances that take part in a
    // match of the group, and a match lies within one column.
    const int phraseCount = api->xPhraseCount(fts);
    for (int phrase = 0; phrase < phraseCount; ++phrase) {
        int column = -1;
        if (const int code = SearchPassage::firstInstanceColumn(api, fts, phrase, column); code != SQLITE_OK) {
            sqlite3_result_error_code(result, code);
            return;
        }
        if (column == 0) {
            sqlite3_result_int(result, 1);
            return;
        }
    }
    sqlite3_result_int(result, 0);
}

void registerOn(fts5_api *api)
{
    if (api->xCreateFunction(api, "veltora_near_exact", nullptr, &verify, nullptr) != SQLITE_OK
        || api->xCreateFunction(api, "veltora_near_in_content", nullptr, &nearInContent, nullptr) != SQLITE_OK)
        throw SQLiteError::message(QStringLiteral("Unable to register proximity verification"));
}

}
