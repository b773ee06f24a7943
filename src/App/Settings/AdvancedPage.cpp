/*
 * Builds the settings page with the privacy notice and the diagnostics controls, which read and
 * write the window's preferences under the two keys defined here. The log switch writes its key
 * when toggled, and the console row flips the other key. A valueChanged connection re-runs
 * showSettings whenever either key changes, so the controls follow changes made anywhere.
 * showSettings blocks the check box's signals, so showing a stored value never writes it back.
 */
#include "App/Settings/AdvancedPage.h"

#include "App/Settings/SettingsControls.h"
#include "App/Settings/SettingsWindow.h"
#include "App/AppModel/VeltoraAppModel.h"
#include "App/Views/AdaptiveTextColor.h"
#include "App/Views/Controls/ControlFonts.h"
#include "App/VeltoraColors.h"
#include "Model/AppPreferences.h"
#include "Support/DebugConsole.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

// Preference key of the save-logs switch; an absent value reads as off.
const QString AdvancedPage::persistDebugLogsKey = QStringLiteral("veltora.persistDebugLogs");
// Preference key of the console's visibility, also read as hidden when absent; the row's button
// names the action that would flip it.
const QString AdvancedPage::debugConsoleVisibleKey = QStringLiteral("veltora.debugConsoleVisible");

AdvancedPage::AdvancedPage(SettingsWindow &window, QWidget *parent)
    : QWidget(parent)
    , m_window(window)
{
    setObjectName(QStringLiteral("advanced"));
    AppPreferences &preferences = window.preferences();
    const AdaptiveColor accent = VeltoraColors::accent(preferences);

    auto *privacy = new SettingsCard(tr("Privacy"), QStringLiteral("lock.shield"), this);
    auto *policy = new SettingsActionRow(tr("Privacy and data"),
                                         tr("Read how local indexing, optional AI, and support handle your data."),
                                         tr("Privacy Policy"), accent, false, privacy);
    policy->setObjectName(QStringLiteral("advanced.privacy"));
    // The policy row only forwards its trigger to the window's signal; this page opens nothing
    // itself.
    connect(policy, &SettingsActionRow::triggered, &window, &SettingsWindow::privacyPolicyRequested);
    privacy->contentLayout()->addWidget(policy);
    privacy->contentLayout()->addWidget(makeSettingsNote(
        tr("The index and previews aren't encrypted by Marovi. Disk encryption can protect this computer at rest."),
        privacy));

    auto *diagnostics = new SettingsCard(tr("Diagnostics"), QStringLiteral("terminal"), this);
    const QString logsTitle = tr("Save diagnostic logs");
    m_persistLogs = new QCheckBox(diagnostics);
    m_persistLogs->setObjectName(QStringLiteral("advanced.persistLogs"));
    m_persistLogs->setAccessibleName(logsTitle);
    m_persistLogs->setAccessibleDescription(tr("Logs can include paths, searches, and email addresses."));
    connect(m_persistLogs, &QCheckBox::toggled, this,
            [&preferences](bool on) { preferences.setBool(persistDebugLogsKey, on); });
    auto *logsRow = new QHBoxLayout;
    logsRow->setSpacing(10);
    logsRow->addWidget(m_persistLogs, 0, Qt::AlignTop);
    logsRow->addWidget(
        new SettingLabel(logsTitle, tr("Off by default. Logs can include paths, searches, and email addresses."),
                         diagnostics),
        1);
    diagnostics->contentLayout()->addLayout(logsRow);
    diagnostics->contentLayout()->addWidget(makeSettingsNote(tr("Clear in the console removes saved logs."), diagnostics));
    diagnostics->contentLayout()->addWidget(new SettingsDivider(diagnostics));
    m_console = new SettingsActionRow(tr("Debug console"), tr("View search and indexing activity in the main window."),
                                      QString(), accent, false, diagnostics);
    m_console->setObjectName(QStringLiteral("advanced.console"));
    // The console row's button is made with no text; showSettings gives it one.
    connect(m_console, &SettingsActionRow::triggered, this, &AdvancedPage::toggleConsole);
    diagnostics->contentLayout()->addWidget(m_console);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(privacy);
    column->addWidget(diagnostics);

    // Keeps the page in step with changes to either key, whether made here or elsewhere.
    connect(&preferences, &AppPreferences::valueChanged, this, [this](const QString &key) {
        if (key == persistDebugLogsKey || key == debugConsoleVisibleKey)
            showSettings();
    });
    showSettings();
}

void AdvancedPage::showSettings()
{
    const AppPreferences &preferences = m_window.preferences();
    // Without the blocker, setChecked would emit toggled and write the shown value back to the
    // preferences.
    const QSignalBlocker blocker(m_persistLogs);
    m_persistLogs->setChecked(preferences.boolValue(persistDebugLogsKey).value_or(false));
    m_console->button()->setText(preferences.boolValue(debugConsoleVisibleKey).value_or(false) ? tr("Hide Console")
                                                                                              : tr("Show Console"));
}

void AdvancedPage::toggleConsole()
{
    AppPreferences &preferences = m_window.preferences();
    // Flips the stored value, with an absent one taken as hidden, so the first press shows the
    // console.
    preferences.setBool(debugConsoleVisibleKey, !preferences.boolValue(debugConsoleVisibleKey).value_or(false));
    // Read back after writing, so the log line names the state the preferences now hold.
    const bool visible = preferences.boolValue(debugConsoleVisibleKey).value_or(false);
    m_window.model().debugConsole().log(visible ? tr("Debug console opened") : tr("Debug console hidden"),
                                        DebugLogLevel::info);
    // The settings window closes after each toggle.
    m_window.close();
}
