#include "QuickPreviewWindow.h"

#include "EmailPreviewView.h"
#include "PresentationPreviewView.h"
#include "PreviewSearchSeedExtractor.h"
#include "PreviewViewerArea.h"
#include "SearchablePdfPreview.h"
#include "SearchableTextPreview.h"
#include "WordDocumentPreviewView.h"
#include "WordPerfectPreviewView.h"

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
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_viewerArea);

    // The keys that open the window close it again, wherever its focus is.
    auto *dismiss = new QAction(tr("Close Quick Preview"), this);
    dismiss->setObjectName(QStringLiteral("quickPreviewWindow.close"));
    dismiss->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::Key_Space),
                           QKeySequence(Qt::CTRL | Qt::Key_Y)});
    dismiss->setShortcutContext(Qt::WindowShortcut);
    connect(dismiss, &QAction::triggered, this, &QWidget::close);
    addAction(dismiss);
}

QuickPreviewWindow::~QuickPreviewWindow()
{
    m_loadTask.cancel();
}

void QuickPreviewWindow::setTextSource(TextSource source)
{
    m_textSource = source ? std::move(source) : TextSource(&QuickPreviewWindow::readFileText);
}

QWidget *QuickPreviewWindow::viewer() const
{
    return m_viewerArea->viewer();
}

void QuickPreviewWindow::showFile(const QString &path, const QStringList &highlightTerms, const QString &searchQuery)
{
    stopLoading();
    m_path = path;
    m_highlightTerms = highlightTerms;
    m_findQuery = PreviewSearchSeedExtractor::seed(searchQuery);
    m_text.clear();
    ++m_commandVersion;
    setWindowTitle(QFileInfo(path).fileName());
    showViewer();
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
    const PreviewViewerKind kind = PreviewViewerKinds::forFileType(QFileInfo(m_path).suffix(), AppPaths::isSandboxed());
    // The pane's viewers, one per kind, kept while the same kind serves the next file.
    if (kind == m_viewerKind && viewer())
        return;
    m_viewerKind = kind;
    m_viewerArea->setViewer(makeViewer(kind));
    viewer()->setFocus(Qt::OtherFocusReason);
}

QWidget *QuickPreviewWindow::makeViewer(PreviewViewerKind kind)
{
    switch (kind) {
    case PreviewViewerKind::pdf:
        return new SearchablePdfPreview([](qint64, std::optional<qint64>, bool) {});
    case PreviewViewerKind::presentation:
        return new PresentationPreviewView([](qint64, std::optional<qint64>) {}, {}, m_pageSources.presentations);
    case PreviewViewerKind::email:
        return new EmailPreviewView([](qsizetype, std::optional<qsizetype>) {});
    case PreviewViewerKind::wordPerfect:
        return new WordPerfectPreviewView([](qint64, std::optional<qint64>) {}, {}, m_pageSources.wordPerfect);
    case PreviewViewerKind::wordDocument:
        return new WordDocumentPreviewView([](qint64, std::optional<qint64>) {}, {}, m_pageSources.wordDocuments);
    case PreviewViewerKind::text:
        break;
    }
    return new SearchableTextPreview([](qsizetype, std::optional<qsizetype>) {});
}

bool QuickPreviewWindow::readsText(PreviewViewerKind kind)
{
    return kind != PreviewViewerKind::pdf && kind != PreviewViewerKind::email;
}

void QuickPreviewWindow::updateViewer()
{
    QString text;
    if (m_loading)
        text = tr("Loading preview...");
    else
        text = m_text.isEmpty() ? tr("No preview available") : m_text;
    switch (*m_viewerKind) {
    case PreviewViewerKind::pdf: {
        SearchablePdfPreviewInput input;
        input.path = m_path;
        input.highlightTerms = m_highlightTerms;
        input.searchQuery = m_findQuery;
        input.navigationAction = PreviewNavigationAction::restart;
        input.commandVersion = m_commandVersion;
        static_cast<SearchablePdfPreview *>(viewer())->setInput(input);
        return;
    }
    case PreviewViewerKind::presentation: {
        PresentationPreviewInput input;
        input.path = m_path;
        input.fallbackText = text;
        input.highlightTerms = m_highlightTerms;
        input.searchQuery = m_findQuery;
        input.navigationAction = PreviewNavigationAction::restart;
        input.commandVersion = m_commandVersion;
        static_cast<PresentationPreviewView *>(viewer())->setInput(input);
        return;
    }
    case PreviewViewerKind::email: {
        WebPreviewInput input;
        input.url = QUrl::fromLocalFile(m_path);
        input.highlightTerms = m_highlightTerms;
        input.searchQuery = m_findQuery;
        input.navigationAction = PreviewNavigationAction::restart;
        input.commandVersion = m_commandVersion;
        static_cast<EmailPreviewView *>(viewer())->setInput(input);
        return;
    }
    case PreviewViewerKind::wordPerfect:
    case PreviewViewerKind::wordDocument: {
        FormattedDocumentPreviewInput input;
        input.path = m_path;
        input.fallbackText = text;
        input.highlightTerms = m_highlightTerms;
        input.searchQuery = m_findQuery;
        input.navigationAction = PreviewNavigationAction::restart;
        input.commandVersion = m_commandVersion;
        static_cast<FormattedDocumentPreview *>(viewer())->setInput(input);
        return;
    }
    case PreviewViewerKind::text:
        break;
    }
    SearchableTextPreviewInput input;
    input.fallbackText = text;
    input.highlightTerms = m_highlightTerms;
    input.searchQuery = m_findQuery;
    input.navigationAction = PreviewNavigationAction::restart;
    input.commandVersion = m_commandVersion;
    static_cast<SearchableTextPreview *>(viewer())->setInput(input);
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
    m_loading = false;
}

void QuickPreviewWindow::closeEvent(QCloseEvent *event)
{
    stopLoading();
    QWidget::closeEvent(event);
    if (event->isAccepted())
        emit closed();
}
