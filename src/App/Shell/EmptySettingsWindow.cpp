/*
 * A top-level window with the settings window's title, minimum size and starting size, which
 * closes on a bare Escape.
 */
#include "App/Shell/EmptySettingsWindow.h"

#include "App/Settings/SettingsWindow.h"

#include <QKeyEvent>

EmptySettingsWindow::EmptySettingsWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("settings.empty"));
    setWindowTitle(tr("Settings"));
    setMinimumSize(SettingsWindow::minimumWindowSize);
    resize(SettingsWindow::idealWindowSize);
}

void EmptySettingsWindow::keyPressEvent(QKeyEvent *event)
{
    // Escape with any modifier held is not a close; it goes on to the default handling like any
    // other key.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
