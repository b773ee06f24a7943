/*
 * Carries out the window's commands on results and locations. Opening and revealing go through the
 * desktop actions with callbacks that hold the window by a QPointer, so an answer that arrives
 * after the window is gone does nothing. A failure is logged as a warning in the debug console,
 * and a success is confirmed with a toast. The dialogs for export, folder picking, confirmation
 * and failed files are awaited as coroutines, and after each co_await the code checks its
 * QPointers before it touches the window or the coordinator again. Indexing work is handed to the
 * coordinator and detached, so these methods return once it has started.
 */
#include "App/Shell/ContentView.h"

#include "App/Views/Search/SearchFieldView.h"

#include "App/Preview/FileMetadataStore.h"
#include "App/Preview/PreviewFileInfo.h"
#include "App/Preview/PreviewPaneModel.h"
#include "App/Preview/PreviewPaneView.h"
#include "App/Search/AutomaticLoadMore.h"
#include "App/Search/SearchViewModel.h"
#include "App/Shell/ResultsCSV.h"
#include "App/AppModel/VeltoraAppModel.h"
#include "App/Views/ActionConfirmation.h"
#include "App/Views/DetachedTask.h"
#include "App/Views/FailedFiles/FailedFilesView.h"
#include "App/Views/FailedFiles/FailedFilesViewModel.h"
#include "App/Views/FailedFiles/IndexCoordinatorRetrier.h"
#include "App/Views/FileActions.h"
#include "App/Views/FolderChooser.h"
#include "App/Views/Results/ResultsHeaderView.h"
#include "App/Views/Results/ResultsTableView.h"
#include "App/Views/Sheet.h"
#include "Indexing/IndexCoordinator.h"
#include "Model/AppPaths.h"
#include "Model/AppPreferences.h"
#include "Model/SearchResultWebLink.h"
#include "Support/DebugConsole.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

// The window's actions on results and locations: opening, revealing, exporting, adding
// folders, the toast that confirms them, and the window commands of the menus.

// ---- Actions -----------------------------------------------------------------------------------

void ContentView::showToast(const QString &message)
{
    m_toast.show(message);
}

// Selects the row first, so the selection follows what was opened even when opening fails. An
// email result opens its web link instead of a path, and a missing link ends in a toast that says
// so. Otherwise the toast comes only from the desktop's callback, after it reports success.
void ContentView::openResult(const SearchResult &result)
{
    selectResult(result);
    DebugConsole &console = m_model.debugConsole();
    if (result.sourceType == SearchSourceType::email) {
        const std::optional<QUrl> link = emailWebLinkURL(result);
        if (!link) {
            showToast(QStringLiteral("No web link for this email"));
            return;
        }
        // The file name is captured by value because `result` is only borrowed, and the callback
        // can run after this call has returned.
        m_fileActions->openLink(*link, [view = QPointer<ContentView>(this), name = result.fileName](bool opened) {
            if (!view)
                return;
            if (!opened) {
                view->m_model.debugConsole().log(QStringLiteral("Could not open the message link of ") + name,
                                                 DebugLogLevel::warning);
                return;
            }
            view->showToast(QStringLiteral("Opened message link"));
        });
        return;
    }
    // The desktop opens a missing file's path without a word, so the toast would say
    // "Opened" for nothing: look first, and believe the desktop's answer after.
    if (!QFileInfo::exists(result.path)) {
        console.log(QStringLiteral("Could not open ") + result.fileName + QStringLiteral(": the file is no longer at ")
                        + result.path,
                    DebugLogLevel::warning);
        return;
    }
    m_fileActions->open(result.path, [view = QPointer<ContentView>(this), name = result.fileName](bool opened) {
        if (!view)
            return;
        if (!opened) {
            view->m_model.debugConsole().log(QStringLiteral("Could not open ") + name
                                                 + QStringLiteral(": no application took it"),
                                             DebugLogLevel::warning);
            return;
        }
        view->showToast(QStringLiteral("Opened ") + name);
    });
}

// A row outside the displayed rows is ignored. With 5 rows shown, the valid rows are 0 to 4, so 5
// or -1 does nothing.
void ContentView::openResultAtDisplayedRow(int row)
{
    if (row < 0 || row >= m_displayed.rows.size())
        return;
    openResult(m_displayed.rows.at(row));
}

// Only a selected file result can be revealed, so email results and an empty selection do nothing.
// As with opening, a path that no longer exists is reported in the console before the desktop is
// asked, and the toast appears only after the desktop confirms.
void ContentView::revealSelection()
{
    const std::optional<SearchResult> selected = selectedResult();
    if (!selected || selected->sourceType != SearchSourceType::file)
        return;
    if (!QFileInfo::exists(selected->path)) {
        m_model.debugConsole().log(QStringLiteral("Could not reveal ") + selected->fileName
                                       + QStringLiteral(": the file is no longer at ") + selected->path,
                                   DebugLogLevel::warning);
        return;
    }
    m_fileActions->reveal(selected->path,
                          [view = QPointer<ContentView>(this), name = selected->fileName](bool revealed) {
                              if (!view)
                                  return;
                              if (!revealed) {
                                  view->m_model.debugConsole().log(QStringLiteral("Could not reveal ") + name
                                                                       + QStringLiteral(" in the file manager"),
                                                                   DebugLogLevel::warning);
                                  return;
                              }
                              view->showToast(QStringLiteral("Revealed in File Manager"));
                          });
}

