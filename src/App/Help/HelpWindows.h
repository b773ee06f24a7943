#pragma once

#include "App/Help/HelpSection.h"
#include "App/Help/HelpSupport.h"
#include "App/Help/HelpTopic.h"

#include <QList>
#include <QObject>
#include <QPointer>

class HelpGuideView;
class HelpNavigation;
class PrivacyPolicyView;

// The application's one help window and one privacy window: each is made when first asked
// for, raised when asked for again while open, and gone once closed. The Help menu's
// commands choose a topic through the shared navigation and open the help on it; the help
// window's own link opens the privacy window.
class HelpWindows final : public QObject {
    Q_OBJECT

public:
    // The key bindings are the main window's actions' own, for the help's shortcut rows.
    HelpWindows(HelpNavigation &navigation, QList<HelpShortcutBinding> bindings,
                HelpSupport::AppIdentity identity = HelpSupport::currentIdentity(), QObject *parent = nullptr);
    ~HelpWindows() override;

    // Chooses the topic, clears the search and opens (or raises) the help window.
    void showHelp(HelpTopic topic);
    // Opens (or raises) the help window as it was left.
    HelpGuideView *openHelp();
    PrivacyPolicyView *openPrivacyPolicy();
    void setPrivacyNoticePath(const QString &path) { m_privacyNoticePath = path; }

    HelpGuideView *helpWindow() const { return m_help; }
    PrivacyPolicyView *privacyWindow() const { return m_privacy; }

signals:
    // The help's "Open Settings": the application opens its settings window.
    void settingsRequested();

private:
    HelpNavigation &m_navigation;
    QList<HelpShortcutBinding> m_bindings;
    HelpSupport::AppIdentity m_identity;
    QString m_privacyNoticePath;
    QPointer<HelpGuideView> m_help;
    QPointer<PrivacyPolicyView> m_privacy;
};
