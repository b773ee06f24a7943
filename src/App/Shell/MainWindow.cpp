/*
 * The central stack holds the loading and failure pages from the start. It gains the content page
 * only the first time the start-up object has a model, and every model or error change re-runs one
 * check that picks the page. Commands reach the content through slots looked up by signature at
 * call time.
 */
#include "App/Shell/MainWindow.h"

#include "App/Shell/AppMenuBar.h"
#include "App/Shell/LoadingView.h"
#include "App/Shell/StartupFailureView.h"
#include "App/Shell/VeltoraStartup.h"
#include "App/Shell/WindowCommands.h"
#include "App/Preview/WebPageWindow.h"
#include "App/Views/DetachedTask.h"
#include "App/Views/FileActions.h"
#include "Model/AppPaths.h"

#include <QCloseEvent>
#include <QMetaMethod>
#include <QStackedWidget>

MainWindow::MainWindow(VeltoraStartup &startup, WindowCommands &commands, ContentFactory makeContent,
                       FileActions &fileActions, QWidget *parent)
    : QMainWindow(parent)
    , m_startup(startup)
    , m_commands(commands)
    , m_makeContent(std::move(makeContent))
    , m_fileActions(fileActions)
    , m_menuBar(new AppMenuBar(commands, this))
    , m_pages(new QStackedWidget(this))
    , m_loading(new LoadingView(m_pages))
    , m_failure(new StartupFailureView(AppPaths::databaseURL(), m_pages))
{
    setObjectName(QStringLiteral("mainWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(AppPaths::displayName());
    setMenuBar(m_menuBar);
    m_pages->setObjectName(QStringLiteral("mainWindow.pages"));
    m_pages->addWidget(m_loading);
    m_pages->addWidget(m_failure);
    setCentralWidget(m_pages);
    resize(defaultSize);
    // The preview pane shows web pages.
    WebPageWindow::prepare(*this);

    connect(m_failure, &StartupFailureView::tryAgainRequested, this, &MainWindow::tryAgain);
    connect(m_failure, &StartupFailureView::showDataFolderRequested, this, &MainWindow::showDataFolder);
    connect(m_failure, &StartupFailureView::quitRequested, &commands, &WindowCommands::quitRequested);

    // A null origin counts as this window, so a command sent without one reaches every window's
    // content.
    connect(&commands, &WindowCommands::focusPreviewFindRequested, this, [this](QWidget *origin) {
        if (isFrom(origin))
            handOn("focusPreviewFind()");
    });
    connect(&commands, &WindowCommands::focusSearchRequested, this, [this](QWidget *origin) {
        if (isFrom(origin))
            handOn("focusSearch()");
    });
    connect(&commands, &WindowCommands::quickPreviewRequested, this, [this](QWidget *origin) {
        if (isFrom(origin))
            handOn("toggleQuickPreview()");
    });
    connect(&commands, &WindowCommands::searchModeRequested, this,
            [this](SearchMode mode) { handOn("setSearchMode(SearchMode)", Q_ARG(SearchMode, mode)); });

    connect(&m_startup, &VeltoraStartup::modelChanged, this, &MainWindow::showStartupState);
    connect(&m_startup, &VeltoraStartup::errorChanged, this, &MainWindow::showStartupState);
    // Run once now, as the start-up object may already hold a model or an error.
    showStartupState();
}

MainWindow::~MainWindow() = default;

MainWindow::Page MainWindow::page() const
{
    // The QPointer becomes null if the content is destroyed, so deleted content never counts as
    // the current page.
    if (m_content && m_pages->currentWidget() == m_content)
        return Page::content;
    return m_pages->currentWidget() == m_failure ? Page::failure : Page::loading;
}

void MainWindow::showStartupState()
{
    if (VeltoraAppModel *model = m_startup.model()) {
        // Content is built once per window; later changes only bring it to the front again.
        if (!m_content) {
            m_content = m_makeContent(*model);
            m_pages->addWidget(m_content);
            // The content's own Help opens the help window as it was left; its Settings the settings.
            if (m_content->metaObject()->indexOfSignal("helpRequested()") >= 0)
                connect(m_content, SIGNAL(helpRequested()), &m_commands, SIGNAL(helpWindowRequested()));
            if (m_content->metaObject()->indexOfSignal("settingsRequested()") >= 0)
                connect(m_content, SIGNAL(settingsRequested()), &m_commands, SIGNAL(settingsRequested()));
        }
        m_pages->setCurrentWidget(m_content);
        return;
    }
    // A model wins over an error: the failure page shows only while there is no model.
    if (const std::optional<QString> &error = m_startup.error()) {
        m_failure->setMessage(*error);
        m_pages->setCurrentWidget(m_failure);
        return;
    }
    m_pages->setCurrentWidget(m_loading);
}

void MainWindow::tryAgain()
{
    // The load's result is not awaited; the page changes only through the start-up signals
    // connected in the constructor.
    runDetached(m_startup.load(), "Opening the index again");
}

void MainWindow::showDataFolder()
{
    m_fileActions.open(AppPaths::dataDirectory());
}

void MainWindow::handOn(const char *signature, QGenericArgument argument)
{
    if (!m_content)
        return;
    const QMetaObject *meta = m_content->metaObject();
    const int index = meta->indexOfSlot(QMetaObject::normalizedSignature(signature).constData());
    // A missing slot is skipped silently; a found one runs before handOn returns.
    if (index >= 0)
        meta->method(index).invoke(m_content.data(), Qt::DirectConnection, argument);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    // A close that was ignored emits nothing, so listeners hear only of windows that are really
    // going away.
    if (event->isAccepted())
        emit closed(this);
}
