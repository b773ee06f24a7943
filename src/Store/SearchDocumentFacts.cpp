#include "Store/SearchDocumentFacts.h"

#include "Model/SearchResult.h"
#include "Model/SearchResultFilters.h"
#include "Store/SQLiteConnection.h"
#include "Store/SQLiteStatement.h"
#include "Store/SearchStatementValues.h"

#include <QByteArrayView>
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Beyond this many spellings of types a row's type is looked up by its upper-case form
// alone, as an index may hold any number of them.
constexpr size_t mostSpelledTypes = 64;

bool isCapital(char byte)
{
    return byte >= 'A' && byte <= 'Z';
}

// Where the text starts in the block it is appended to.
qsizetype appended(QByteArray &block, QByteArrayView text)
{
    const qsizetype at = block.size();
    block.append(text);
    return at;
}

// Where the text's folded form starts in the block, or −1 when the text has no capitals
// and is its own folded form.
qsizetype appendedFolded(QByteArray &block, QByteArrayView text)
{
    if (std::none_of(text.cbegin(), text.cend(), isCapital))
        return -1;
    const qsizetype at = appended(block, text);
    char *const end = block.data() + block.size();
    for (char *byte = end - text.size(); byte != end; ++byte) {
        if (isCapital(*byte))
            *byte = char(*byte - 'A' + 'a');
    }
    return at;
}

// The texts as LIKE and LOWER compare them: lower-cased as the filters lower them, then
// with ASCII letters folded as SQLite folds them.
QList<QByteArray> folded(const QStringList &texts, bool lowerFirst)
{
    QList<QByteArray> bytes;
    for (const QString &text : texts)
        bytes.append(SearchDocumentFacts::foldedASCII((lowerFirst ? text.toLower() : text).toUtf8()));
    return bytes;
}

}

void SearchDocumentFacts::refresh(const SQLiteConnection &connection, qint64 contentVersion)
{
    refresh(connection, contentVersion, 1, 1, {});
}

void SearchDocumentFacts::refresh(const SQLiteConnection &connection, qint64 contentVersion, int maxParts,
                                  qsizetype rowsPerPart, const PartRunner &runner)
{
    if (m_contentVersion == contentVersion)
        return;
    if (m_ahead) {
        // The parts left are read first, each at a moment no later than the transaction's
        // below, which then reads again every row the log names as changed since the
        // first part.
        try {
            readRestAhead(connection, maxParts, rowsPerPart, runner);
        } catch (...) {
            m_ahead.reset();
            forgetAll();
            throw;
        }
        m_lastChange = m_ahead->lastChange;
        m_ahead.reset();
    }
    const std::optional<qint64> lastChange = m_lastChange;
    m_contentVersion.reset();
    m_lastChange.reset();
    // One read transaction: the log's entries and the rows they name are of one moment.
    connection.query(QStringLiteral("BEGIN;"));
    try {
        const bool logged = !connection
                                 .query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND "
                                                       "name = 'search_document_changes';"))
                                 .empty();
        std::optional<qint64> earliest;
        std::optional<qint64> latest;
        if (logged) {
            // Each bound on its own: SQLite finds a lone min() or max() at one end of the
            // table's b-tree, but reads every entry of the log for the two together.
            const std::vector<SQLiteRow> bounds
                = connection.query(QStringLiteral("SELECT (SELECT min(id) FROM search_document_changes), "
                                                  "(SELECT max(id) FROM search_document_changes);"));
            if (const qint64 *first = SearchStatementValues::valueAt<qint64>(bounds.front(), 0))
                earliest = *first;
            if (const qint64 *last = SearchStatementValues::valueAt<qint64>(bounds.front(), 1))
                latest = *last;
        }
        // Entries are added after the newest and dropped from the oldest, so the log holds
        // every change since lastChange while it has not dropped the entry after it.
        const bool complete = logged && lastChange
            && (latest ? *latest >= *lastChange && (*latest == *lastChange || *earliest <= *lastChange + 1)
                       : *lastChange == 0);
        if (complete) {
            std::vector<qint64> changed;
            connection.forEachRow(QStringLiteral("SELECT document_id FROM search_document_changes WHERE id > ?;"),
                                  {*lastChange}, [&](const SQLiteStatement &statement) {
                                      changed.push_back(sqlite3_column_int64(statement.handle(), 0));
                                  });
            std::sort(changed.begin(), changed.end());
            changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
            readAgain(connection, changed);
        } else if (!logged || maxParts < 2 || !runner
                   || !readAllInParts(connection, maxParts, rowsPerPart, runner, latest)) {
            readAll(connection);
        }
        connection.query(QStringLiteral("COMMIT;"));
        m_lastChange = logged ? latest.value_or(0) : std::optional<qint64>();
    } catch (...) {
        try {
            connection.query(QStringLiteral("ROLLBACK;"));
        } catch (...) {
        }
        m_facts.clear();
        m_irregular.clear();
        throw;
    }
    m_contentVersion = contentVersion;
}

