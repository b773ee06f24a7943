#pragma once

#include <QWidget>

class QCheckBox;
class SettingsActionRow;
class SettingsWindow;

// Privacy and diagnostics: the privacy notice, a word on what the application does not
// encrypt, saving the diagnostic log to a file, and the main window's debug console.
class AdvancedPage final : public QWidget {
    Q_OBJECT

public:
    static const QString persistDebugLogsKey;
    static const QString debugConsoleVisibleKey;

    explicit AdvancedPage(SettingsWindow &window, QWidget *parent = nullptr);

private:
    void showSettings();
    void toggleConsole();

    SettingsWindow &m_window;
    QCheckBox *m_persistLogs;
    SettingsActionRow *m_console;
};
