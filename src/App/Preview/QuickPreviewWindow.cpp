/*
 * Shows one file in its own window, using the viewer the preview pane would pick for its type.
 * showFile resets the state and picks or reuses a viewer. For kinds that show text, it starts a
 * coroutine that reads text through the text source. updateViewer pushes path, text, highlights
 * and search query to the viewer, first with a loading message and again when the text arrives. A
 * generation counter, bumped by stopLoading, makes a late result for an earlier file be dropped.
 */
#include "QuickPreviewWindow.h"

#include "PreviewSearchSeedExtractor.h"
#include "PreviewViewerArea.h"
#include "WebPageWindow.h"
#include "WebPreviewAvailability.h"

#include "Extractors/FileContents.h"
#include "Extractors/PlainTextDocumentExtractor.h"
#include "Model/AppPaths.h"
#include "Support/CancellationError.h"
#include "Support/WithBackgroundWork.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QVBoxLayout>

QuickPreviewWindow::QuickPreviewWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_textSource(&QuickPreviewWindow::readFileText)
    , m_viewerArea(new PreviewViewerArea(this))
{
    setObjectName(QStringLiteral("quickPreviewWindow"));
    setAccessibleName(tr("Quick Preview"));
    resize(820, 900);
    setMinimumSize(360, 280);
    WebPageWindow::prepare(*this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_viewerArea);

    // The keys that open the window close it again, wherever its focus is.
    auto *dismiss = new QAction(tr("Close Quick Preview"), this);
    dismiss->setObjectName(QStringLiteral("quickPreviewWindow.close"));
    dismiss->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::Key_Space),
                           QKeySequence(Qt::CTRL | Qt::Key_Y)});
    // Window context makes the keys fire from any focused child of this window, including the
    // viewer.
    dismiss->setShortcutContext(Qt::WindowShortcut);
    connect(dismiss, &QAction::triggered, this, &QWidget::close);
    addAction(dismiss);
}

QuickPreviewWindow::~QuickPreviewWindow()
{
    // A still-running read must not call back into a destroyed window. The task's own self check
    // covers it as well.
    m_loadTask.cancel();
}

void QuickPreviewWindow::setTextSource(TextSource source)
{
    // An empty function falls back to reading the file itself, so m_textSource is never empty.
    m_textSource = source ? std::move(source) : TextSource(&QuickPreviewWindow::readFileText);
}

QWidget *QuickPreviewWindow::viewer() const
{
    return m_viewerArea->viewer();
}

void QuickPreviewWindow::showFile(const QString &path, const QStringList &highlightTerms, const QString &searchQuery)
{
    // Bumping the generation before the new task captures m_generation is what makes the old
    // file's read be ignored.
    stopLoading();
    m_path = path;
    m_highlightTerms = highlightTerms;
    m_findQuery = PreviewSearchSeedExtractor::seed(searchQuery);
    m_text.clear();
    // A new command version makes the viewer restart its navigation to the first match for this
    // file.
    ++m_commandVersion;
    setWindowTitle(QFileInfo(path).fileName());
    showViewer();
    // Must follow showViewer, which sets m_viewerKind.
    if (readsText(*m_viewerKind)) {
        m_loading = true;
        m_loadTask = TaskHandle<>::start(&QuickPreviewWindow::loadText, QPointer<QuickPreviewWindow>(this),
                                         m_textSource, path, m_generation);
    }
    updateViewer();
    show();
    raise();
    activateWindow();
}

void QuickPreviewWindow::showViewer()
{
    const PreviewViewerKind kind = PreviewViewerKinds::forFileType(QFileInfo(m_path).suffix(), AppPaths::isSandboxed(),
                                                                      WebPreviewAvailability::pagesAllowed());
    // The pane's viewers, one per kind, kept while the same kind serves the next file.
    if (kind == m_viewerKind && viewer())
        return;
    m_viewerKind = kind;
    m_viewerArea->setViewer(m_viewers.make(kind));
    viewer()->setFocus(Qt::OtherFocusReason);
}

bool QuickPreviewWindow::readsText(PreviewViewerKind kind)
{
    // PDF and email viewers read the file themselves, so no text is fetched for them.
    return kind != PreviewViewerKind::pdf && kind != PreviewViewerKind::email;
}

void QuickPreviewWindow::updateViewer()
{
    PreviewViewerUpdate update;
    update.path = m_path;
    if (m_loading)
        update.fallbackText = tr("Loading preview...");
    else
        update.fallbackText = m_text.isEmpty() ? tr("No preview available") : m_text;
    update.highlightTerms = m_highlightTerms;
    update.searchQuery = m_findQuery;
    update.navigationAction = PreviewNavigationAction::restart;
    update.commandVersion = m_commandVersion;
    PreviewViewerFactory::update(*m_viewerKind, *viewer(), update);
}

QCoro::Task<void> QuickPreviewWindow::loadText(CancellationToken token, QPointer<QuickPreviewWindow> self,
                                               TextSource source, QString path, quint64 generation)
{
    QString text;
    try {
        text = co_await source(path);
    } catch (const std::exception &) {
        // Nothing readable: the viewer says there is no preview.
    }
    // Drops the result when the window is gone, the task was cancelled, or another file has been
    // shown since it started.
    if (!self || token.isCancelled() || self->m_generation != generation)
        co_return;
    self->m_loading = false;
    self->m_text = text;
    ++self->m_commandVersion;
    self->updateViewer();
}

QCoro::Task<QString> QuickPreviewWindow::readFileText(QString path)
{
    auto read = withBackgroundWork([path]() -> QString {
        try {
            constexpr qint64 limit = PlainTextDocumentExtractor::standardMaxFileSize;
            // Reading one byte past the limit shows whether the file is longer. With a limit of L,
            // a file of L+5 bytes yields L+1 bytes and is marked truncated, and only the first L
            // bytes are decoded.
            const QByteArray bytes = FileContents::readPrefix(path, limit + 1);
            const bool truncated = bytes.size() > limit;
            return PlainTextDocumentExtractor::decode(QByteArrayView(bytes).first(std::min<qint64>(bytes.size(), limit)),
                                                      truncated)
                .text;
        } catch (const std::exception &) {
            return QString();
        }
    });
    co_return co_await read;
}

void QuickPreviewWindow::stopLoading()
{
    ++m_generation;
    m_loadTask.cancel();
    m_loadTask = {};
    // Cleared here so that a close or a new file never leaves the loading message up.
    m_loading = false;
}

void QuickPreviewWindow::closeEvent(QCloseEvent *event)
{
    stopLoading();
    QWidget::closeEvent(event);
    // Another handler may have refused the close, in which case the window stays open and no
    // signal is sent.
    if (event->isAccepted())
        emit closed();
}
