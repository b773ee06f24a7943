#pragma once

#include "App/Preview/FileMetadataSummary.h"
#include "App/Preview/PreviewNavigationAction.h"
#include "Model/MailMessage.h"
#include "Model/OCRFileRevision.h"
#include "Model/SearchResult.h"
#include "Store/IndexedPagePreview.h"
#include "Support/CancellationToken.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class DebugConsole;
class FileMetadataStore;

// The state behind the preview pane, on the main thread: what the selected result shows
// (its metadata, slide and page counts, text, mail record, indexed passage and extraction
// notes), loaded through providers the main window hands in; the in-place refresh after
// the shown file was indexed again; and the find state the viewers act on.
//
// Loads overlap when the selection moves on while one waits: each load takes a new
// generation, and one that finds itself superseded or cancelled after a wait stops without
// a trace, leaving isLoading to the newer one. The model reports no errors: providers
// return empty values. Every setter publishes only a changed value.
//
// Viewers are never called: they read the published state and act when commandVersion or
// passageCommandVersion differs from the last they handled, and report every find result
// through updateMatchState.
class PreviewPaneModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString previewText READ previewText NOTIFY previewTextChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString findQuery READ findQuery NOTIFY findQueryChanged)
    Q_PROPERTY(bool findQueryIsUserCustomized READ findQueryIsUserCustomized NOTIFY findQueryIsUserCustomizedChanged)
    Q_PROPERTY(qint64 matchCount READ matchCount NOTIFY matchCountChanged)
    Q_PROPERTY(qint64 currentMatch READ currentMatch NOTIFY currentMatchChanged)
    Q_PROPERTY(bool previewTextLayerEmpty READ previewTextLayerEmpty NOTIFY previewTextLayerEmptyChanged)
    Q_PROPERTY(qint64 commandVersion READ commandVersion NOTIFY commandVersionChanged)
    Q_PROPERTY(QString indexedExcerpt READ indexedExcerpt NOTIFY indexedExcerptChanged)
    Q_PROPERTY(QString locatedPassage READ locatedPassage NOTIFY locatedPassageChanged)
    Q_PROPERTY(qint64 passageCommandVersion READ passageCommandVersion NOTIFY passageCommandVersionChanged)
    Q_PROPERTY(qint64 contentRefreshToken READ contentRefreshToken NOTIFY contentRefreshTokenChanged)

