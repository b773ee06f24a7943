#pragma once

#include "PreviewNavigationAction.h"
#include "WebPreviewConfiguration.h"

#include "Support/CancellationSource.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QVariant;
class QWebEngineView;
class QWidget;
class WebPreviewPage;

// Shows one file's HTML page in a locked-down web view and runs the find script in it. The
// view it makes has page JavaScript off and lives in the process's one off-the-record
// profile; its page lets through only the navigation the coordinator itself starts, and its
// request filter lets through nothing but data:, qrc:, the engine's own scheme and the files
// of the shown page's own folder. Zoom changes and find commands never reload the page; a new
// file does, cancelling the load of the last.
//
// The match state and log messages reach their callbacks later from the event loop, never
// inside update.
class WebPreviewCoordinator final : public QObject {
    Q_OBJECT

public:
    using MatchStateCallback = std::function<void(qsizetype total, std::optional<qsizetype> current)>;
    using DebugLogCallback = std::function<void(const QString &message)>;

    static const QString safePreviewUnavailableMessage;

    WebPreviewCoordinator(WebPreviewConfiguration configuration, MatchStateCallback onMatchStateChange,
                          DebugLogCallback onDebugLog = {}, QObject *parent = nullptr);
    ~WebPreviewCoordinator() override;

    // The web view, made once; the caller owns it.
    QWebEngineView *makeView(QWidget *parent = nullptr);

    // The pane's current inputs, on every update of the preview.
    void update(const QUrl &url, const QString &query, const QStringList &highlightTerms,
                PreviewNavigationAction action, qint64 commandVersion, double zoom, QWebEngineView &view);

    const WebPreviewConfiguration &configuration() const { return m_configuration; }
    const QString &lastSourcePath() const { return m_lastSourcePath; }
    const QString &lastQuery() const { return m_lastQuery; }
    const QStringList &lastHighlightTerms() const { return m_lastHighlightTerms; }
    qint64 lastCommandVersion() const { return m_lastCommandVersion; }
    PreviewNavigationAction lastRequestedAction() const { return m_lastRequestedAction; }
    bool isPageLoaded() const { return m_isPageLoaded; }
    bool isPrepared() const { return m_isPrepared; }
    double requestedZoom() const { return m_requestedZoom; }

    // The "Preview unavailable" page for message, escaped.
    static QString errorHTML(const QString &message);

    // The match state a find-script result stands for: its integer "total" (an integral
    // number counts) and "current", none when "current" is missing or not an integer;
    // (0, none) for anything that is no such object.
    static std::pair<qsizetype, std::optional<qsizetype>> matchState(const QVariant &result);

signals:
    // A page (the file's, or the error page) finished loading and its find script was started.
    void pageFinished();
    // The find script ran and published what it found.
    void searchFinished();

private:
    void loadPreview(const QUrl &url, QWebEngineView &view);
    static QCoro::Task<void> runLoad(QPointer<WebPreviewCoordinator> self, QPointer<QWebEngineView> view, QUrl url,
                                     quint64 generation, CancellationToken token);
    void showContent(const WebPreviewContent &content, QWebEngineView &view);
    void showError(const QString &fileName, const QString &description, QWebEngineView &view);
    void pageDidFinish();
    void applySearch(const QString &query, PreviewNavigationAction action);
    void publishMatchState(qsizetype total, std::optional<qsizetype> current);
    void log(const QString &message);

    WebPreviewConfiguration m_configuration;
    MatchStateCallback m_onMatchStateChange;
    DebugLogCallback m_onDebugLog;
    QPointer<QWebEngineView> m_view;
    QPointer<WebPreviewPage> m_page;
    QString m_lastSourcePath;
    QString m_lastQuery;
    QStringList m_lastHighlightTerms;
    qint64 m_lastCommandVersion = -1;
    PreviewNavigationAction m_lastRequestedAction = PreviewNavigationAction::restart;
    bool m_isPageLoaded = false;
    bool m_isPrepared = false;
    double m_requestedZoom = 1.0;
    // The load started last is still to finish.
    bool m_awaitingPage = false;
    // The address under which the engine's own scheme serves the shown page, when it is too
    // large to load as text.
    QUrl m_servedPage;
    CancellationSource m_loadCancellation;
    quint64 m_loadGeneration = 0;
};
