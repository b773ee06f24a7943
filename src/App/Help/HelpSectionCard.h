#pragma once

#include "App/Help/HelpCard.h"
#include "App/Help/HelpSection.h"

#include <QList>

#include <optional>

class QPushButton;

// One section of a help article: its heading, its paragraph, a row per example query with
// a button that copies the query, and a row per keyboard shortcut, divided from the next.
class HelpSectionCard final : public HelpCard {
    Q_OBJECT

public:
    explicit HelpSectionCard(const HelpSection &section, QWidget *parent = nullptr);

    // Every copy button whose query is the copied text reads "Copied", the others "Copy".
    void showCopied(const std::optional<QString> &copiedText);

signals:
    void copyRequested(const QString &text);

private:
    QWidget *exampleRow(const HelpExample &example);
    QWidget *shortcutRow(const HelpShortcut &shortcut);

    static QFont keysFont();

    QList<std::pair<QString, QPushButton *>> m_copyButtons;
    int m_keysWidth = 105;
};
