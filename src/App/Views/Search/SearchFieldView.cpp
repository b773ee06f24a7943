/*
 * Builds the search row: a history menu button, the query line edit, a divider, the proximity
 * button and the mode button in one horizontal layout over a painted rounded background. User
 * edits flow out to the model as setQuery or scheduleSearch calls. The model's queryChanged and
 * modeChanged signals flow back into showQuery and showMode, which set the text, placeholder,
 * symbols and proximity button. Whether the proximity form is open lives in m_showsProximity,
 * which only setShowsProximity changes. Focus changes reach the window through an event filter
 * that emits only when the line edit's focus differs from m_reportedFocus.
 */
#include "App/Views/Search/SearchFieldView.h"

#include "App/Search/SearchViewModel.h"
#include "App/VeltoraColors.h"
#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/Controls/PlainSymbolButton.h"
#include "App/Views/Controls/SymbolIcon.h"
#include "App/Views/Search/ProximitySearchPopup.h"
#include "App/Views/Search/SearchHistoryMenu.h"
#include "App/Views/Search/SearchModeButton.h"
#include "App/Views/Search/SearchModeLabels.h"
#include "App/Views/Search/SearchModeMenu.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace {

// Corner radius of the row's painted outline in paintEvent.
constexpr qreal cornerRadius = 8;
// Side of the history symbol. It also fixes the button's width (16 + 6 = 22) and the height of its
// focus ring.
constexpr int historySymbolSide = 16;

// The history menu's button: its symbol alone, in the accent colour, with no bezel and no
// menu arrow.
class SymbolMenuButton final : public QToolButton {
public:
    // InstantPopup opens the attached menu on the first click, with no separate arrow area.
    // StrongFocus lets Tab reach the button, which then shows the ring drawn in paintEvent.
    explicit SymbolMenuButton(QWidget *parent)
        : QToolButton(parent)
    {
        setPopupMode(QToolButton::InstantPopup);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }

    // showMode calls this on every mode change; update() repaints with the new symbol.
    void setSymbol(const QString &symbol)
    {
        m_symbol = symbol;
        update();
    }
    const QString &symbol() const { return m_symbol; }

    // As tall as the row, so that its menu opens under the field rather than over it.
    QSize sizeHint() const override { return {historySymbolSide + 6, SearchFieldView::rowHeight}; }
    // Equal to sizeHint so the layout never squeezes the button below 22 by 40.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // Centres the symbol. With width 22 and height 40 the pixmap goes at (3, 12), and it is drawn
    // at 60% alpha while pressed.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor ink = VeltoraColors::accent().resolved(palette());
        if (isDown())
            ink.setAlphaF(0.6);
        const QSize side(historySymbolSide, historySymbolSide);
        painter.drawPixmap(QPoint((width() - side.width()) / 2, (height() - side.height()) / 2),
                           SymbolIcon::pixmap(m_symbol, side, ink, devicePixelRatioF()));
        if (hasFocus()) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
            // Ring top for a 40-pixel row: (40 - 16) / 2 - 3 = 9. With height 16 + 6 = 22 it spans
            // 9 to 31, three pixels around the symbol.
            const qreal top = (height() - historySymbolSide) / 2.0 - 3;
            painter.drawRoundedRect(QRectF(1, top, width() - 2, historySymbolSide + 6), 5, 5);
        }
    }

private:
    // Symbol name passed to SymbolIcon::pixmap. It is set by showMode before the row first shows.
    QString m_symbol;
};

// The thin upright line between the query and the buttons.
class VerticalDivider final : public QWidget {
public:
    explicit VerticalDivider(QWidget *parent)
        : QWidget(parent)
    {
        // One pixel wide and 22 tall; the row layout centres it vertically in the 40-pixel row.
        setFixedSize(1, 22);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), VeltoraColors::strokeStrong.resolved(palette()));
    }
};

}

