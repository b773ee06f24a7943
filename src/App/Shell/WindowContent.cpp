/*
 * Builds a main window's content view and its Quick Preview window, and wires the two together.
 * The content's requests show a file in the preview or close it, and the preview's closing is
 * reported back to the content. The preview's text comes from storedText.
 */
#include "App/Shell/WindowContent.h"

#include "App/Preview/PreviewControlActions.h"
#include "App/Preview/PreviewFooter.h"
#include "App/Preview/PreviewPaneView.h"
#include "App/Preview/QuickPreviewWindow.h"
#include "App/Search/SearchViewModel.h"
#include "App/Shell/ContentView.h"
#include "App/AppModel/VeltoraAppModel.h"

#include <QAction>
#include <QPointer>

namespace {

// The stored text of the selected row when it is the file asked for; else the file itself.
QCoro::Task<QString> storedText(QPointer<ContentView> content, SearchViewModel *search, QString path)
{
    // A content view that is already gone counts as no selection, so the file itself is read.
    const std::optional<SearchResult> selected = content ? content->selectedResult() : std::nullopt;
    if (!selected || selected->path != path)
        co_return co_await QuickPreviewWindow::readFileText(path);
    // Only when the selected row is the requested path does the search's stored text stand in for
    // the file.
    co_return co_await search->previewText(*selected);
}

}

namespace WindowContent {

QWidget *make(VeltoraAppModel &model, AppPreferences &preferences)
{
    auto *content = new ContentView(model, preferences);
    if (PreviewPaneView *preview = content->previewView())
        preview->footer()->actions().findInPreview()->setShortcuts({});

    // Parented to the content, so it is deleted along with it; the Qt::Window flag still makes it
    // a separate top-level window.
    auto *quickPreview = new QuickPreviewWindow(content);
    quickPreview->setWindowFlag(Qt::Window);
    SearchViewModel *search = &model.search();
    // The content is held by a QPointer, so storedText can tell whether the view still exists when
    // the preview asks.
    quickPreview->setTextSource([content = QPointer<ContentView>(content), search](QString path) {
        return storedText(content, search, std::move(path));
    });
    QObject::connect(content, &ContentView::quickPreviewRequested, quickPreview, &QuickPreviewWindow::showFile);
    QObject::connect(content, &ContentView::quickPreviewCloseRequested, quickPreview, &QWidget::close);
    QObject::connect(quickPreview, &QuickPreviewWindow::closed, content, &ContentView::quickPreviewClosed);
    return content;
}

}
