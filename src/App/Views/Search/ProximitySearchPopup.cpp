/*
 * Builds a popup form with two line edits, a distance spin box, a note and a search button, places
 * it below an anchor widget on that widget's screen, and turns its contents into a query through
 * ProximityQueryBuilder. Each text change re-checks canSearch to enable the button. The button and
 * Return both go through submit, which closes the form before emitting searchRequested. Because
 * every hide emits dismissed, a submit from the open form emits dismissed first. Palette changes
 * recolour the note and the button fill.
 */
#include "App/Views/Search/ProximitySearchPopup.h"

#include "App/VeltoraColors.h"
#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/Controls/ViewAccessibility.h"
#include "Query/ProximityQueryBuilder.h"
#include "Query/SearchQueryParser.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include "App/Views/Controls/FilledButton.h"
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int inset = 18;
constexpr int spacing = 12;

}

// Qt::Popup makes the form a top-level window that takes the mouse and closes on a press outside
// it.
ProximitySearchPopup::ProximitySearchPopup(QWidget *parent)
    : QWidget(parent, Qt::Popup)
    , m_title(new QLabel(QStringLiteral("Find nearby words or phrases"), this))
    , m_left(new QLineEdit(this))
    , m_right(new QLineEdit(this))
    , m_distance(new QSpinBox(this))
    , m_note(new QLabel(QStringLiteral("Either order. Use 0 for adjacent words."), this))
    , m_search(new SettingsPrimaryButton(QStringLiteral("Search nearby"), VeltoraColors::accent().resolved(palette()),
                                         this))
{
    setObjectName(QStringLiteral("proximitySearchForm"));
    setAccessibleName(m_title->text());
    // Only the width is fixed; popUp takes the height from the layout through adjustSize.
    setFixedWidth(formWidth);

    m_title->setObjectName(QStringLiteral("proximitySearchForm.title"));
    m_title->setFont(ControlFonts::systemFont(font(), 13, QFont::DemiBold));
    m_title->setWordWrap(true);
    ViewAccessibility::markHeading(m_title);

    m_left->setObjectName(QStringLiteral("proximitySearchForm.left"));
    m_left->setPlaceholderText(QStringLiteral("First word or phrase"));
    m_left->setAccessibleName(m_left->placeholderText());
    m_right->setObjectName(QStringLiteral("proximitySearchForm.right"));
    m_right->setPlaceholderText(QStringLiteral("Second word or phrase"));
    m_right->setAccessibleName(m_right->placeholderText());

    m_distance->setObjectName(QStringLiteral("proximitySearchForm.distance"));
    // The distance is bounded by the parser's maximumNearDistance, so the spin box cannot hold a
    // larger value.
    m_distance->setRange(0, int(SearchQueryParser::maximumNearDistance));
    m_distance->setSingleStep(1);
    m_distance->setValue(initialDistance);
    m_distance->setPrefix(QStringLiteral("Within "));
    m_distance->setSuffix(QStringLiteral(" words"));
    m_distance->setAccessibleName(QStringLiteral("Distance in words"));
    m_distance->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    m_distance->setFont(ControlFonts::systemFont(font(), 12));

    m_note->setObjectName(QStringLiteral("proximitySearchForm.note"));
    m_note->setFont(ControlFonts::systemFont(font(), 10));
    m_note->setWordWrap(true);

    m_search->setObjectName(QStringLiteral("proximitySearchForm.search"));
    m_search->setHint(QStringLiteral("Search for the two near each other (Return)"));

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(inset, inset, inset, inset);
    stack->setSpacing(spacing);
    stack->addWidget(m_title);
    stack->addWidget(m_left);
    stack->addWidget(m_right);
    // The spin box and the button keep their own widths at the leading edge, while the fields and
    // labels span the form.
    stack->addWidget(m_distance, 0, Qt::AlignLeft);
    stack->addWidget(m_note);
    stack->addWidget(m_search, 0, Qt::AlignLeft);

    connect(m_left, &QLineEdit::textChanged, this, &ProximitySearchPopup::showEnabled);
    connect(m_right, &QLineEdit::textChanged, this, &ProximitySearchPopup::showEnabled);
    connect(m_search, &QAbstractButton::clicked, this, &ProximitySearchPopup::submit);
    for (QLineEdit *field : {m_left, m_right}) {
        field->setTextMargins(4, 3, 4, 3);
        field->setFont(ControlFonts::systemFont(font(), 12));
    }
    // The first call sets the button's state, since textChanged does not fire for the fields'
    // initial empty text.
    showEnabled();
    // This sets the first colours; after that, changeEvent keeps them in step with the palette.
    showColors();
}

