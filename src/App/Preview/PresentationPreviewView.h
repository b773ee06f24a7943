#pragma once

#include "PreviewNavigationAction.h"
#include "PreviewPageRequest.h"

#include "Support/CancellationSource.h"
#include "Support/TaskHandle.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class FormattedPreviewStatusLine;
class PreviewPreparingView;
class PreviewUnavailableView;
class QStackedLayout;
class SearchablePdfPreview;
class SearchableTextPreview;

// What the pane hands the presentation preview on each of its updates.
struct PresentationPreviewInput {
    // The presentation file.
    QString path;
    // The deck's extracted text, shown when no converter can make its pages.
    QString fallbackText;
    QStringList highlightTerms;
    // The text of the find field.
    QString searchQuery;
    PreviewNavigationAction navigationAction = PreviewNavigationAction::next;
    qint64 commandVersion = -1;
    double zoomLevel = 1.0;
};

// A presentation shown as its pages: the presentations cache converts the deck to a PDF
// once per version, and the PDF preview shows it with find, highlights, navigation and
// zoom. While the deck is converted a spinner stands in its place; a conversion that fails
// shows "Preview unavailable" with the reason; where no converter can run at all, the
// deck's extracted text shows under "Formatted preview unavailable. Showing extracted
// text.", with the same find and zoom.
class PresentationPreviewView final : public QWidget {
    Q_OBJECT

public:
    enum class State { preparing, pages, failed, extractedText };

    using MatchStateCallback = std::function<void(qint64 total, std::optional<qint64> current)>;
    using DebugLogCallback = std::function<void(const QString &message)>;

    static const QString preparingTitle;
    static const QString logCategory;
    static const QString loadFailureLabel;

    // source gives the PDF of a deck: the application's presentations cache when none is
    // given.
    PresentationPreviewView(MatchStateCallback onMatchStateChange, DebugLogCallback onDebugLog = {},
                            PreviewPageRequest::Source source = {}, QWidget *parent = nullptr);
    ~PresentationPreviewView() override;

    void setInput(const PresentationPreviewInput &input);

    State state() const { return m_state; }
    // The reason no pages show; empty while preparing or showing pages.
    const QString &failure() const { return m_failure; }
    // The PDF of the pages once it is there.
    const QString &pagesPath() const { return m_pagesPath; }
    SearchablePdfPreview *pdfViewer() const { return m_pdfViewer; }
    SearchableTextPreview *textViewer() const { return m_textViewer; }
    PreviewUnavailableView *unavailableView() const { return m_unavailable; }
    FormattedPreviewStatusLine *statusLine() const { return m_status; }

private:
    static QCoro::Task<void> load(CancellationToken token, QPointer<PresentationPreviewView> self,
                                  PreviewPageRequest::Source source, QString path);
    void startLoading();
    void showPages(const QString &pagesPath);
    void showFailure(const std::exception &error);
    void setState(State state);
    void updateViewers();
    void publishMatchState(qint64 total, std::optional<qint64> current);
    void log(const QString &message);

    PreviewPageRequest::Source m_source;
    MatchStateCallback m_onMatchStateChange;
    DebugLogCallback m_onDebugLog;
    PresentationPreviewInput m_input;
    bool m_hasInput = false;
    State m_state = State::preparing;
    QString m_failure;
    QString m_pagesPath;
    TaskHandle<> m_loadTask;

    QStackedLayout *m_stack;
    PreviewPreparingView *m_preparing;
    SearchablePdfPreview *m_pdfViewer;
    PreviewUnavailableView *m_unavailable;
    QWidget *m_extracted;
    FormattedPreviewStatusLine *m_status;
    SearchableTextPreview *m_textViewer;
};