void ContentView::toggleSidebar()
{
    // A missing setting counts as visible, so the first toggle stores false: nothing stored gives
    // value_or(true), which is negated to false. Only the preference and the log are written here,
    // and the sidebar widget is not touched in this method.
    const bool visible = !m_preferences.boolValue(sidebarVisibleKey).value_or(true);
    m_preferences.setBool(sidebarVisibleKey, visible);
    m_model.debugConsole().log(visible ? QStringLiteral("Sidebar opened") : QStringLiteral("Sidebar hidden"),
                               DebugLogLevel::info);
}

void ContentView::toggleAppearance()
{
    // Only a stored "light" turns to dark. Any other stored value, or none, becomes light, so
    // starting from the default dark appearance the first toggle gives light.
    const bool toDark = m_preferences.stringValue(AppThemeSettings::appearanceKey) == QStringLiteral("light");
    m_preferences.setString(AppThemeSettings::appearanceKey, toDark ? QStringLiteral("dark") : QStringLiteral("light"));
    m_model.debugConsole().log(QStringLiteral("Appearance changed to ")
                                   + (toDark ? QStringLiteral("Dark") : QStringLiteral("Light")),
                               DebugLogLevel::info);
}

void ContentView::triggerAutomaticLoadMoreIfNeeded()
{
    m_loadMore->triggerIfNeeded();
}

void ContentView::showFailedFiles()
{
    // The view model is created on first need and kept while the sheet is open, so a second call
    // in that time gives a new sheet the same model. presentFailedFiles drops the model once a
    // sheet finishes.
    if (!m_failedFilesViewModel)
        m_failedFilesViewModel = FailedFilesViewModel::create(
            m_model.store(), std::make_shared<IndexCoordinatorRetrier>(&m_model.coordinator()));
    // The sheet is parented to the window, so the window's destruction also takes the sheet. The
    // coroutine holds it only through a QPointer.
    auto *sheet = new FailedFilesView(m_failedFilesViewModel, this, m_fileActions);
    sheet->setObjectName(QStringLiteral("failedFilesSheet"));
    sheet->setMinimumSize(580, 400);
    // Presenting is detached so this method returns at once, while the task waits for the sheet to
    // finish.
    runDetached(presentFailedFiles(QPointer<ContentView>(this), sheet), "Showing the failed files");
}

QCoro::Task<void> ContentView::presentFailedFiles(QPointer<ContentView> view, QPointer<QWidget> sheet)
{
    // The sheet arrives as a QPointer, so a sheet deleted before this runs gives a null dialog
    // here.
    auto *dialog = qobject_cast<QDialog *>(sheet.data());
    Sheet::present(dialog);
    co_await Sheet::finished(dialog);
    // Every opening starts from fresh lists.
    if (view)
        view->m_failedFilesViewModel.reset();
}

void ContentView::copyFileInfoToPasteboard(const SearchResult &result)
{
    // The copy is detached, and the window is passed as a QPointer because the copy awaits file
    // reads that can outlast it.
    runDetached(copyFileInfo(QPointer<ContentView>(this), result), "Copying file info");
}

// Counts itself among the running preview tasks until the copy ends. The cached summary is dropped
// and read again, then the slide count is awaited, and only then is the combined text put on the
// clipboard. The toast needs the window to still exist, but the clipboard write does not.
QCoro::Task<void> ContentView::copyFileInfo(QPointer<ContentView> view, SearchResult result)
{
    const PreviewTaskMark mark(view);
    // Read again even when a summary is cached: the file may have changed since.
    view->m_fileMetadataStore->invalidateSummary(result.path);
    const FileMetadataSummary metadata = co_await view->m_fileMetadataStore->refreshSummary(result);
    const std::optional<qint64> slides = co_await PreviewFileInfo::presentationSlideCount(result);
    FileActions::copyText(PreviewFileInfo::copyableInfo(result, metadata, slides));
    if (view)
        view->showToast(QStringLiteral("Copied file info"));
}

void ContentView::exportResults(const QString &path)
{
    DebugConsole &console = m_model.debugConsole();
    // The count is taken before writing, so the log and the toast report the number of rows handed
    // to the writer.
    const qsizetype count = m_displayed.rows.size();
    // write returns an error message on failure and nothing on success. A failure is reported only
    // in the console, with no toast.
    if (const std::optional<QString> error = ResultsCSV::write(path, ResultsCSV::text(m_displayed.rows))) {
        console.log(QStringLiteral("CSV export failed: ") + *error, DebugLogLevel::error);
        return;
    }
    // Only the file's name, not its full path, goes into the log line.
    console.log(QStringLiteral("Exported %1 results to %2").arg(count).arg(QFileInfo(path).fileName()),
                DebugLogLevel::success);
    showToast(QStringLiteral("Exported %1 results").arg(count));
}