void ProximitySearchPopup::popUp(QWidget *anchor)
{
    m_anchor = anchor;
    // Clears the flag that an earlier press on the anchor may have left, so a later outside press
    // is handed on again.
    setAttribute(Qt::WA_NoMouseReplay, false);
    adjustSize();
    // The form opens 4 pixels below the anchor's bottom-left corner.
    QPoint origin = anchor->mapToGlobal(QPoint(0, anchor->height() + 4));
    if (const QScreen *screen = anchor->screen()) {
        const QRect room = screen->availableGeometry();
        // Keeps the right edge on screen, and max keeps the range valid when the form is wider
        // than the screen. Example: with room 0 to 1919, width 320 and x 1800, x becomes 1599.
        origin.setX(std::clamp(origin.x(), room.left(), std::max(room.left(), room.right() - width())));
        // If the form would run past the bottom, it opens 4 pixels above the anchor instead, but
        // never above the screen's top.
        if (origin.y() + height() > room.bottom())
            origin.setY(std::max(room.top(), anchor->mapToGlobal(QPoint(0, 0)).y() - height() - 4));
    }
    move(origin);
    show();
    m_left->setFocus(Qt::PopupFocusReason);
}

QString ProximitySearchPopup::left() const
{
    return m_left->text();
}

QString ProximitySearchPopup::right() const
{
    return m_right->text();
}

int ProximitySearchPopup::distance() const
{
    return m_distance->value();
}

QString ProximitySearchPopup::query() const
{
    // The query is built from the current text even when canSearch is false.
    return ProximityQueryBuilder::query(left(), right(), distance());
}

bool ProximitySearchPopup::canSearch() const
{
    return ProximityQueryBuilder::hasWords(left()) && ProximityQueryBuilder::hasWords(right());
}

void ProximitySearchPopup::submit()
{
    // Guards Return as well, which reaches submit even while the button is disabled.
    if (!canSearch())
        return;
    // A distance still being typed counts as typed.
    m_distance->interpretText();
    const QString built = query();
    // The query is read before close, and the typed text stays for the next opening.
    close();
    emit searchRequested(built);
}

void ProximitySearchPopup::showEnabled()
{
    m_search->setEnabled(canSearch());
}

void ProximitySearchPopup::keyPressEvent(QKeyEvent *event)
{
    // Return and keypad Enter both submit. Other keys, Escape among them, go to QWidget, which
    // closes a popup on Escape.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        submit();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ProximitySearchPopup::mousePressEvent(QMouseEvent *event)
{
    // The press that closes the form is handed on to what it hit, unless that is the button
    // that opened it: handed on, it would open the form again at once.
    if (!rect().contains(event->position().toPoint()) && m_anchor
        && m_anchor->rect().contains(m_anchor->mapFromGlobal(event->globalPosition().toPoint())))
        setAttribute(Qt::WA_NoMouseReplay);
    // QWidget's handler closes a popup on a press outside it.
    QWidget::mousePressEvent(event);
}

void ProximitySearchPopup::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Emitted on every hide: after a submit, Escape or an outside click.
    emit dismissed();
}

void ProximitySearchPopup::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), VeltoraColors::elevatedCardBackground.resolved(palette()));
    painter.setPen(VeltoraColors::strokeStrong.resolved(palette()));
    // Inset by half a pixel, so the one-pixel border falls on whole pixels inside the widget.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void ProximitySearchPopup::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The colours are resolved from the palette, so a palette change must resolve them again.
    if (event->type() == QEvent::PaletteChange)
        showColors();
}

void ProximitySearchPopup::showColors()
{
    QPalette note = m_note->palette();
    note.setColor(QPalette::WindowText, VeltoraColors::textSecondary.resolved(palette()));
    m_note->setPalette(note);
    m_search->setFill(VeltoraColors::accent().resolved(palette()));
}

SettingsPrimaryButton *ProximitySearchPopup::searchButton() const
{
    return m_search;
}