bool SearchDocumentFacts::readAheadPart(const SQLiteConnection &connection, qint64 contentVersion,
                                        qsizetype rowsPerPart, int maxParts, const PartRunner &runner)
{
    if (m_contentVersion == contentVersion)
        return false;
    try {
        if (!m_ahead) {
            const bool logged = !connection
                                     .query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND "
                                                           "name = 'search_document_changes';"))
                                     .empty();
            if (m_lastChange || !logged) {
                refresh(connection, contentVersion);
                return false;
            }
            // One statement, one moment: every part is read at this moment or later, and
            // the log holds every change after it.
            const std::vector<SQLiteRow> extent = connection.query(
                QStringLiteral("SELECT (SELECT max(id) FROM search_document_changes), count(*), "
                               "(SELECT min(id) FROM documents), (SELECT max(id) FROM documents) FROM documents;"));
            const qint64 *latest = SearchStatementValues::valueAt<qint64>(extent.front(), 0);
            const qint64 *rows = SearchStatementValues::valueAt<qint64>(extent.front(), 1);
            const qint64 *first = SearchStatementValues::valueAt<qint64>(extent.front(), 2);
            const qint64 *last = SearchStatementValues::valueAt<qint64>(extent.front(), 3);
            forgetAll();
            m_contentVersion.reset();
            m_lastChange = latest ? *latest : 0;
            if (!rows || *rows < 1 || !first || !last) {
                refresh(connection, contentVersion);
                return false;
            }
            m_facts.reserve(std::size_t(*rows));
            const long double idsPerRow = static_cast<long double>(*last - *first) / static_cast<long double>(*rows);
            const qint64 span = std::max<qint64>(1, qint64(idsPerRow * static_cast<long double>(rowsPerPart)));
            m_ahead = AheadRead {*m_lastChange, *first, *last, span};
            m_lastChange.reset();
        }
        AheadRead &ahead = *m_ahead;
        // The last part reaches past the largest id: rows added since come with it.
        const bool lastPart = ahead.last - ahead.next < ahead.span;
        const qint64 end = lastPart ? std::numeric_limits<qint64>::max() : ahead.next + ahead.span - 1;
        // The part itself is split over the readers, which it opens for the first search.
        const int pieces = runner ? int(std::clamp<qint64>(ahead.span, 1, std::max(maxParts, 1))) : 1;
        const qint64 piece = ahead.span / pieces;
        std::vector<SearchDocumentFacts> read(static_cast<std::size_t>(pieces));
        const auto readPiece = [&](const SQLiteConnection &pieceConnection, int index) {
            const qint64 from = ahead.next + piece * index;
            read[std::size_t(index)].readRange(pieceConnection,
                                               std::pair {from, index + 1 < pieces ? from + piece - 1 : end},
                                               qint64(rowsPerPart / pieces));
        };
        if (pieces < 2)
            readPiece(connection, 0);
        else
            runner(pieces, readPiece);
        for (SearchDocumentFacts &part : read)
            absorb(std::move(part));
        if (!lastPart) {
            ahead.next = end + 1;
            return true;
        }
        m_lastChange = ahead.lastChange;
        m_ahead.reset();
        refresh(connection, contentVersion);
        return false;
    } catch (...) {
        m_ahead.reset();
        m_lastChange.reset();
        m_contentVersion.reset();
        forgetAll();
        throw;
    }
}

