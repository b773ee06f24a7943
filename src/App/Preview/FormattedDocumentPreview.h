#pragma once

#include "PreviewNavigationAction.h"
#include "PreviewPageRequest.h"
#include "WebPreviewCoordinator.h"

#include "Support/TaskHandle.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class FormattedPreviewStatusLine;
class PreviewPreparingView;
class QStackedLayout;
class QWebEngineView;
class SearchableTextPreview;

// What the pane hands a formatted document preview on each of its updates.
struct FormattedDocumentPreviewInput {
    // The document file.
    QString path;
    // The document's extracted text as the pane's text preview would show it.
    QString fallbackText;
    QStringList highlightTerms;
    // The text of the find field.
    QString searchQuery;
    PreviewNavigationAction navigationAction = PreviewNavigationAction::next;
    qint64 commandVersion = -1;
    double zoomLevel = 1.0;
};

// What tells the Word preview and the WordPerfect preview apart.
struct FormattedDocumentKind {
    // Where the document's page comes from.
    PreviewPageRequest::Source source;
    // Empty: while the page is made, the status line stands above the extracted text.
    // Otherwise a full-size spinner with this title stands alone.
    QString preparingTitle;
    // Whether each new document first reports no matches to the pane.
    bool reportsNoMatchesOnLoad = false;
    // The console line's first words when no page can be made.
    QString failureLogPrefix;
    QString logCategory;
    QString loadFailureLabel;
    QString searchFailureLabel;
};

// A document shown as the page a converter made of it, in the locked-down web engine with
// find, highlights, navigation and zoom, on a light page whatever the application's
// appearance. Until the page is there, and whenever none can be made, the document's
// extracted text stands in, with the same find and zoom: "Formatted preview unavailable.
// Showing extracted text." above it and the reason as its tooltip. Where the process may
// show no pages (WebPreviewAvailability), nothing is converted: the text stands under the
// sentence that says why.
//
// Each new document is asked of the cache anew; an answer for a document no longer shown is
// dropped. A view keeps quiet only about its own cancellation: a conversion that someone
// else stopped is asked for again.
class FormattedDocumentPreview : public QWidget {
    Q_OBJECT

public:
    enum class State { preparing, page, extractedText };

    using MatchStateCallback = std::function<void(qint64 total, std::optional<qint64> current)>;
    using DebugLogCallback = std::function<void(const QString &message)>;

    // The page's background around and under its sheets.
    static const QColor deskColor;

    FormattedDocumentPreview(FormattedDocumentKind kind, MatchStateCallback onMatchStateChange,
                             DebugLogCallback onDebugLog, QWidget *parent);
    ~FormattedDocumentPreview() override;

    void setInput(const FormattedDocumentPreviewInput &input);

    State state() const { return m_state; }
    // The page file once the cache has given it.
    const QString &previewPath() const { return m_previewPath; }
    // The sentence of the error that prevented the page.
    const QString &failure() const { return m_failure; }
    const FormattedDocumentKind &kind() const { return m_kind; }

    FormattedPreviewStatusLine *statusLine() const { return m_status; }
    SearchableTextPreview *textViewer() const { return m_textViewer; }
    // The full-size spinner; none for a kind that shows the text while preparing.
    PreviewPreparingView *preparingView() const { return m_preparing; }
    // The web view, made when the first page arrives.
    QWebEngineView *webView() const;
    WebPreviewCoordinator *coordinator() const { return m_coordinator.get(); }

    // The engine configuration of a formatted page: it loads the page file itself, on the
    // light desk colour.
    static WebPreviewConfiguration pageConfiguration(const FormattedDocumentKind &kind);

private:
    static QCoro::Task<void> load(CancellationToken token, QPointer<FormattedDocumentPreview> self,
                                  PreviewPageRequest::Source source, QString path);
    void startLoading();
    void showPage(const QString &previewPath);
    void showFailure(const QString &failure);
    void setState(State state);
    void updateViewers();
    void ensureWebView();

    FormattedDocumentKind m_kind;
    MatchStateCallback m_onMatchStateChange;
    DebugLogCallback m_onDebugLog;
    FormattedDocumentPreviewInput m_input;
    bool m_hasInput = false;
    State m_state = State::preparing;
    QString m_previewPath;
    QString m_failure;
    TaskHandle<> m_loadTask;

    QStackedLayout *m_stack;
    QWidget *m_textPanel;
    FormattedPreviewStatusLine *m_status;
    SearchableTextPreview *m_textViewer;
    PreviewPreparingView *m_preparing = nullptr;
    std::unique_ptr<WebPreviewCoordinator> m_coordinator;
    QPointer<QWebEngineView> m_webView;
};
