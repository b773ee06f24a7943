#pragma once

#include "App/Help/HelpSection.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

// The key bindings as the main window hands them over: each row's keys come from a key
// sequence, as an action's shortcut would.
inline QList<HelpShortcutBinding> applicationBindings()
{
    return {
        {QStringLiteral("Focus the main search field"), QKeySequence(Qt::CTRL | Qt::Key_L)},
        {QStringLiteral("Find in the selected preview"), QKeySequence(QKeySequence::Find)},
        {QStringLiteral("Switch to Boolean mode"), QKeySequence(Qt::CTRL | Qt::Key_1)},
        {QStringLiteral("Switch to AI mode"), QKeySequence(Qt::CTRL | Qt::Key_2)},
        {QStringLiteral("Move through the focused result list"),
         QList<QKeySequence> {QKeySequence(Qt::Key_Up), QKeySequence(Qt::Key_Down)}},
        {QStringLiteral("Open the selected file from the result list"), QKeySequence(Qt::Key_Return)},
        {QStringLiteral("Quick Preview the selected file"),
         QList<QKeySequence> {QKeySequence(Qt::Key_Space), QKeySequence(Qt::CTRL | Qt::Key_Y)}},
        {QStringLiteral("Open Settings"), QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {QStringLiteral("Open Marovi Help"), QKeySequence(Qt::Key_F1)},
        {QStringLiteral("Close the current window"), QKeySequence(Qt::CTRL | Qt::Key_W)},
        {QStringLiteral("Quit Marovi"), QKeySequence(Qt::CTRL | Qt::Key_Q)},
    };
}

// Runs the event loop until the condition holds, for at most a minute.
inline bool waitUntil(const std::function<bool()> &condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 60'000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}