void SearchDocumentFacts::readRestAhead(const SQLiteConnection &connection, int maxParts, qsizetype rowsPerPart,
                                        const PartRunner &runner)
{
    const AheadRead &ahead = *m_ahead;
    const long double rowsLeft = static_cast<long double>(ahead.last - ahead.next + 1)
        / static_cast<long double>(ahead.span) * static_cast<long double>(rowsPerPart);
    const int parts = runner ? int(std::clamp<long double>(rowsLeft / std::max<qsizetype>(rowsPerPart, 1), 1,
                                                           std::max(maxParts, 1)))
                             : 1;
    std::vector<qint64> starts;
    for (int part = 0; part < parts; ++part)
        starts.push_back(ahead.next + qint64(static_cast<long double>(ahead.last - ahead.next) * part / parts));
    std::vector<SearchDocumentFacts> read(static_cast<std::size_t>(parts));
    const auto readPart = [&](const SQLiteConnection &partConnection, int part) {
        const qint64 end
            = part + 1 < parts ? starts[std::size_t(part) + 1] - 1 : std::numeric_limits<qint64>::max();
        read[std::size_t(part)].readRange(partConnection, std::pair {starts[std::size_t(part)], end},
                                          qint64(rowsLeft / parts));
    };
    if (parts < 2)
        readPart(connection, 0);
    else
        runner(parts, readPart);
    for (SearchDocumentFacts &part : read)
        absorb(std::move(part));
}

void SearchDocumentFacts::readAll(const SQLiteConnection &connection)
{
    forgetAll();
    const std::vector<SQLiteRow> count = connection.query(QStringLiteral("SELECT count(*) FROM documents;"));
    const qint64 *rows = SearchStatementValues::valueAt<qint64>(count.front(), 0);
    readRange(connection, std::nullopt, rows ? *rows : 0);
}

void SearchDocumentFacts::forgetAll()
{
    // The facts first: they view the blocks.
    m_facts.clear();
    m_irregular.clear();
    for (QByteArray *block : {&m_paths, &m_fileNames, &m_foldedPaths, &m_foldedFileNames})
        *block = QByteArray();
    m_partBlocks.clear();
}

bool SearchDocumentFacts::readAllInParts(const SQLiteConnection &connection, int maxParts, qsizetype rowsPerPart,
                                         const PartRunner &runner, std::optional<qint64> latestChange)
{
    const std::vector<SQLiteRow> extent = connection.query(QStringLiteral(
        "SELECT count(*), (SELECT min(id) FROM documents), (SELECT max(id) FROM documents) FROM documents;"));
    const qint64 *rows = SearchStatementValues::valueAt<qint64>(extent.front(), 0);
    const qint64 *first = SearchStatementValues::valueAt<qint64>(extent.front(), 1);
    const qint64 *last = SearchStatementValues::valueAt<qint64>(extent.front(), 2);
    if (!rows || !first || !last)
        return false;
    const int parts = int(std::min<qint64>(maxParts, *rows / std::max<qsizetype>(rowsPerPart, 1)));
    if (parts < 2)
        return false;
    // Ranges of equal spans of ids: ids are mostly dense, as rows are added at the end.
    std::vector<qint64> starts;
    for (int part = 0; part < parts; ++part)
        starts.push_back(*first + qint64(static_cast<long double>(*last - *first) * part / parts));
    std::vector<SearchDocumentFacts> read(static_cast<std::size_t>(parts));
    std::atomic<bool> anotherMoment = false;
    runner(parts, [&](const SQLiteConnection &partConnection, int part) {
        const std::pair<qint64, qint64> ids {starts[std::size_t(part)],
                                             part + 1 < parts ? starts[std::size_t(part) + 1] - 1 : *last};
        SearchDocumentFacts &facts = read[std::size_t(part)];
        if (part == 0) {
            facts.readRange(partConnection, ids, *rows / parts);
            return;
        }
        // Each other part reads in a read transaction of its own, which must see the
        // index as the refresh's does: every change of a document row adds to the log.
        partConnection.query(QStringLiteral("BEGIN;"));
        try {
            const std::vector<SQLiteRow> end
                = partConnection.query(QStringLiteral("SELECT (SELECT max(id) FROM search_document_changes);"));
            const qint64 *partLatest = SearchStatementValues::valueAt<qint64>(end.front(), 0);
            if ((partLatest ? std::optional(*partLatest) : std::nullopt) != latestChange)
                anotherMoment = true;
            else
                facts.readRange(partConnection, ids, *rows / parts);
            partConnection.query(QStringLiteral("COMMIT;"));
        } catch (...) {
            try {
                partConnection.query(QStringLiteral("ROLLBACK;"));
            } catch (...) {
            }
            throw;
        }
    });
    if (anotherMoment)
        return false;
    forgetAll();
    // Room for every part's facts at once: the facts are moved once, into memory touched
    // once, where growing part by part would move the first parts' facts again each time.
    std::size_t total = 0;
    for (const SearchDocumentFacts &part : read)
        total += part.m_facts.size();
    m_facts.reserve(total);
    for (SearchDocumentFacts &part : read)
        absorb(std::move(part));
    return true;
}