public:
    // The providers read the search model's preview connection; none of them fails.
    using PreviewTextProvider = std::function<QCoro::Task<QString>(SearchResult)>;
    using MailMessageProvider = std::function<QCoro::Task<std::optional<MailMessage>>(SearchResult)>;
    // When the document at the result's path was last indexed, in seconds since 1970.
    using IndexStampProvider = std::function<QCoro::Task<std::optional<double>>(SearchResult)>;
    using ExtractionNotesProvider = std::function<QCoro::Task<std::optional<QString>>(SearchResult)>;
    using IndexedPageProvider = std::function<QCoro::Task<IndexedPagePreview>(SearchResult)>;
    // Stamps the person's activity, so that background OCR waits while they read.
    using ActivityMark = std::function<void()>;

    explicit PreviewPaneModel(DebugConsole *debugConsole, QObject *parent = nullptr);
    PreviewPaneModel(DebugConsole *debugConsole, ActivityMark markForegroundActivity, QObject *parent = nullptr);
    ~PreviewPaneModel() override;

    // ---- Published state ------------------------------------------------------------------
    // The shown file's metadata, its page count completed by the fallback count.
    const FileMetadataSummary &metadata() const { return m_metadata; }
    std::optional<qint64> slideCount() const { return m_slideCount; }
    const std::optional<MailMessage> &mailMessage() const { return m_mailMessage; }
    // What the text viewers show; for a PDF, the result's snippet.
    const QString &previewText() const { return m_previewText; }
    const std::optional<QString> &extractionNotes() const { return m_extractionNotes; }
    bool isLoading() const { return m_isLoading; }
    const QString &findQuery() const { return m_findQuery; }
    bool findQueryIsUserCustomized() const { return m_findQueryIsUserCustomized; }
    bool findQueryIsBlank() const;
    qint64 matchCount() const { return m_matchCount; }
    // 0 for none.
    qint64 currentMatch() const { return m_currentMatch; }
    bool previewTextLayerEmpty() const { return m_previewTextLayerEmpty; }
    PreviewNavigationAction navigationAction() const { return m_navigationAction; }
    qint64 commandVersion() const { return m_commandVersion; }
    // Counted from 1.
    std::optional<qint64> indexedPassagePage() const { return m_indexedPassagePage; }
    const std::optional<QString> &pageCoverage() const { return m_pageCoverage; }
    const QString &indexedExcerpt() const { return m_indexedExcerpt; }
    std::optional<qint64> passagePage() const { return m_passagePage; }
    const QString &locatedPassage() const { return m_locatedPassage; }
    qint64 passageCommandVersion() const { return m_passageCommandVersion; }
    qint64 contentRefreshToken() const { return m_contentRefreshToken; }

    // The result the current load is for; the pane drops a viewer's late passage report for
    // another one.
    std::optional<qint64> activeLoadID() const { return m_activeLoadID; }
    // Grows with every load; a load forgets where the passage was found.
    quint64 loadGeneration() const { return m_loadGeneration; }

    // ---- Loading --------------------------------------------------------------------------
    // Shows result; none shows nothing and forgets the matches of the find. Cancelling token,
    // or a newer load, drops what this one would still publish.
    QCoro::Task<void> loadPreview(std::optional<SearchResult> result, FileMetadataStore *metadataStore,
                                  PreviewTextProvider previewTextProvider, MailMessageProvider mailMessageProvider,
                                  IndexStampProvider indexStampProvider, ExtractionNotesProvider extractionNotesProvider,
                                  IndexedPageProvider indexedPageProvider,
                                  CancellationToken token = CancellationToken::current());
    // The page, coverage and notes of the indexed passage of the shown result.
    QCoro::Task<void> refreshIndexedPage(std::optional<SearchResult> result, IndexedPageProvider provider,
                                         CancellationToken token = CancellationToken::current());
    // After the index content changed: shows the shown file again when it was indexed anew,
    // keeping the find, navigation and passage state.
    QCoro::Task<void> refreshAfterContentChange(std::optional<SearchResult> result, FileMetadataStore *metadataStore,
                                                PreviewTextProvider previewTextProvider,
                                                IndexStampProvider indexStampProvider,
                                                CancellationToken token = CancellationToken::current());

    // ---- Find and navigation --------------------------------------------------------------
    // Seeds the find query from the search query unless the person typed one of their own.
    void syncFindQuery(const QString &searchQuery, bool resetNavigation);
    void setFindQuery(const QString &text);
    void clearFindQuery();
    void navigate(PreviewNavigationAction action);
    // A viewer's find result; current absent means none.
    void updateMatchState(qint64 total, std::optional<qint64> current, bool textLayerEmpty);
    void goToPassage();
    // Where the PDF viewer found the passage.
    void setLocatedPassage(std::optional<qint64> page, const QString &passage);

signals:
    void metadataChanged();
    void slideCountChanged();
    void mailMessageChanged();
    void previewTextChanged();
    void extractionNotesChanged();
    void isLoadingChanged();
    void findQueryChanged();
    void findQueryIsUserCustomizedChanged();
    void matchCountChanged();
    void currentMatchChanged();
    void previewTextLayerEmptyChanged();
    void navigationActionChanged();
    void commandVersionChanged();
    void indexedPassagePageChanged();
    void pageCoverageChanged();
    void indexedExcerptChanged();
    void passagePageChanged();
    void locatedPassageChanged();
    void passageCommandVersionChanged();
    void contentRefreshTokenChanged();

