/*
 * Holds the preview pane's published state and fills it with coroutine loads. loadPreview clears
 * every field, takes a new generation and records the active result, path, index stamp and file
 * revision, then awaits each provider in turn, checking after every wait through isCurrentLoad
 * that it was neither superseded nor cancelled before publishing. refreshAfterContentChange reuses
 * the recorded path, stamp and revision to reload the shown file in place once its index stamp
 * grows. Find and navigation only publish values and raise version counters that viewers watch.
 */
#include "App/Preview/PreviewPaneModel.h"

#include "App/Preview/FileMetadataStore.h"
#include "App/Preview/PreviewFileInfo.h"
#include "App/Preview/PreviewSearchSeedExtractor.h"
#include "Model/ImageFileExtensions.h"
#include "Support/BackgroundWorkPolicy.h"
#include "Support/DebugConsole.h"

#include <exception>
#include <utility>

namespace {

std::optional<OCRFileRevision> readRevision(const QString &path)
{
    // A failed read gives no revision, which later keeps an unchanged PDF from being recognised as
    // such, so it is reloaded.
    try {
        return OCRFileRevision::read(path);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

bool isPDF(const SearchResult &result)
{
    // Lowercasing first lets "PDF" and "Pdf" count too.
    return result.fileType.toLower() == u"pdf";
}

const char *caseName(PreviewNavigationAction action)
{
    // restart falls through to the final return, which also answers for any value outside the
    // enumeration.
    switch (action) {
    case PreviewNavigationAction::previous:
        return "previous";
    case PreviewNavigationAction::next:
        return "next";
    case PreviewNavigationAction::restart:
        break;
    }
    return "restart";
}

// The page count of the summary, else the one counted in the file.
FileMetadataSummary completed(FileMetadataSummary summary, std::optional<qint64> fallbackPageCount)
{
    // Only an absent count is replaced; a count present in the summary, even 0, wins.
    if (!summary.pageCount)
        summary.pageCount = fallbackPageCount;
    return summary;
}

}

PreviewPaneModel::PreviewPaneModel(DebugConsole *debugConsole, QObject *parent)
    : PreviewPaneModel(debugConsole, BackgroundWorkPolicy::recordActivity, parent)
{
}

PreviewPaneModel::PreviewPaneModel(DebugConsole *debugConsole, ActivityMark markForegroundActivity, QObject *parent)
    : QObject(parent)
    , m_debugConsole(debugConsole)
    , m_markForegroundActivity(std::move(markForegroundActivity))
{
}

PreviewPaneModel::~PreviewPaneModel() = default;

bool PreviewPaneModel::findQueryIsBlank() const
{
    return m_findQuery.trimmed().isEmpty();
}

bool PreviewPaneModel::isCurrentLoad(quint64 generation, qint64 resultID, const CancellationToken &token) const
{
    // All three must hold. Example: load A takes generation 5, the user selects B, which takes 6;
    // when A's provider returns, 5 differs from 6 and A publishes nothing.
    return generation == m_loadGeneration && m_activeLoadID == resultID && !token.isCancelled();
}

void PreviewPaneModel::markForegroundActivity()
{
    // An empty mark is allowed and does nothing.
    if (m_markForegroundActivity)
        m_markForegroundActivity();
}

void PreviewPaneModel::log(const QString &message)
{
    if (m_debugConsole)
        m_debugConsole->log(message, DebugLogLevel::info);
}

QCoro::Task<void> PreviewPaneModel::loadPreview(std::optional<SearchResult> result, FileMetadataStore *metadataStore,
                                                PreviewTextProvider previewTextProvider,
                                                MailMessageProvider mailMessageProvider,
                                                IndexStampProvider indexStampProvider,
                                                ExtractionNotesProvider extractionNotesProvider,
                                                IndexedPageProvider indexedPageProvider, CancellationToken token)
{
    // Checked before the generation grows, so a cancelled call leaves the running load current.
    if (token.isCancelled())
        co_return;
    // The guarded pointers let every step after a wait see whether the model or the store was
    // destroyed meanwhile.
    const QPointer<PreviewPaneModel> self(this);
    const QPointer<FileMetadataStore> store(metadataStore);
    // Taking the generation first makes every older load still in flight stale at its next check.
    const quint64 generation = ++m_loadGeneration;
    const std::optional<qint64> resultID = result ? std::optional<qint64>(result->id) : std::nullopt;
    // Only a change of selection, including to or from none, marks activity; loading the same
    // result again does not.
    if (resultID != m_activeLoadID)
        markForegroundActivity();

    // The previous result's passage and page state are cleared before anything else, so they are
    // not shown against the new result.
    setPassagePage(std::nullopt);
    setIndexedPassagePage(std::nullopt);
    setIndexedExcerpt(QString());
    setPageCoverage(std::nullopt);
    setLocatedPassageText(QString());

    m_activeLoadID = resultID;
    m_activeLoadPath = result && result->sourceType == SearchSourceType::file ? std::optional<QString>(result->path)
                                                                               : std::nullopt;
    // While the stamp is absent refreshAfterContentChange does nothing, so no in-place refresh
    // happens before the stamp provider has answered.
    m_loadedIndexStamp.reset();
    m_loadedFileRevision = result ? readRevision(result->path) : std::nullopt;

    setExtractionNotes(std::nullopt);
    setPreviewText(QString());
    setMetadata(FileMetadataSummary::empty());
    setSlideCount(std::nullopt);
    setMailMessage(std::nullopt);
    setIsLoading(result.has_value());

    // With nothing shown, no viewer is left to report: the last one's count would stay.
    if (!result) {
        resetFindMatches();
        co_return;
    }
    // Messages take their own path and skip the stamp, notes, indexed page and counts.
    if (result->sourceType == SearchSourceType::email) {
        co_await loadMailPreview(*result, generation, std::move(previewTextProvider), std::move(mailMessageProvider),
                                 token);
        co_return;
    }

    // Each provider is optional; the steps run in this order, and each can end the load.
    if (indexStampProvider) {
        const std::optional<double> stamp = co_await indexStampProvider(*result);
        if (!self || !isCurrentLoad(generation, result->id, token))
            co_return;
        m_loadedIndexStamp = stamp;
    }
    if (extractionNotesProvider) {
        const std::optional<QString> notes = co_await extractionNotesProvider(*result);
        if (!self || !isCurrentLoad(generation, result->id, token))
            co_return;
        setExtractionNotes(notes);
    }
    if (indexedPageProvider) {
        // refreshIndexedPage accepts the result only because m_activeLoadID was already set to it
        // above.
        co_await refreshIndexedPage(result, std::move(indexedPageProvider), token);
        if (!self || !isCurrentLoad(generation, result->id, token))
            co_return;
    }

    const Counts counts = co_await readCounts(*result, store);
    // The load also stops when the store was destroyed during the wait.
    if (!self || !store || !isCurrentLoad(generation, result->id, token))
        co_return;
    setMetadata(counts.metadata);
    setSlideCount(counts.slideCount);

    // The PDF viewer reads the file itself: its text never passes through the model.
    if (isPDF(*result)) {
        setPreviewText(result->snippet);
        setIsLoading(false);
        co_return;
    }
    // Text providers are awaited only for results other than PDFs.
    setIsLoading(true);
    const QString text = co_await previewTextProvider(*result);
    if (!self || !isCurrentLoad(generation, result->id, token))
        co_return;
    setPreviewText(text);
    setIsLoading(false);
}

QCoro::Task<void> PreviewPaneModel::loadMailPreview(SearchResult result, quint64 generation,
                                                    PreviewTextProvider previewTextProvider,
                                                    MailMessageProvider mailMessageProvider, CancellationToken token)
{
    const QPointer<PreviewPaneModel> self(this);
    setIsLoading(true);
    std::optional<MailMessage> message;
    if (mailMessageProvider) {
        message = co_await mailMessageProvider(result);
        if (!self || !isCurrentLoad(generation, result.id, token))
            co_return;
    }
    // A message's metadata is the empty summary with only its kind set.
    FileMetadataSummary metadata = FileMetadataSummary::empty();
    metadata.kind = QStringLiteral("Email Message");
    setMetadata(metadata);
    setSlideCount(std::nullopt);
    // The mail record is published before the text arrives, so it can be shown while the text
    // loads.
    setMailMessage(message);
    const QString text = co_await previewTextProvider(result);
    if (!self || !isCurrentLoad(generation, result.id, token))
        co_return;
    setPreviewText(text);
    setIsLoading(false);
}

QCoro::Task<PreviewPaneModel::Counts> PreviewPaneModel::readCounts(SearchResult result,
                                                                   QPointer<FileMetadataStore> metadataStore)
{
    if (!metadataStore)
        co_return Counts {};
    auto summaryRead = metadataStore->refreshSummary(result);
    auto slideCount = PreviewFileInfo::presentationSlideCount(result);
    const FileMetadataSummary summary = co_await summaryRead;
    // The fallback read is started only now because it takes the summary's page count.
    auto fallbackPageCount = PreviewFileInfo::fallbackPageCount(result, summary.pageCount);
    Counts counts;
    counts.slideCount = co_await slideCount;
    counts.metadata = completed(summary, co_await fallbackPageCount);
    co_return counts;
}

QCoro::Task<void> PreviewPaneModel::refreshIndexedPage(std::optional<SearchResult> result,
                                                       IndexedPageProvider provider, CancellationToken token)
{
    // A message has no indexed pages.
    if (!result || result->sourceType != SearchSourceType::file || !m_activeLoadID || *m_activeLoadID != result->id
        || !provider)
        co_return;
    const QPointer<PreviewPaneModel> self(this);
    // Uses the current generation instead of taking a new one, so it belongs to whichever load is
    // active and a newer load makes it stale.
    const quint64 generation = m_loadGeneration;
    const IndexedPagePreview preview = co_await provider(*result);
    if (!self || !isCurrentLoad(generation, result->id, token))
        co_return;
    setIndexedPassagePage(preview.page);
    setIndexedExcerpt(result->snippet);
    setPageCoverage(preview.coverage);
    const QString type = result->fileType.toLower();
    // Only PDFs and images take their notes from the indexed page; other types keep the notes from
    // the extraction notes provider.
    if (type == u"pdf" || imageFileExtensions().contains(type))
        setExtractionNotes(preview.note);
    // Without a page the passage state stays as loadPreview cleared it.
    if (preview.page) {
        setPassagePage(preview.page);
        setLocatedPassageText(result->snippet);
    }
}

QCoro::Task<void> PreviewPaneModel::refreshAfterContentChange(std::optional<SearchResult> result,
                                                              FileMetadataStore *metadataStore,
                                                              PreviewTextProvider previewTextProvider,
                                                              IndexStampProvider indexStampProvider,
                                                              CancellationToken token)
{
    // Nothing is compared without a stamp recorded by the load of the same path.
    if (!result || result->sourceType != SearchSourceType::file || m_activeLoadPath != result->path
        || !m_loadedIndexStamp || !indexStampProvider)
        co_return;
    const QPointer<PreviewPaneModel> self(this);
    const QPointer<FileMetadataStore> store(metadataStore);
    // The recorded stamp may change during the wait, so it is copied first.
    const double oldStamp = *m_loadedIndexStamp;
    const quint64 generation = m_loadGeneration;
    const std::optional<double> newStamp = co_await indexStampProvider(*result);
    if (!self || !newStamp || generation != m_loadGeneration || token.isCancelled())
        co_return;
    // Example: loaded at 100, a new stamp of 100 stops here and 120 goes on; if another refresh
    // already raised the stamp to 120, this one stops too, so the same re-index reloads once.
    if (!(*newStamp > m_loadedIndexStamp.value_or(oldStamp)))
        co_return;
    // The path is checked again because it may have changed during the wait.
    if (m_activeLoadPath != result->path)
        co_return;
    m_loadedIndexStamp = newStamp;
    // The match was made by path, so the active ID takes this result's, letting the later checks
    // accept it.
    m_activeLoadID = result->id;

    const std::optional<OCRFileRevision> revision = readRevision(result->path);
    // A PDF whose bytes on disk are the same shows the same pages: nothing to reload.
    if (isPDF(*result) && revision && m_loadedFileRevision && *revision == *m_loadedFileRevision)
        co_return;
    m_loadedFileRevision = revision;
    if (!store)
        co_return;
    // Invalidating first keeps the following readCounts from returning the summary read before the
    // re-index.
    store->invalidateSummary(result->path);

    // The stamp must also still be newStamp, so a later refresh supersedes this one.
    const auto stillCurrent = [&] {
        return self && generation == m_loadGeneration && m_activeLoadID == result->id && !token.isCancelled()
               && m_activeLoadPath == result->path && m_loadedIndexStamp == newStamp;
    };
    const Counts counts = co_await readCounts(*result, store);
    if (!stillCurrent())
        co_return;
    setMetadata(counts.metadata);
    setSlideCount(counts.slideCount);
    // The token grows on every refresh that gets this far, a PDF's included, whose text the model
    // never holds.
    ++m_contentRefreshToken;
    emit contentRefreshTokenChanged();

    const QString refreshed = QStringLiteral("Preview refreshed in place after re-index: ") + result->fileName;
    if (isPDF(*result)) {
        log(refreshed);
        co_return;
    }
    // Without a text provider the old text stays and nothing is logged.
    if (!previewTextProvider)
        co_return;
    const QString text = co_await previewTextProvider(*result);
    if (!stillCurrent())
        co_return;
    setPreviewText(text);
    log(refreshed);
}

void PreviewPaneModel::resetFindMatches()
{
    setCurrentMatch(0);
    setMatchCount(0);
    setPreviewTextLayerEmpty(false);
}

void PreviewPaneModel::issueNavigation(PreviewNavigationAction action)
{
    // A repeated action publishes nothing here; the version always grows, which is what makes the
    // repeat act.
    publish(m_navigationAction, action, &PreviewPaneModel::navigationActionChanged);
    ++m_commandVersion;
    emit commandVersionChanged();
}

void PreviewPaneModel::syncFindQuery(const QString &searchQuery, bool resetNavigation)
{
    const QString seed = PreviewSearchSeedExtractor::seed(searchQuery);
    // Example: with "foo" typed by the person, a search for "bar" keeps "foo"; once the query is
    // empty again, the seed replaces it.
    const bool keepUsersQuery = m_findQueryIsUserCustomized && !m_findQuery.isEmpty();
    if (!keepUsersQuery && m_findQuery != seed) {
        m_findQuery = seed;
        emit findQueryChanged();
        // Matches are reset only when the query actually changes.
        resetFindMatches();
    }
    // The restart is issued whether or not the query changed.
    if (resetNavigation)
        issueNavigation(PreviewNavigationAction::restart);
}

void PreviewPaneModel::setFindQuery(const QString &text)
{
    markForegroundActivity();
    publish(m_findQuery, text, &PreviewPaneModel::findQueryChanged);
    // Blank text clears the flag, so the next sync can seed over it.
    publish(m_findQueryIsUserCustomized, !text.trimmed().isEmpty(),
            &PreviewPaneModel::findQueryIsUserCustomizedChanged);
    // The matches are reset even when the text is unchanged.
    resetFindMatches();
}

void PreviewPaneModel::clearFindQuery()
{
    publish(m_findQuery, QString(), &PreviewPaneModel::findQueryChanged);
    publish(m_findQueryIsUserCustomized, false, &PreviewPaneModel::findQueryIsUserCustomizedChanged);
    setMatchCount(0);
    setCurrentMatch(0);
    setPreviewTextLayerEmpty(false);
}

void PreviewPaneModel::navigate(PreviewNavigationAction action)
{
    issueNavigation(action);
    // Logged after issuing, so the version shown is the new one; the match count is the one held
    // before any viewer reports.
    log(QStringLiteral("Preview nav: %1, query='%2', matches=%3, ver=%4")
            .arg(QLatin1String(caseName(action)), m_findQuery, QString::number(m_matchCount),
                 QString::number(m_commandVersion)));
}

void PreviewPaneModel::updateMatchState(qint64 total, std::optional<qint64> current, bool textLayerEmpty)
{
    setMatchCount(total);
    // An absent current match is stored as 0.
    setCurrentMatch(current.value_or(0));
    setPreviewTextLayerEmpty(textLayerEmpty);
}

void PreviewPaneModel::goToPassage()
{
    markForegroundActivity();
    // Only the version grows; viewers read passagePage and locatedPassage when it changes.
    ++m_passageCommandVersion;
    emit passageCommandVersionChanged();
}

void PreviewPaneModel::setLocatedPassage(std::optional<qint64> page, const QString &passage)
{
    // Unlike refreshIndexedPage, this leaves the indexed page, excerpt and coverage alone.
    setPassagePage(page);
    setLocatedPassageText(passage);
}