void SearchDocumentFacts::readRange(const SQLiteConnection &connection, std::optional<std::pair<qint64, qint64>> ids,
                                    qint64 rows)
{
    if (rows > 0) {
        m_facts.reserve(size_t(rows));
        // Room for longer texts than most rows have: a block that grew by doubling would
        // copy itself and touch fresh pages at each step, and the kernel gives a page its
        // memory only once it is written, so room never used costs none.
        const qsizetype room = qsizetype(rows);
        m_paths.reserve(room * 256);
        m_foldedPaths.reserve(room * 256);
        m_fileNames.reserve(room * 96);
        m_foldedFileNames.reserve(room * 96);
    }
    std::vector<TextPlaces> places;
    places.reserve(m_facts.capacity());
    std::vector<SQLiteBindable> bindings;
    if (ids) {
        bindings.emplace_back(ids->first);
        bindings.emplace_back(ids->second);
    }
    connection.forEachRow(QStringLiteral("SELECT id, path, file_name, file_type, modified_at, extraction_status, size "
                                         "FROM documents")
                              + (ids ? QStringLiteral(" WHERE id >= ? AND id <= ?") : QString())
                              + QStringLiteral(" ORDER BY id;"),
                          bindings, [&](const SQLiteStatement &statement) {
                              if (std::optional<Fact> fact = factOf(statement, &places))
                                  m_facts.push_back(std::move(*fact));
                          });
    viewFullReadTexts(places);
}

void SearchDocumentFacts::absorb(SearchDocumentFacts &&part)
{
    std::vector<int> typeIndexes;
    for (const QByteArray &upperType : std::as_const(part.m_upperCaseTypes)) {
        const auto known = m_typeIndexes.constFind(upperType);
        if (known != m_typeIndexes.cend()) {
            typeIndexes.push_back(*known);
        } else {
            typeIndexes.push_back(int(m_upperCaseTypes.size()));
            m_typeIndexes.insert(upperType, typeIndexes.back());
            m_upperCaseTypes.append(upperType);
        }
    }
    for (const SpelledType &spelled : part.m_spelledTypes) {
        if (m_spelledTypes.size() >= mostSpelledTypes)
            break;
        if (std::none_of(m_spelledTypes.cbegin(), m_spelledTypes.cend(),
                         [&](const SpelledType &type) { return type.fileType == spelled.fileType; }))
            m_spelledTypes.push_back({spelled.fileType, spelled.foldedFileType, typeIndexes[size_t(spelled.typeIndex)]});
    }
    m_facts.reserve(m_facts.size() + part.m_facts.size());
    for (Fact &fact : part.m_facts) {
        fact.typeIndex = typeIndexes[size_t(fact.typeIndex)];
        m_facts.push_back(std::move(fact));
    }
    m_irregular.unite(part.m_irregular);
    // Moving a block keeps its bytes where they are, which the facts view.
    for (QByteArray *block : {&part.m_paths, &part.m_fileNames, &part.m_foldedPaths, &part.m_foldedFileNames})
        m_partBlocks.push_back(std::move(*block));
}