// Initialisation follows the header's declaration order, so each button exists before the menu
// parented to it. search may be null, and every use below goes through the guarded m_search.
SearchFieldView::SearchFieldView(SearchViewModel *search, QWidget *parent)
    : QWidget(parent)
    , m_search(search)
    , m_historyButton(new SymbolMenuButton(this))
    , m_historyMenu(new SearchHistoryMenu(search, m_historyButton))
    , m_query(new QLineEdit(this))
    , m_divider(new VerticalDivider(this))
    , m_proximityButton(new PlainSymbolButton(QStringLiteral("Proximity search"), QStringLiteral("text.magnifyingglass"),
                                              14, VeltoraColors::textSecondary, this))
    , m_proximityForm(new ProximitySearchPopup(this))
    , m_modeButton(new SearchModeButton(this))
    , m_modeMenu(new SearchModeMenu(m_modeButton))
{
    setObjectName(QStringLiteral("searchField"));
    setFixedHeight(rowHeight);

    m_historyButton->setObjectName(QStringLiteral("searchHistoryMenu"));
    m_historyButton->setAccessibleName(QStringLiteral("Saved and recent searches"));
    m_historyButton->setToolTip(m_historyButton->accessibleName());
    // Each click opens the menu, which rebuilds its items on aboutToShow.
    m_historyButton->setMenu(m_historyMenu);

    m_query->setObjectName(QStringLiteral("searchField.query"));
    m_query->setAccessibleName(QStringLiteral("Search"));
    m_query->setFrame(false);
    m_query->setFont(ControlFonts::systemFont(font(), 17));
    m_query->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Frameless and transparent, so the row's own painted background and outline show through the
    // edit.
    m_query->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    // Lets eventFilter see the edit's FocusIn and FocusOut.
    m_query->installEventFilter(this);
    // The field is the row's focus: focusing the row types into it.
    setFocusProxy(m_query);
    // textEdited fires only for typing, not for setText in showQuery, so a query pushed back from
    // the model is not sent to it again.
    connect(m_query, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_search)
            m_search->setQuery(text);
    });
    connect(m_query, &QLineEdit::returnPressed, this, [this] {
        if (m_search)
            m_search->scheduleSearch(QStringLiteral("search-submitted"));
    });

    m_proximityButton->setObjectName(QStringLiteral("proximitySearchButton"));
    m_proximityButton->setToolTip(QStringLiteral("Find words or phrases near each other"));
    m_proximityButton->setHint(m_proximityButton->toolTip());
    connect(m_proximityButton, &QAbstractButton::clicked, this, [this] { setShowsProximity(!m_showsProximity); });
    // Keeps m_showsProximity false when the form closes by itself.
    connect(m_proximityForm, &ProximitySearchPopup::dismissed, this, [this] { setShowsProximity(false); });
    connect(m_proximityForm, &ProximitySearchPopup::searchRequested, this, &SearchFieldView::searchNearby);

    m_modeButton->setMenu(m_modeMenu);
    // The button's label is not set here; it follows through modeChanged and showMode. With no
    // model the choice has no effect.
    connect(m_modeMenu, &SearchModeMenu::modeChosen, this, [this](SearchMode mode) {
        if (m_search)
            m_search->setMode(mode);
    });

    // The query takes all leftover width (stretch 1); the other widgets keep their size hints
    // inside 10-pixel side margins.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(10);
    row->addWidget(m_historyButton);
    row->addWidget(m_query, 1, Qt::AlignVCenter);
    row->addWidget(m_divider, 0, Qt::AlignVCenter);
    row->addWidget(m_proximityButton, 0, Qt::AlignVCenter);
    row->addWidget(m_modeButton, 0, Qt::AlignVCenter);

    if (search) {
        connect(search, &SearchViewModel::queryChanged, this, &SearchFieldView::showQuery);
        connect(search, &SearchViewModel::modeChanged, this, &SearchFieldView::showMode);
    }
    // Initial sync: text, then placeholder, symbols and proximity button, then colours.
    showQuery();
    showMode();
    showColors();
}

bool SearchFieldView::searchFieldFocused() const
{
    return m_query->hasFocus();
}

