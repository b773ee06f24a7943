#pragma once

#include "App/Help/HelpTopic.h"
#include "Model/SearchMode.h"

#include <QObject>

class QWidget;

// The application's commands, one object for the whole process: the menu bar of every
// window emits them here, because a menu has no reference to the state of the window it
// belongs to. Every shown main window listens and decides what to do.
//
// The window commands name the window whose menu or keys asked (origin; null when no
// window did): focus and the Quick Preview belong to that window alone, while the search
// mode, held by the one search model, switches in every window.
class WindowCommands final : public QObject {
    Q_OBJECT

public:
    explicit WindowCommands(QObject *parent = nullptr);

signals:
    // Move the keyboard focus to the preview's find field.
    void focusPreviewFindRequested(QWidget *origin);
    // Move the keyboard focus to the search field.
    void focusSearchRequested(QWidget *origin);
    void searchModeRequested(SearchMode mode);
    // Show or hide the Quick Preview of the selection.
    void quickPreviewRequested(QWidget *origin);

    // The application's own: a new main window, the end of the application, the About box
    // (over the window that asked).
    void newWindowRequested();
    void quitRequested();
    void aboutRequested(QWidget *origin);

    // The help: opened on a topic with its search cleared, or as it was left (the command
    // bar's Help); the support mail; the privacy notice.
    void helpTopicRequested(HelpTopic topic);
    void helpWindowRequested();
    void supportMailRequested();
    void privacyPolicyRequested();
    // The settings window.
    void settingsRequested();
};
