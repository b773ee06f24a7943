/*
 * Builds a section card from top to bottom: a title marked as a heading, a selectable paragraph,
 * one example row per example and, only when there are shortcuts, a column of shortcut rows. Each
 * copy button emits copyRequested with its query, and showCopied relabels the buttons from the
 * copied text it is given, finding them through the query recorded in m_copyButtons. The keys
 * column width is settled before any shortcut row is built, because each row fixes its keys label
 * to that width.
 */
#include "App/Help/HelpSectionCard.h"

#include "App/Help/HelpDivider.h"

#include "App/Views/AdaptiveTextColor.h"
#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/Controls/ViewAccessibility.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Plain text, wrapped, and selectable by mouse and keyboard, so a reader can copy part of a
// paragraph or query.
QLabel *selectableText(const QString &text, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

}

HelpSectionCard::HelpSectionCard(const HelpSection &section, QWidget *parent)
    : HelpCard(VeltoraColors::elevatedCardBackground, 10, VeltoraColors::strokeSoft, parent)
{
    setObjectName(QStringLiteral("help.section"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);

    auto *title = new QLabel(section.title, this);
    title->setObjectName(QStringLiteral("help.section.title"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setFont(ControlFonts::systemFont(font(), 14, QFont::DemiBold));
    ViewAccessibility::markHeading(title);
    column->addWidget(title);

    auto *text = selectableText(section.text, ControlFonts::systemFont(font(), 13), this);
    text->setObjectName(QStringLiteral("help.section.text"));
    AdaptiveTextColor::attach(text, VeltoraColors::textSecondary);
    column->addWidget(text);

    for (const HelpExample &example : section.examples)
        column->addWidget(exampleRow(example));

    if (!section.shortcuts.isEmpty()) {
        auto *rows = new QVBoxLayout;
        rows->setSpacing(0);
        // The last row is the one with the last row's keys: a divider follows every other.
        const QString lastKeys = section.shortcuts.last().keys;
        // The keys column is 105 wide, wider when a binding's keys need more (the spelled-out
        // modifiers of this desktop are longer than symbols).
        const QFontMetrics keysMetrics(keysFont());
        // The widest keys text plus 4 wins; keys 120 wide give 124, while narrower ones keep 105.
        // This loop must finish before shortcutRow reads m_keysWidth.
        for (const HelpShortcut &shortcut : section.shortcuts)
            m_keysWidth = std::max(m_keysWidth, keysMetrics.horizontalAdvance(shortcut.keys) + 4);
        for (const HelpShortcut &shortcut : section.shortcuts) {
            rows->addWidget(shortcutRow(shortcut));
            if (shortcut.keys != lastKeys) {
                auto *divider = new HelpDivider(Qt::Horizontal, this);
                divider->setObjectName(QStringLiteral("help.shortcut.divider"));
                rows->addWidget(divider);
            }
        }
        column->addLayout(rows);
    }
}

QWidget *HelpSectionCard::exampleRow(const HelpExample &example)
{
    // A nested card with the subtle background, radius 7 and no stroke.
    auto *row = new HelpCard(VeltoraColors::subtleBackground, 7, std::nullopt, this);
    row->setObjectName(QStringLiteral("help.example"));
    auto *lines = new QVBoxLayout(row);
    lines->setContentsMargins(10, 10, 10, 10);
    lines->setSpacing(5);

    auto *first = new QHBoxLayout;
    first->setSpacing(10);
    // Queries use the monospaced font at medium weight, like the keys column.
    QFont queryFont = ControlFonts::monospacedSystemFont(12);
    queryFont.setWeight(QFont::Medium);
    auto *query = selectableText(example.query, queryFont, row);
    query->setObjectName(QStringLiteral("help.example.query"));
    first->addWidget(query, 1, Qt::AlignTop);

    auto *copy = new QPushButton(tr("Copy"), row);
    copy->setObjectName(QStringLiteral("help.example.copy"));
    copy->setAccessibleName(tr("Copy example: ") + example.query);
    copy->setFont(ControlFonts::systemFont(font(), 11));
    // The query is captured by value, so the signal carries its own copy of the text.
    connect(copy, &QPushButton::clicked, this, [this, text = example.query] { emit copyRequested(text); });
    first->addWidget(copy, 0, Qt::AlignTop);
    // Recorded with its query so showCopied can find this button later.
    m_copyButtons.append({example.query, copy});
    lines->addLayout(first);

    auto *note = new QLabel(example.note, row);
    note->setObjectName(QStringLiteral("help.example.note"));
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    note->setFont(ControlFonts::systemFont(font(), 12));
    AdaptiveTextColor::attach(note, VeltoraColors::textSecondary);
    lines->addWidget(note);
    return row;
}

QWidget *HelpSectionCard::shortcutRow(const HelpShortcut &shortcut)
{
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("help.shortcut"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 3, 0, 3);
    layout->setSpacing(12);

    auto *keys = new QLabel(shortcut.keys, row);
    keys->setObjectName(QStringLiteral("help.shortcut.keys"));
    keys->setTextFormat(Qt::PlainText);
    keys->setFont(keysFont());
    // Fixed to the shared width so keys and actions line up across every row of the card.
    keys->setFixedWidth(m_keysWidth);
    // Baseline alignment keeps the keys level with the first line of a wrapped action.
    layout->addWidget(keys, 0, Qt::AlignBaseline);

    auto *action = new QLabel(shortcut.action, row);
    action->setObjectName(QStringLiteral("help.shortcut.action"));
    action->setTextFormat(Qt::PlainText);
    action->setWordWrap(true);
    action->setFont(ControlFonts::systemFont(font(), 13));
    // The action takes the leftover width and wraps within it.
    layout->addWidget(action, 1, Qt::AlignBaseline);
    return row;
}

QFont HelpSectionCard::keysFont()
{
    // Both the measurement and the keys labels use this font; if either used another, the column
    // width would be misjudged.
    QFont font = ControlFonts::monospacedSystemFont(13);
    font.setWeight(QFont::Medium);
    return font;
}

void HelpSectionCard::showCopied(const std::optional<QString> &copiedText)
{
    // An empty optional matches no query, so every button reads "Copy"; several examples with the
    // copied query all read "Copied".
    for (const auto &[query, button] : m_copyButtons)
        button->setText(copiedText == query ? tr("Copied") : tr("Copy"));
}
