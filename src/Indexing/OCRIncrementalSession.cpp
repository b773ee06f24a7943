#include "Indexing/OCRIncrementalSession.h"

#include "Model/ExtractionError.h"
#include "Model/VerifiedFileContent.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/OCRWorkDeferred.h"
#include "Support/WallClock.h"
#include "Support/WithBackgroundWork.h"

#include <QList>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// Pages waiting before a write is due whatever the time since the last one.
constexpr qint64 writeThreshold = 16;
constexpr std::chrono::seconds writeInterval(3);
// Stored modification dates went through a REAL column and may have lost the last
// nanoseconds; closer than this they are the revision's time.
constexpr double sameDateTolerance = 0.001;

const QString sourceChangedSentence = QStringLiteral("Source changed during OCR; saved search text was retained");
const QString progressNote = QStringLiteral("OCR page progress saved");

bool isSpaceOrTab(QChar character)
{
    return character == u' ' || character == u'\t';
}

// Line breaks stay: they may separate the kept text's own paragraphs.
QString trimmedOfSpacesAndTabs(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceOrTab(text.at(begin)))
        ++begin;
    while (end > begin && isSpaceOrTab(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// Stored text after the furthest page span belongs to no page, written by an earlier
// extraction; it is kept behind the pages rather than lost to the first write.
QString textBeyondPages(const QString &text, const DocumentPageMap &map)
{
    qint64 end = 0;
    for (const DocumentPageMap::Span &span : map.spans)
        end = std::max(end, span.location + span.length);
    if (text.size() <= end)
        return {};
    return trimmedOfSpacesAndTabs(text.mid(end));
}

bool describesRevision(const DocumentRecord &document, const OCRFileRevision &revision)
{
    const double modified = double(revision.modifiedSeconds) + double(revision.modifiedNanoseconds) / 1e9;
    return document.size == revision.size && std::fabs(document.modifiedAt - modified) < sameDateTolerance;
}

struct Assembly {
    AssembledPageText assembled;
    // Text and map equal those last written.
    bool unchanged = false;
};

} // namespace

OCRIncrementalSession::OCRIncrementalSession(std::shared_ptr<SQLiteIndexStore> store, DocumentRecord document,
                                             const QString &text, std::optional<DocumentPageMap> map,
                                             OCRFileRevision revision, UpdateCallback onUpdate, Clock clock)
    : m_store(std::move(store))
    , m_source(document.path)
    , m_revision(revision)
    , m_onUpdate(std::move(onUpdate))
    , m_clock(std::move(clock))
    , m_lastText(text)
    , m_lastMap(std::move(map))
    , m_lastCommit(m_clock())
    , m_expected(std::move(document))
{
    if (!m_lastMap) {
        m_legacyText = text;
        return;
    }
    // The system stores no map that names a page twice; were there one, its later span
    // would stand for the page.
    for (IndexedPageText &page : m_lastMap->pages(text))
        m_pages.insert_or_assign(page.page, std::move(page));
    m_legacyText = textBeyondPages(text, *m_lastMap);
}

QCoro::Task<void> OCRIncrementalSession::accept(IndexedPageText page, CancellationToken token)
{
    const CoroutineMutex::Lock turn = co_await m_turn.lock();
    token.throwIfCancelled();
    auto reading = withBackgroundWork([source = m_source] { return OCRFileRevision::read(source); }, token);
    const OCRFileRevision current = co_await reading;
    if (current != m_revision || !describesRevision(m_expected, m_revision))
        throw ExtractionError(sourceChangedSentence);

    const auto known = m_pages.find(page.page);
    if (known == m_pages.end() || known->second != page) {
        m_pages.insert_or_assign(page.page, std::move(page));
        ++m_pendingPages;
    }
    if (m_pendingPages == 0)
        co_return;
    if (m_pendingPages >= writeThreshold || !m_hasCommitted || m_clock() - m_lastCommit >= writeInterval) {
        auto writing = flushInTurn(token);
        co_await writing;
    }
}

QCoro::Task<void> OCRIncrementalSession::flush(CancellationToken token)
{
    const CoroutineMutex::Lock turn = co_await m_turn.lock();
    auto writing = flushInTurn(token);
    co_await writing;
}

QCoro::Task<void> OCRIncrementalSession::flushInTurn(CancellationToken token)
{
    if (m_pendingPages <= 0 || m_pages.empty())
        co_return;
    // Every page describes the same document.
    const qint64 totalPages = m_pages.begin()->second.totalPages;
    token.throwIfCancelled();

    QList<IndexedPageText> pages;
    pages.reserve(qsizetype(m_pages.size()));
    for (const auto &[index, page] : m_pages)
        pages.append(page);
    auto assembling = withBackgroundWork(
        [source = m_source, revision = m_revision, pages, totalPages, legacyText = m_legacyText,
         lastText = m_lastText, lastMap = m_lastMap] {
            // A changed file is recognised again from the start; its pages must not be
            // stored for the new content.
            if (OCRFileRevision::read(source) != revision)
                throw OCRWorkDeferred();
            Assembly assembly {DocumentPageMap::assemble(pages, totalPages, legacyText), false};
            assembly.unchanged = lastMap && *lastMap == assembly.assembled.pageMap
                                 && lastText == assembly.assembled.text;
            return assembly;
        },
        token);
    const Assembly assembly = co_await assembling;
    // Reset before the write: pages accepted after it count towards the next one.
    m_pendingPages = 0;
    if (assembly.unchanged)
        co_return;

    DocumentRecord written = m_expected;
    written.lastIndexedAt = wallClockSeconds();
    written.errorMessage = progressNote;
    auto committing = withBackgroundWork(
        [store = m_store, written, assembled = assembly.assembled, expected = m_expected] {
            return store->commitDeepOCR(written, assembled.text, true, expected, std::nullopt, assembled.pageMap);
        },
        token);
    const bool committed = co_await committing;
    if (!committed)
        throw OCRWorkDeferred();

    m_expected = std::move(written);
    m_lastText = assembly.assembled.text;
    m_lastMap = assembly.assembled.pageMap;
    m_lastCommit = m_clock();
    m_hasCommitted = true;
    auto updating = m_onUpdate();
    co_await updating;
}
