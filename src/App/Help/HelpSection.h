#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

// An example query of a help section and what it does. The query identifies the example
// within its section.
struct HelpExample {
    QString query;
    QString note;

    bool operator==(const HelpExample &) const = default;
};

// A keyboard shortcut as a help section shows it: the keys as displayed and what they do.
struct HelpShortcut {
    QString keys;
    QString action;

    bool operator==(const HelpShortcut &) const = default;
};

// A key binding of the application as whoever opens the help gives it: what it does and
// the key sequences of the action (or view) that does it, so the guide shows the keys the
// application really binds. Alternatives are shown separated by " / ".
struct HelpShortcutBinding {
    QString action;
    QList<QKeySequence> keys;

    HelpShortcutBinding(QString action, QKeySequence sequence);
    HelpShortcutBinding(QString action, QList<QKeySequence> sequences);

    HelpShortcut shortcut() const;
};

// One card of a help topic's article: a heading, a paragraph, and optionally example
// queries and keyboard shortcuts. The title identifies the section within its topic.
struct HelpSection {
    QString title;
    QString text;
    QList<HelpExample> examples;
    QList<HelpShortcut> shortcuts;

    // What the help search looks in: the title, the text, each example's query and note and
    // each shortcut's keys and action, joined with single spaces.
    QString searchText() const;

    bool operator==(const HelpSection &) const = default;
};