QCoro::Task<void> ContentView::exportResultsAsCSV()
{
    const QPointer<ContentView> self(this);
    // The dialog is awaited through Sheet rather than blocking this call, so the window may be
    // gone by the time it finishes; the `self` QPointer catches that.
    auto *dialog = new QFileDialog(this, QStringLiteral("Export Search Results"));
    dialog->setObjectName(QStringLiteral("exportDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilter(QStringLiteral("CSV files (*.csv)"));
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    dialog->selectFile(ResultsCSV::defaultFileName);
    // The chosen path lives in a shared string because the fileSelected lambda writes it and this
    // coroutine reads it after resuming. An empty string means no path arrived.
    const auto chosen = std::make_shared<QString>();
    connect(dialog, &QFileDialog::fileSelected, dialog, [chosen](const QString &path) { *chosen = path; });
    Sheet::present(dialog);
    const std::optional<int> result = co_await Sheet::finished(dialog);
    // Nothing is exported if the window closed in the meantime, the dialog was not accepted, or no
    // path was selected.
    if (!self || result != QDialog::Accepted || chosen->isEmpty())
        co_return;
    self->exportResults(*chosen);
}

// The window, the console and the coordinator are each held by a QPointer and checked after the
// picker returns, because any of them may be destroyed while the picker is open. The first log is
// written before the await, while the console is known to exist.
QCoro::Task<void> ContentView::addFolder()
{
    const QPointer<ContentView> self(this);
    const QPointer<DebugConsole> console(&m_model.debugConsole());
    const QPointer<IndexCoordinator> coordinator(&m_model.coordinator());
    console->log(QStringLiteral("Opening folder picker"), DebugLogLevel::info);
    const std::optional<QString> folder = co_await FolderChooser::chooseDirectory(this, QStringLiteral("Index Folder"));
    if (!self || !console || !coordinator)
        co_return;
    // A nullopt folder is treated as a cancelled picker and logged as a warning.
    if (!folder) {
        console->log(QStringLiteral("Folder picker cancelled"), DebugLogLevel::warning);
        co_return;
    }
    console->log(QStringLiteral("Selected folder: ") + *folder, DebugLogLevel::success);
    // The coordinator reports what becomes of the location itself.
    runDetached(coordinator->addRoot(*folder, IndexingMode::folder), "Adding a folder");
}

// In a sandbox the whole-computer choice falls back to picking one folder. Otherwise the person
// confirms first; a closed window, a gone coordinator or a declined dialog ends it, and only a
// confirmed request adds the root "/".
QCoro::Task<void> ContentView::indexEntireComputer()
{
    if (AppPaths::isSandboxed()) {
        co_await addFolder();
        co_return;
    }
    const QPointer<ContentView> self(this);
    const QPointer<IndexCoordinator> coordinator(&m_model.coordinator());
    const bool confirmed = co_await ActionConfirmation::confirm(
        this, QStringLiteral("Index this computer?"),
        QStringLiteral("Marovi will index supported documents on this computer outside system folders. This can take "
                       "time. You can select individual folders instead."),
        QStringLiteral("Continue"));
    if (!self || !coordinator || !confirmed)
        co_return;
    // The root is added without awaiting, so this method returns as soon as indexing has started.
    runDetached(coordinator->addRoot(QStringLiteral("/"), IndexingMode::entireMac), "Indexing the whole computer");
}

// ---- Window commands -------------------------------------------------------------------------

void ContentView::focusPreviewFind()
{
    // A find query the person has already typed is kept, and only a blank one is filled with the
    // search's preview query. The false flag matches the one previewSearchQueryMaybeChanged
    // passes, while startPreviewTasks passes true when the document changes.
    if (m_previewPane->findQueryIsBlank())
        m_previewPane->syncFindQuery(m_search.previewSearchQuery(), false);
    m_preview->focusFindField();
}

void ContentView::focusSearch()
{
    // The header may have no search field, in which case nothing is focused.
    if (SearchFieldView *field = m_results->header()->searchField())
        field->setSearchFieldFocused(true);
}

void ContentView::setSearchMode(SearchMode mode)
{
    m_search.setMode(mode);
}

// m_quickLookPath records whether the Quick Preview window is open: it is set here on opening and
// cleared here or in quickPreviewClosed. Only a selected file result opens it, and it is sent the
// current highlight terms and query so the preview can show them.
void ContentView::toggleQuickPreview()
{
    if (m_quickLookPath) {
        m_quickLookPath.reset();
        emit quickPreviewCloseRequested();
        return;
    }
    const std::optional<SearchResult> selected = selectedResult();
    if (!selected || selected->sourceType != SearchSourceType::file)
        return;
    m_quickLookPath = selected->path;
    emit quickPreviewRequested(selected->path, m_search.activeHighlightTerms(), m_search.previewSearchQuery());
}

// Keeps the record in step when the window closed by itself, so the next toggle opens it instead
// of sending a second close.
void ContentView::quickPreviewClosed()
{
    m_quickLookPath.reset();
}
