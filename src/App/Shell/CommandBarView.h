#pragma once

#include "App/AppTheme.h"

#include <QString>
#include <QWidget>

class AppPreferences;
class PlainSymbolButton;
class QAbstractButton;
class QAction;
class QLabel;
class QToolButton;
class ToolbarIconButton;
class AppearanceToggleButton;

// The bar across the top of the main window: the sidebar button, which panel is shown, and
// the window's commands (open or reveal the selection, help, settings, the light or dark
// look, and the CSV export). It keeps no state and decides nothing: the window sets what
// it shows and which commands are enabled, and hears each command as a signal.
class CommandBarView final : public QWidget {
    Q_OBJECT

public:
    static const QString applicationTitle;
    static const QString titleSeparator;
    static const QString exportItemTitle;

    // The colour theme is read from `preferences`, which outlives the bar.
    explicit CommandBarView(AppPreferences &preferences, QWidget *parent = nullptr);

    // Takes the colour theme's accent again.
    void themeChanged();

    // Shown as given, never translated.
    void setPanelTitle(const QString &title);
    QString panelTitle() const;
    void setSidebarVisible(bool visible);
    void setAppearance(AppAppearance appearance);
    AppAppearance appearance() const { return m_appearance; }
    void setHasSelection(bool hasSelection);
    void setCanExportResults(bool canExport);

    // What the appearance button offers and reports for an appearance.
    struct AppearanceLook {
        QString symbol;
        // "Switch to " and the appearance the button leads to: its tooltip and accessible name.
        QString help;
        // The current appearance, read as the button's accessible description.
        QString value;
        friend bool operator==(const AppearanceLook &, const AppearanceLook &) = default;
    };
    static AppearanceLook appearanceLook(AppAppearance appearance);

    PlainSymbolButton *sidebarButton() const { return m_sidebarButton; }
    ToolbarIconButton *openButton() const { return m_openButton; }
    ToolbarIconButton *revealButton() const { return m_revealButton; }
    ToolbarIconButton *helpButton() const { return m_helpButton; }
    ToolbarIconButton *settingsButton() const { return m_settingsButton; }
    QAbstractButton *appearanceButton() const;
    QToolButton *exportButton() const { return m_exportButton; }
    QAction *exportAction() const { return m_exportAction; }

signals:
    void toggleSidebarRequested();
    void openSelectionRequested();
    void revealSelectionRequested();
    void helpRequested();
    void settingsRequested();
    void toggleAppearanceRequested();
    void exportCSVRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void showTitleColors();
    void showPanelTitle();

    AppPreferences &m_preferences;
    AppAppearance m_appearance = AppAppearance::dark;
    PlainSymbolButton *m_sidebarButton;
    QLabel *m_applicationTitle;
    QLabel *m_separator;
    QLabel *m_panelTitle;
    QString m_panelTitleText;
    ToolbarIconButton *m_openButton;
    ToolbarIconButton *m_revealButton;
    ToolbarIconButton *m_helpButton;
    ToolbarIconButton *m_settingsButton;
    AppearanceToggleButton *m_appearanceButton;
    QToolButton *m_exportButton;
    QAction *m_exportAction;
};
