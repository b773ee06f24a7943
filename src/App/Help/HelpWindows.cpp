/*
 * Keeps at most one help window and one privacy window alive. The open functions create a window
 * on its first request and mark it to delete itself on close. Each request then brings the window
 * forward. Because the members are QPointers, they turn null once a window deletes itself, so the
 * next request builds a fresh one. showHelp resets the shared navigation before it opens the help.
 */
#include "App/Help/HelpWindows.h"

#include "App/Help/HelpGuideView.h"
#include "App/Help/HelpNavigation.h"
#include "App/Help/PrivacyPolicyView.h"

namespace {

void bringToFront(QWidget *window)
{
    // show alone neither lifts an already open window above the others nor gives it focus; raise
    // and activateWindow do both.
    window->show();
    window->raise();
    window->activateWindow();
}

}

HelpWindows::HelpWindows(HelpNavigation &navigation, QList<HelpShortcutBinding> bindings,
                         HelpSupport::AppIdentity identity, QObject *parent)
    : QObject(parent)
    , m_navigation(navigation)
    , m_bindings(std::move(bindings))
    , m_identity(std::move(identity))
    , m_privacyNoticePath(PrivacyPolicyView::bundledNoticePath())
{
}

HelpWindows::~HelpWindows()
{
    // The windows have no parent, so this object deletes any that are still open. For windows
    // already closed, the QPointer is null and the delete does nothing.
    delete m_help;
    delete m_privacy;
}

void HelpWindows::showHelp(HelpTopic topic)
{
    m_navigation.setTopic(topic);
    m_navigation.setQuery(QString());
    openHelp();
}

HelpGuideView *HelpWindows::openHelp()
{
    if (!m_help) {
        m_help = new HelpGuideView(m_navigation, HelpGuide(m_bindings), m_identity);
        m_help->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_help, &HelpGuideView::privacyPolicyRequested, this, &HelpWindows::openPrivacyPolicy);
        connect(m_help, &HelpGuideView::settingsRequested, this, &HelpWindows::settingsRequested);
    }
    bringToFront(m_help);
    return m_help;
}

PrivacyPolicyView *HelpWindows::openPrivacyPolicy()
{
    if (!m_privacy) {
        m_privacy = new PrivacyPolicyView(m_privacyNoticePath);
        m_privacy->setAttribute(Qt::WA_DeleteOnClose);
    }
    bringToFront(m_privacy);
    return m_privacy;
}