// Returns early when the focus already matches, so an inactive window is not activated for
// nothing.
void SearchFieldView::setSearchFieldFocused(bool focused)
{
    if (focused == searchFieldFocused())
        return;
    if (focused) {
        // Activates an inactive window first, so the focused field actually receives the keyboard.
        if (QWidget *top = window(); top && !top->isActiveWindow())
            top->activateWindow();
        m_query->setFocus(Qt::OtherFocusReason);
    } else {
        m_query->clearFocus();
    }
}

// Requests are clamped before comparing. A request to open in AI mode, or while the row is hidden,
// becomes false and changes nothing if the form is already closed.
void SearchFieldView::setShowsProximity(bool shows)
{
    // The form belongs to Boolean searches: in AI mode neither it nor its button exists. It
    // hangs under its button, so it opens only while the field is on screen.
    shows = shows && isVisible() && (!m_search || m_search->mode() == SearchMode::boolean);
    if (shows == m_showsProximity)
        return;
    m_showsProximity = shows;
    // Closing checks visibility because after dismissed the form may already be hidden.
    if (shows)
        m_proximityForm->popUp(m_proximityButton);
    else if (m_proximityForm->isVisible())
        m_proximityForm->close();
    // Emitted only on a real change, thanks to the early return above.
    emit showsProximityChanged(shows);
}

// The new text reaches the edit through queryChanged and showQuery. Focus returns to the field
// after the form closes.
void SearchFieldView::searchNearby(const QString &query)
{
    if (m_search)
        m_search->setQuery(query);
    setShowsProximity(false);
    setSearchFieldFocused(true);
}

void SearchFieldView::showQuery()
{
    // With no model the field is emptied.
    const QString query = m_search ? m_search->query() : QString();
    // Only another text is taken over: setting the same one would move the cursor to the end
    // under the person's typing.
    if (m_query->text() != query)
        m_query->setText(query);
}

void SearchFieldView::showMode()
{
    // With no model the row shows Boolean mode.
    const SearchMode mode = m_search ? m_search->mode() : SearchMode::boolean;
    m_query->setPlaceholderText(SearchModeLabels::placeholder(mode));
    // The history button is constructed as SymbolMenuButton, so the cast reaches its setSymbol.
    static_cast<SymbolMenuButton *>(m_historyButton)->setSymbol(SearchModeLabels::symbol(mode));
    m_modeButton->setMode(mode);
    const bool boolean = mode == SearchMode::boolean;
    // Closes the form before its button is hidden, so it is never left hanging under a hidden
    // button.
    if (!boolean)
        setShowsProximity(false);
    m_proximityButton->setVisible(boolean);
}

bool SearchFieldView::eventFilter(QObject *watched, QEvent *event)
{
    // A menu or popup opening over the field takes no focus from it: only real moves count.
    if (watched == m_query && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        && searchFieldFocused() != m_reportedFocus) {
        m_reportedFocus = searchFieldFocused();
        emit searchFieldFocusedChanged(m_reportedFocus);
    }
    // Always passes the event on, so the line edit still handles it.
    return QWidget::eventFilter(watched, event);
}

void SearchFieldView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset centres the 1-pixel stroke on whole pixels inside the widget; a
    // 40-pixel row is outlined from 0.5 to 39.5.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter.fillPath(shape, VeltoraColors::searchFieldBackground.resolved(palette()));
    painter.setPen(QPen(VeltoraColors::strokeStrong.resolved(palette()), 1));
    painter.drawPath(shape);
}

void SearchFieldView::changeEvent(QEvent *event)
{
    // The base handler runs first, so this->palette() already holds the new palette when colours
    // are resolved.
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        showColors();
}

// Colours are resolved against the row's palette and written into a copy of the edit's palette.
// Rerunning on PaletteChange makes the text follow light and dark palettes.
void SearchFieldView::showColors()
{
    QPalette palette = m_query->palette();
    palette.setColor(QPalette::Text, VeltoraColors::textPrimary.resolved(this->palette()));
    QColor placeholder = VeltoraColors::textSecondary.resolved(this->palette());
    palette.setColor(QPalette::PlaceholderText, placeholder);
    m_query->setPalette(palette);
}
