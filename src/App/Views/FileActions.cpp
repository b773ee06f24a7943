/*
 * Supplies the desktop's file actions as one process-wide instance created on first use, and
 * copies text to the system clipboard.
 */
#include "App/Views/FileActions.h"

#include "App/Views/DesktopFileActions.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

FileActions &FileActions::desktop()
{
    static DesktopFileActions actions;
    return actions;
}

void FileActions::copyText(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Clearing first drops every other format, so only the plain text remains.
    clipboard->clear();
    clipboard->setText(text);
}