void SearchDocumentFacts::viewFullReadTexts(const std::vector<TextPlaces> &places)
{
    // The views are made once every row is in, as appending to a block may move its bytes.
    const auto view = [](const QByteArray &block, qsizetype at, qsizetype length) {
        return QByteArray::fromRawData(block.constData() + at, length);
    };
    for (size_t index = 0; index < places.size(); ++index) {
        const TextPlaces &place = places[index];
        Fact &fact = m_facts[index];
        fact.path = view(m_paths, place.path, place.pathLength);
        fact.fileName = view(m_fileNames, place.fileName, place.fileNameLength);
        fact.foldedPath = place.foldedPath < 0 ? fact.path : view(m_foldedPaths, place.foldedPath, place.pathLength);
        fact.foldedFileName = place.foldedFileName < 0
            ? fact.fileName
            : view(m_foldedFileNames, place.foldedFileName, place.fileNameLength);
    }
}

void SearchDocumentFacts::readAgain(const SQLiteConnection &connection, const std::vector<qint64> &ids)
{
    std::vector<Fact> read;
    for (size_t start = 0; start < ids.size(); start += 500) {
        const size_t end = std::min(ids.size(), start + 500);
        std::vector<SQLiteBindable> bindings;
        QStringList marks;
        for (size_t i = start; i < end; ++i) {
            bindings.emplace_back(ids[i]);
            marks.append(QStringLiteral("?"));
            m_irregular.remove(ids[i]);
        }
        connection.forEachRow(QStringLiteral("SELECT id, path, file_name, file_type, modified_at, extraction_status, size "
                                             "FROM documents WHERE id IN (")
                                  + marks.join(u',') + QStringLiteral(") ORDER BY id;"),
                              bindings, [&](const SQLiteStatement &statement) {
                                  if (std::optional<Fact> fact = factOf(statement))
                                      read.push_back(std::move(*fact));
                              });
    }

    // A changed row mostly keeps its place or comes after every other (a new document):
    // it is written there. Only a row that went, or one that arrives among the others,
    // makes the facts be merged anew.
    bool inPlace = true;
    qint64 last = m_facts.empty() ? std::numeric_limits<qint64>::min() : m_facts.back().id;
    auto next = read.cbegin();
    for (const qint64 id : ids) {
        const bool hasRow = next != read.cend() && next->id == id;
        const bool known = find(id) != nullptr;
        if (hasRow && !known && id > last) {
            last = id;
        } else if (hasRow != known) {
            inPlace = false;
            break;
        }
        if (hasRow)
            ++next;
    }
    if (inPlace) {
        for (Fact &fact : read) {
            const auto place = std::lower_bound(m_facts.begin(), m_facts.end(), fact.id,
                                                [](const Fact &f, qint64 wanted) { return f.id < wanted; });
            if (place != m_facts.end() && place->id == fact.id)
                *place = std::move(fact);
            else
                m_facts.push_back(std::move(fact));
        }
        return;
    }

    // The facts not read again, merged by id with those read.
    std::vector<Fact> merged;
    merged.reserve(m_facts.size() + read.size());
    auto fresh = read.begin();
    for (Fact &fact : m_facts) {
        while (fresh != read.end() && fresh->id < fact.id)
            merged.push_back(std::move(*fresh++));
        if (!std::binary_search(ids.cbegin(), ids.cend(), fact.id))
            merged.push_back(std::move(fact));
    }
    while (fresh != read.end())
        merged.push_back(std::move(*fresh++));
    m_facts = std::move(merged);
}

