#pragma once

#include <QWidget>

class AppPreferences;
class SettingsPrimaryButton;

// What a new person sees in the main window before anything is indexed: the logo, a
// greeting, one sentence on what the application does and the buttons that start indexing,
// centred over the colour theme's background gradient. The view only lays out its content
// and announces the buttons; the main window decides what they do.
class WelcomeView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int messageMaximumWidth = 480;

    // Without the sandbox the row offers the whole computer too. The theme is read from
    // the given settings at every paint.
    WelcomeView(AppPreferences &preferences, bool sandboxed, QWidget *parent = nullptr);
    // The application's settings and build.
    explicit WelcomeView(QWidget *parent = nullptr);

signals:
    void addFolderRequested();
    void indexEntireComputerRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppPreferences &m_preferences;
};