private:
    struct Counts {
        FileMetadataSummary metadata;
        std::optional<qint64> slideCount;
    };

    QCoro::Task<void> loadMailPreview(SearchResult result, quint64 generation, PreviewTextProvider previewTextProvider,
                                      MailMessageProvider mailMessageProvider, CancellationToken token);
    // The summary and the slide count together, then the fallback page count.
    static QCoro::Task<Counts> readCounts(SearchResult result, QPointer<FileMetadataStore> metadataStore);
    bool isCurrentLoad(quint64 generation, qint64 resultID, const CancellationToken &token) const;
    void markForegroundActivity();
    void log(const QString &message);

    template<typename T>
    void publish(T &field, const T &value, void (PreviewPaneModel::*changed)())
    {
        if (field == value)
            return;
        field = value;
        emit(this->*changed)();
    }

    void setMetadata(const FileMetadataSummary &value) { publish(m_metadata, value, &PreviewPaneModel::metadataChanged); }
    void setSlideCount(std::optional<qint64> value) { publish(m_slideCount, value, &PreviewPaneModel::slideCountChanged); }
    void setMailMessage(const std::optional<MailMessage> &value)
    {
        publish(m_mailMessage, value, &PreviewPaneModel::mailMessageChanged);
    }
    void setPreviewText(const QString &value) { publish(m_previewText, value, &PreviewPaneModel::previewTextChanged); }
    void setExtractionNotes(const std::optional<QString> &value)
    {
        publish(m_extractionNotes, value, &PreviewPaneModel::extractionNotesChanged);
    }
    void setIsLoading(bool value) { publish(m_isLoading, value, &PreviewPaneModel::isLoadingChanged); }
    void setMatchCount(qint64 value) { publish(m_matchCount, value, &PreviewPaneModel::matchCountChanged); }
    void setCurrentMatch(qint64 value) { publish(m_currentMatch, value, &PreviewPaneModel::currentMatchChanged); }
    void setPreviewTextLayerEmpty(bool value)
    {
        publish(m_previewTextLayerEmpty, value, &PreviewPaneModel::previewTextLayerEmptyChanged);
    }
    void setIndexedPassagePage(std::optional<qint64> value)
    {
        publish(m_indexedPassagePage, value, &PreviewPaneModel::indexedPassagePageChanged);
    }
    void setPageCoverage(const std::optional<QString> &value)
    {
        publish(m_pageCoverage, value, &PreviewPaneModel::pageCoverageChanged);
    }
    void setIndexedExcerpt(const QString &value)
    {
        publish(m_indexedExcerpt, value, &PreviewPaneModel::indexedExcerptChanged);
    }
    void setPassagePage(std::optional<qint64> value)
    {
        publish(m_passagePage, value, &PreviewPaneModel::passagePageChanged);
    }
    void setLocatedPassageText(const QString &value)
    {
        publish(m_locatedPassage, value, &PreviewPaneModel::locatedPassageChanged);
    }
    void resetFindMatches();
    void issueNavigation(PreviewNavigationAction action);

    QPointer<DebugConsole> m_debugConsole;
    ActivityMark m_markForegroundActivity;

    FileMetadataSummary m_metadata;
    std::optional<qint64> m_slideCount;
    std::optional<MailMessage> m_mailMessage;
    QString m_previewText;
    std::optional<QString> m_extractionNotes;
    bool m_isLoading = false;
    QString m_findQuery;
    bool m_findQueryIsUserCustomized = false;
    qint64 m_matchCount = 0;
    qint64 m_currentMatch = 0;
    bool m_previewTextLayerEmpty = false;
    PreviewNavigationAction m_navigationAction = PreviewNavigationAction::restart;
    qint64 m_commandVersion = 0;
    std::optional<qint64> m_indexedPassagePage;
    std::optional<QString> m_pageCoverage;
    QString m_indexedExcerpt;
    std::optional<qint64> m_passagePage;
    QString m_locatedPassage;
    qint64 m_passageCommandVersion = 0;
    qint64 m_contentRefreshToken = 0;

    std::optional<qint64> m_activeLoadID;
    quint64 m_loadGeneration = 0;
    std::optional<QString> m_activeLoadPath;
    std::optional<double> m_loadedIndexStamp;
    std::optional<OCRFileRevision> m_loadedFileRevision;
};