std::optional<SearchDocumentFacts::Fact> SearchDocumentFacts::factOf(const SQLiteStatement &statement,
                                                                      std::vector<TextPlaces> *places)
{
    // Dates are compared as doubles, which holds every integer up to 2^53 exactly.
    constexpr qint64 exactIntegers = qint64(1) << 53;
    sqlite3_stmt *row = statement.handle();
    const qint64 id = sqlite3_column_int64(row, 0);
    const int dateType = sqlite3_column_type(row, 4);
    bool regularDate = dateType == SQLITE_FLOAT;
    if (dateType == SQLITE_INTEGER) {
        const qint64 wholeSeconds = sqlite3_column_int64(row, 4);
        regularDate = wholeSeconds <= exactIntegers && wholeSeconds >= -exactIntegers;
    }
    const auto textView = [row](int column) {
        return QByteArrayView(reinterpret_cast<const char *>(sqlite3_column_text(row, column)),
                              sqlite3_column_bytes(row, column));
    };
    const bool pathIsText = sqlite3_column_type(row, 1) == SQLITE_TEXT;
    const bool nameIsText = sqlite3_column_type(row, 2) == SQLITE_TEXT;
    const bool typeIsText = sqlite3_column_type(row, 3) == SQLITE_TEXT;
    const bool statusIsText = sqlite3_column_type(row, 5) == SQLITE_TEXT;
    if (!pathIsText || !nameIsText || !typeIsText || !statusIsText || !regularDate) {
        m_irregular.insert(id);
        return std::nullopt;
    }
    const QByteArrayView path = textView(1);
    const QByteArrayView fileName = textView(2);
    Fact fact;
    fact.id = id;
    fact.fileNameBigrams = bigramsOf(fileName);
    fact.pathBigrams = bigramsOf(path);
    if (places) {
        places->push_back({appended(m_paths, path), path.size(), appended(m_fileNames, fileName), fileName.size(),
                           appendedFolded(m_foldedPaths, path), appendedFolded(m_foldedFileNames, fileName)});
    } else {
        fact.path = path.toByteArray();
        fact.fileName = fileName.toByteArray();
        fact.foldedPath = foldedASCII(fact.path);
        fact.foldedFileName = foldedASCII(fact.fileName);
    }
    const QByteArrayView spelling = textView(3);
    const auto spelled = std::find_if(m_spelledTypes.cbegin(), m_spelledTypes.cend(),
                                      [&](const SpelledType &type) { return type.fileType == spelling; });
    if (spelled != m_spelledTypes.cend()) {
        fact.fileType = spelled->fileType;
        fact.foldedFileType = spelled->foldedFileType;
        fact.typeIndex = spelled->typeIndex;
    } else {
        fact.fileType = spelling.toByteArray();
        fact.foldedFileType = foldedASCII(fact.fileType);
        QByteArray upperType = fact.fileType;
        for (char &byte : upperType) {
            if (byte >= 'a' && byte <= 'z')
                byte = char(byte - 'a' + 'A');
        }
        const auto known = m_typeIndexes.constFind(upperType);
        if (known != m_typeIndexes.cend()) {
            fact.typeIndex = *known;
        } else {
            fact.typeIndex = int(m_upperCaseTypes.size());
            m_typeIndexes.insert(upperType, fact.typeIndex);
            m_upperCaseTypes.append(upperType);
        }
        if (m_spelledTypes.size() < mostSpelledTypes)
            m_spelledTypes.push_back({fact.fileType, fact.foldedFileType, fact.typeIndex});
    }
    fact.modifiedAt = sqlite3_column_double(row, 4);
    fact.searchable = textView(5) == QByteArrayView("indexed");
    if (sqlite3_column_type(row, 6) == SQLITE_INTEGER)
        fact.size = sqlite3_column_int64(row, 6);
    return fact;
}

SearchResult SearchDocumentFacts::resultOf(const Fact &fact)
{
    SearchResult result;
    result.id = fact.id;
    result.path = QString::fromUtf8(fact.path);
    result.fileName = QString::fromUtf8(fact.fileName);
    result.fileType = QString::fromUtf8(fact.fileType);
    result.size = fact.size;
    result.modifiedAt = fact.modifiedAt;
    return result;
}

const SearchDocumentFacts::Fact *SearchDocumentFacts::find(qint64 id) const
{
    const auto fact
        = std::lower_bound(m_facts.cbegin(), m_facts.cend(), id, [](const Fact &f, qint64 wanted) { return f.id < wanted; });
    return fact != m_facts.cend() && fact->id == id ? &*fact : nullptr;
}

