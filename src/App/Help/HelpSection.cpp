/*
 * Turns key bindings into displayed shortcuts and gathers a section's words into one string for
 * the help search.
 */
#include "App/Help/HelpSection.h"

#include <QStringList>

// A single sequence becomes a one-element list, even when empty; shortcut() drops empty ones.
HelpShortcutBinding::HelpShortcutBinding(QString action, QKeySequence sequence)
    : action(std::move(action))
    , keys {std::move(sequence)}
{
}

HelpShortcutBinding::HelpShortcutBinding(QString action, QList<QKeySequence> sequences)
    : action(std::move(action))
    , keys(std::move(sequences))
{
}

HelpShortcut HelpShortcutBinding::shortcut() const
{
    QStringList shown;
    for (const QKeySequence &sequence : keys) {
        // Empty sequences are skipped, so {Ctrl+F, empty, F3} shows two alternatives; with none
        // left the keys text is empty.
        if (!sequence.isEmpty())
            shown << sequence.toString(QKeySequence::NativeText);
    }
    return {shown.join(QStringLiteral(" / ")), action};
}

QString HelpSection::searchText() const
{
    QStringList pieces {title, text};
    for (const HelpExample &example : examples)
        pieces << example.query + u' ' + example.note;
    for (const HelpShortcut &shortcut : shortcuts)
        pieces << shortcut.keys + u' ' + shortcut.action;
    return pieces.join(u' ');
}