SearchDocumentFacts::Filter::Filter(const SearchResultFilters &filters)
    : m_fileNameTerms(folded(filters.fileNameTerms, false))
    , m_dateFrom(filters.dateFrom)
    , m_dateTo(filters.dateTo)
    , m_typeFilters(folded(filters.typeFilters, true))
    , m_excludedTypes(folded(filters.excludedFileTypes, true))
    , m_allowedTypes(folded(filters.allowedFileTypes, true))
    , m_pathTerms(folded(filters.pathTerms, true))
{
    for (const QByteArray &term : m_fileNameTerms)
        m_fileNameTermBigrams.append(bigramsOf(term));
    for (const QByteArray &term : m_pathTerms)
        m_pathTermBigrams.append(bigramsOf(term));
    if (filters.rootPathPrefix && !filters.rootPathPrefix->isEmpty()) {
        const QString &prefix = *filters.rootPathPrefix;
        m_pathAndFolder.emplace(prefix.toUtf8(), (prefix.endsWith(u'/') ? prefix : prefix + u'/').toUtf8());
    }
}

bool SearchDocumentFacts::Filter::passes(const Fact &fact) const
{
    for (qsizetype term = 0; term < m_fileNameTerms.size(); ++term) {
        if (!nameHolds(fact, m_fileNameTerms[term], m_fileNameTermBigrams[term]))
            return false;
    }
    // A bound that is not a number stays text, which every number sorts below.
    if (m_dateFrom && (std::isnan(*m_dateFrom) || !(fact.modifiedAt >= *m_dateFrom)))
        return false;
    if (m_dateTo && !std::isnan(*m_dateTo) && !(fact.modifiedAt < *m_dateTo))
        return false;
    if (!m_typeFilters.isEmpty() && !m_typeFilters.contains(fact.foldedFileType))
        return false;
    if (m_excludedTypes.contains(fact.foldedFileType))
        return false;
    if (!m_allowedTypes.isEmpty() && !m_allowedTypes.contains(fact.foldedFileType))
        return false;
    // At the root path itself or under it, byte for byte.
    if (m_pathAndFolder && fact.path != m_pathAndFolder->first && !fact.path.startsWith(m_pathAndFolder->second))
        return false;
    for (qsizetype term = 0; term < m_pathTerms.size(); ++term) {
        if (!pathHolds(fact, m_pathTerms[term], m_pathTermBigrams[term]))
            return false;
    }
    return true;
}

quint64 SearchDocumentFacts::bigramsOf(QByteArrayView text)
{
    const auto folded = [](char byte) { return quint32(static_cast<unsigned char>(isCapital(byte) ? byte - 'A' + 'a' : byte)); };
    quint64 bits = 0;
    for (qsizetype at = 1; at < text.size(); ++at) {
        // The top six bits of a multiplicative hash of the pair.
        const quint32 pair = (folded(text[at - 1]) << 8) | folded(text[at]);
        bits |= quint64(1) << ((pair * 0x9E3779B1u) >> 26);
    }
    return bits;
}

bool SearchDocumentFacts::nameHolds(const Fact &fact, QByteArrayView part, quint64 partBigrams)
{
    return (partBigrams & ~fact.fileNameBigrams) == 0 && contains(fact.foldedFileName, part);
}

bool SearchDocumentFacts::pathHolds(const Fact &fact, QByteArrayView part, quint64 partBigrams)
{
    return (partBigrams & ~fact.pathBigrams) == 0 && contains(fact.foldedPath, part);
}

bool SearchDocumentFacts::contains(QByteArrayView text, QByteArrayView part)
{
    // glibc's memmem compares many bytes at a time, several times faster than Qt's
    // search on the short texts of names and paths.
    return part.isEmpty() || memmem(text.data(), size_t(text.size()), part.data(), size_t(part.size())) != nullptr;
}

QByteArray SearchDocumentFacts::foldedASCII(const QByteArray &text)
{
    // A text without capitals is its own folded form, shared rather than copied.
    if (std::none_of(text.cbegin(), text.cend(), isCapital))
        return text;
    QByteArray lowered = text;
    for (char &byte : lowered) {
        if (isCapital(byte))
            byte = char(byte - 'A' + 'a');
    }
    return lowered;
}
