/*
 * Builds the header above the results in three stacked rows. The search row holds the search
 * field, an indexing chip and Clear. The filter row holds the name filter, date and type menus,
 * the grouping toggle, a clear-filters link, the refining capsule and the match summary. A third
 * line holds the parse-error message. Query, refining, grouping, parse error and results are read
 * from the search model on its signals. Name, date, type and the displayed counts are pushed in
 * through setNarrowing and setDisplayedCounts. User choices leave as signals and come back through
 * setNarrowing; only the grouping toggle writes to the model directly. The build methods must run
 * before any show method, because the show methods use every widget.
 */
#include "App/Views/Results/ResultsHeaderView.h"

#include "App/Search/SearchViewModel.h"
#include "App/VeltoraColors.h"
#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/Controls/SymbolIcon.h"
#include "App/Views/Search/SearchFieldView.h"

#include <QActionGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// This radius is shared by the field fill, the menu buttons and their focus ring, so all of them
// keep the same corners.
constexpr qreal fieldRadius = 5;

// This scales the colour's existing alpha rather than replacing it, so a colour at 0.5 alpha faded
// by 0.6 ends at 0.3.
QColor faded(QColor color, qreal opacity)
{
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

// All three text roles are set so labels, push buttons and line edits each pick up the colour from
// whichever role they use.
void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

// The rounded field look shared by the name filter and the two menus.
void paintField(QPainter &painter, const QRectF &rect, const QPalette &palette)
{
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset puts the 1-pixel stroke on pixel centres inside the widget, so the
    // border is neither clipped nor blurred.
    shape.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), fieldRadius, fieldRadius);
    painter.fillPath(shape, VeltoraColors::inputBackground.resolved(palette));
    painter.setPen(QPen(VeltoraColors::strokeSoft.resolved(palette), 1));
    painter.drawPath(shape);
}

// The name filter's frame.
class FieldFrame final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintField(painter, rect(), palette());
    }
};

// The menus' label: a title and a small chevron on the field look.
class TitledMenuButton : public QToolButton {
public:
    explicit TitledMenuButton(QWidget *parent)
        : QToolButton(parent)
    {
        // InstantPopup opens the menu on a press anywhere on the button, with no separate arrow
        // area, which matches the chevron drawn by hand.
        setPopupMode(QToolButton::InstantPopup);
        setFocusPolicy(Qt::StrongFocus);
        setFont(ControlFonts::systemFont(font(), 12));
    }

    // An active button draws its title in the primary text colour instead of the secondary one;
    // update() makes the change visible.
    void setActive(bool active)
    {
        m_active = active;
        update();
    }
    bool isActive() const { return m_active; }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // The width is 8 of padding, the text, a 4 gap, an 8 chevron and 8 of padding, so a
        // 40-pixel title gives 68 by the text height plus 8.
        return {8 + metrics.horizontalAdvance(text()) + 4 + chevronWidth + 8, metrics.height() + 8};
    }
    // The minimum equals the preferred size, so a layout cannot squeeze the title below its full
    // width.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintField(painter, rect(), palette());
        const QColor ink = m_active ? VeltoraColors::textPrimary.resolved(palette())
                                    : VeltoraColors::textSecondary.resolved(palette());
        painter.setPen(ink);
        painter.setFont(font());
        // The text rectangle leaves room for the right padding, gap and chevron; fittedText
        // shortens the title only if that width is smaller.
        const QRect text = rect().adjusted(8, 0, -(8 + 4 + chevronWidth), 0);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                         ControlFonts::fittedText(font(), this->text(), text.width()));
        // The chevron in the tertiary level of the text colour.
        const QPointF centre(width() - 8 - chevronWidth / 2.0, height() / 2.0 + 1);
        QPainterPath chevron;
        chevron.moveTo(centre + QPointF(-3.5, -2));
        chevron.lineTo(centre + QPointF(0, 1.5));
        chevron.lineTo(centre + QPointF(3.5, -2));
        painter.setPen(QPen(faded(VeltoraColors::textSecondary.resolved(palette()), 0.6), 1.6, Qt::SolidLine,
                            Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(chevron);
        // A focus ring is drawn here by hand, because this paint routine replaces the style's
        // drawing.
        if (hasFocus()) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), fieldRadius, fieldRadius);
        }
    }

private:
    static constexpr int chevronWidth = 8;
    bool m_active = false;
};

// A capsule with a symbol, a title and a detail: the indexing chip.
class ActivityChip final : public QWidget {
public:
    ActivityChip(const QString &title, const QString &detail, const QString &symbol, QWidget *parent)
        : QWidget(parent)
        , m_title(title)
        , m_detail(detail)
        , m_symbol(symbol)
    {
        setAccessibleName(title);
        setAccessibleDescription(detail);
        setToolTip(detail);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics title(titleFont());
        const QFontMetrics detail(detailFont());
        // The width is 10 of padding, a 12 icon, a 6 gap, the title, a 6 gap, the detail and 10 of
        // padding. The height is the taller of the title and the icon, plus 12.
        return {10 + 12 + 6 + title.horizontalAdvance(m_title) + 6 + detail.horizontalAdvance(m_detail) + 10,
                std::max(title.height(), 12) + 12};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath capsule;
        // Corner radii of half the height make both ends semicircles for any width.
        capsule.addRoundedRect(body, body.height() / 2, body.height() / 2);
        painter.fillPath(capsule, VeltoraColors::elevatedCardBackground.resolved(palette()));
        painter.setPen(QPen(VeltoraColors::strokeSoft.resolved(palette()), 1));
        painter.drawPath(capsule);
        const QColor ink = VeltoraColors::textHeading.resolved(palette());
        int x = 10;
        const QPixmap icon = SymbolIcon::pixmap(m_symbol, QSize(12, 12), ink, devicePixelRatioF());
        painter.drawPixmap(QPoint(x, (height() - 12) / 2), icon);
        x += 12 + 6;
        painter.setPen(ink);
        painter.setFont(titleFont());
        // The title always gets its full width; only the detail is fitted into what remains after
        // 10 pixels of right padding.
        const int titleWidth = QFontMetrics(titleFont()).horizontalAdvance(m_title);
        painter.drawText(QRect(x, 0, titleWidth, height()), Qt::AlignVCenter, m_title);
        x += titleWidth + 6;
        painter.setPen(faded(ink, 0.7));
        painter.setFont(detailFont());
        painter.drawText(QRect(x, 0, width() - x - 10, height()), Qt::AlignVCenter,
                         ControlFonts::fittedText(detailFont(), m_detail, width() - x - 10));
    }

private:
    QFont titleFont() const { return ControlFonts::systemFont(font(), 11, QFont::DemiBold); }
    QFont detailFont() const { return ControlFonts::systemFont(font(), 10); }

    QString m_title;
    QString m_detail;
    QString m_symbol;
};

// "Refining results…" on a faint accent capsule.
class RefiningIndicator final : public QWidget {
public:
    explicit RefiningIndicator(QWidget *parent)
        : QWidget(parent)
    {
        setToolTip(QStringLiteral("Re-ranking results by reading the full documents in the background."));
        setAccessibleName(text());
        setAccessibleDescription(toolTip());
    }

    static QString text() { return QStringLiteral("Refining results…"); }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(labelFont());
        // The width is 8 of padding, 11 for the ring, a 5 gap, the text and 8 of padding, matching
        // the offsets used in paintEvent.
        return {8 + 11 + 5 + metrics.horizontalAdvance(text()) + 8, metrics.height() + 6};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath capsule;
        capsule.addRoundedRect(body, body.height() / 2, body.height() / 2);
        painter.fillPath(capsule, faded(VeltoraColors::accent().resolved(palette()), 0.12));
        const QColor link = VeltoraColors::textLink().resolved(palette());
        // A still ring stands for the spinner: the capsule itself appears and goes with the work.
        painter.setPen(QPen(link, 1.5, Qt::SolidLine, Qt::RoundCap));
        // Qt angles are in sixteenths of a degree: the arc starts at 12 o'clock and sweeps 270
        // degrees clockwise, leaving a quarter open.
        painter.drawArc(QRectF(8.5, (height() - 8) / 2.0, 8, 8), 90 * 16, -270 * 16);
        painter.setFont(labelFont());
        // The text starts at x = 24, just after the ring, and reuses the link-coloured pen set for
        // the ring.
        painter.drawText(QRect(8 + 11 + 5, 0, width(), height()), Qt::AlignVCenter, text());
    }

private:
    QFont labelFont() const { return ControlFonts::systemFont(font(), 11, QFont::Medium); }
};

// The flat button has its border, padding and background replaced by a stylesheet so it reads as a
// text link; the caller picks the point size.
QAbstractButton *plainTextButton(const QString &text, qreal pointSize, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setFont(ControlFonts::systemFont(button->font(), pointSize, QFont::Medium));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 2px 4px; background: transparent; }"));
    return button;
}

}

class NarrowingMenuButton final : public TitledMenuButton {
public:
    using TitledMenuButton::TitledMenuButton;
};

// ---- Pure rules --------------------------------------------------------------------------

ResultsHeaderView::Summary ResultsHeaderView::summary(qint64 loaded, qint64 ungrouped, qint64 displayed, qint64 total)
{
    // The headline counts the ungrouped rows when narrowing left fewer than were loaded, and
    // otherwise the model's total. Loaded 50, ungrouped 12 and total 400 give "12 matches". Loaded
    // 50, ungrouped 50 and total 400 give "400 matches" with the detail "Showing 50".
    const qint64 count = ungrouped < loaded ? ungrouped : total;
    Summary summary;
    // Only exactly one match uses the singular, so zero reads "0 matches".
    summary.headline = count == 1 ? QStringLiteral("1 match") : QString::number(count) + QStringLiteral(" matches");
    // The grouping detail wins over "Showing": ungrouped 50 and displayed 30 give "50 loaded · 30
    // groups". When none of the cases apply, there is no detail.
    if (displayed < ungrouped) {
        summary.detail = QString::number(ungrouped) + QStringLiteral(" loaded \u00B7 ") + QString::number(displayed)
                         + (displayed == 1 ? QStringLiteral(" group") : QStringLiteral(" groups"));
    } else if (ungrouped >= loaded && ungrouped < total) {
        summary.detail = QStringLiteral("Showing ") + QString::number(ungrouped);
    }
    return summary;
}

QString ResultsHeaderView::typeFilterTitle(const QSet<QString> &types)
{
    // Sorting makes the title independent of the set's order: {"PDF","DOCX","TXT"} gives "DOCX
    // +2", and two types give "DOCX, PDF".
    QStringList sorted(types.cbegin(), types.cend());
    std::sort(sorted.begin(), sorted.end());
    if (sorted.isEmpty())
        return QStringLiteral("Any Type");
    if (sorted.size() == 1)
        return sorted.first();
    if (sorted.size() == 2)
        return sorted.join(QStringLiteral(", "));
    return sorted.first() + QStringLiteral(" +") + QString::number(sorted.size() - 1);
}

QSet<QString> ResultsHeaderView::toggledTypeFilter(QSet<QString> types, const QString &type)
{
    // The type is trimmed and uppercased, so " pdf" toggles "PDF"; a failed remove means the type
    // was absent, and it is then inserted. The set is taken by value, so the caller's set is
    // unchanged.
    const QString canonical = type.trimmed().toUpper();
    if (!types.remove(canonical))
        types.insert(canonical);
    return types;
}

// ---- The view ----------------------------------------------------------------------------

ResultsHeaderView::ResultsHeaderView(SearchViewModel *search, QWidget *parent)
    : QWidget(parent)
    , m_search(search)
{
    setObjectName(QStringLiteral("resultsSearchBar"));
    auto *rows = new QVBoxLayout(this);
    // The 1-pixel bottom margin keeps child widgets off the separator line that paintEvent draws.
    rows->setContentsMargins(0, 0, 0, 1);
    rows->setSpacing(0);
    rows->addWidget(buildSearchBar());
    rows->addWidget(buildFilterRow());
    rows->addWidget(buildIssueLine());

    // Without a model no signals are connected; the show methods still run, using their empty
    // defaults.
    if (search) {
        for (auto signal : {&SearchViewModel::queryChanged, &SearchViewModel::parseErrorChanged,
                            &SearchViewModel::isRefiningChanged, &SearchViewModel::groupIdenticalCopiesChanged})
            connect(search, signal, this, &ResultsHeaderView::showSearch);
        for (auto signal : {&SearchViewModel::resultsChanged, &SearchViewModel::totalResultCountChanged})
            connect(search, signal, this, &ResultsHeaderView::showSummary);
    }
    // All four show methods run once, so the header starts filled before any signal or setter
    // arrives.
    showSearch();
    showNarrowing();
    showSummary();
    showColors();
}

QWidget *ResultsHeaderView::buildSearchBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("resultsSearchBar.searchRow"));
    m_searchField = new SearchFieldView(m_search, bar);
    m_searchField->setMinimumWidth(360);
    m_searchField->setMaximumWidth(640);

    m_chip = new ActivityChip(QStringLiteral("Indexing"), QStringLiteral("Background scan in progress"),
                              QStringLiteral("internaldrive"), bar);
    m_chip->setObjectName(QStringLiteral("activitySummaryChip"));
    // The chip stays hidden until setIndexing(true).
    m_chip->hide();

    m_clear = plainTextButton(QStringLiteral("Clear"), 12, bar);
    m_clear->setObjectName(QStringLiteral("clearSearchButton"));
    m_clear->setAccessibleName(QStringLiteral("Clear"));
    // The button keeps its place while hidden, so the bar never shifts as it comes and goes.
    QSizePolicy keep = m_clear->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_clear->setSizePolicy(keep);
    // Clear only emits searchCleared, and this view resets nothing itself.
    connect(m_clear, &QAbstractButton::clicked, this, &ResultsHeaderView::searchCleared);

    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    row->addWidget(m_searchField, 1);
    row->addStretch();
    row->addWidget(m_chip);
    row->addStretch();
    row->addWidget(m_clear);
    return bar;
}

QWidget *ResultsHeaderView::buildFilterRow()
{
    auto *filterRow = new QWidget(this);
    filterRow->setObjectName(QStringLiteral("resultsFilterRow"));

    auto *nameFrame = new FieldFrame(filterRow);
    nameFrame->setObjectName(QStringLiteral("nameFilterField"));
    auto *funnel = new QLabel(nameFrame);
    funnel->setObjectName(QStringLiteral("nameFilterField.icon"));
    funnel->setFixedSize(12, 12);
    m_nameField = new QLineEdit(nameFrame);
    m_nameField->setObjectName(QStringLiteral("nameFilterField.text"));
    m_nameField->setPlaceholderText(QStringLiteral("Filter by name"));
    m_nameField->setAccessibleName(QStringLiteral("Filter by name"));
    m_nameField->setFrame(false);
    m_nameField->setMaximumWidth(200);
    m_nameField->setFont(ControlFonts::systemFont(font(), 12));
    // The macOS focus rectangle is turned off because the surrounding frame draws the field's
    // look.
    m_nameField->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_nameField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    // textEdited fires only for user edits and not for setText in showNarrowing, so pushing state
    // back does not echo as a new edit.
    connect(m_nameField, &QLineEdit::textEdited, this, &ResultsHeaderView::nameFilterEdited);
    m_nameClear = new QToolButton(nameFrame);
    m_nameClear->setObjectName(QStringLiteral("nameFilterField.clear"));
    m_nameClear->setAutoRaise(true);
    m_nameClear->setAccessibleName(QStringLiteral("Clear name filter"));
    m_nameClear->setToolTip(QStringLiteral("Clear name filter"));
    m_nameClear->setIconSize(QSize(10, 10));
    m_nameClear->setFocusPolicy(Qt::StrongFocus);
    // The clear button emits an empty name rather than emptying the field; the field follows once
    // that value comes back through setNarrowing.
    connect(m_nameClear, &QToolButton::clicked, this, [this] { emit nameFilterEdited(QString()); });
    nameFrame->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto *name = new QHBoxLayout(nameFrame);
    name->setContentsMargins(8, 4, 8, 4);
    name->setSpacing(6);
    name->addWidget(funnel);
    name->addWidget(m_nameField);
    name->addWidget(m_nameClear);

    m_dateButton = new NarrowingMenuButton(filterRow);
    m_dateButton->setObjectName(QStringLiteral("inlineDateFilterMenu"));
    auto *dateMenu = new QMenu(m_dateButton);
    dateMenu->setObjectName(QStringLiteral("inlineDateFilterMenu.menu"));
    dateMenu->setTitle(QStringLiteral("Date"));
    // The exclusive group keeps one date checked. Each action stores its enum as an int and
    // converts it back when triggered.
    m_dateGroup = new QActionGroup(dateMenu);
    m_dateGroup->setExclusive(true);
    for (ResultDateFilter filter : ResultDateFilters::allCases()) {
        QAction *action = dateMenu->addAction(ResultDateFilters::title(filter));
        action->setObjectName(ResultDateFilters::value(filter));
        action->setCheckable(true);
        action->setData(int(filter));
        m_dateGroup->addAction(action);
    }
    connect(m_dateGroup, &QActionGroup::triggered, this,
            [this](QAction *action) { emit dateFilterChosen(ResultDateFilter(action->data().toInt())); });
    m_dateButton->setMenu(dateMenu);

    m_typeButton = new NarrowingMenuButton(filterRow);
    m_typeButton->setObjectName(QStringLiteral("inlineTypeFilterMenu"));
    auto *typeMenu = new QMenu(m_typeButton);
    typeMenu->setObjectName(QStringLiteral("inlineTypeFilterMenu.menu"));
    // The type menu is rebuilt on each aboutToShow, so it lists the types the model offers at that
    // moment.
    connect(typeMenu, &QMenu::aboutToShow, this, &ResultsHeaderView::fillTypeMenu);
    m_typeButton->setMenu(typeMenu);

    m_groupToggle = new QToolButton(filterRow);
    m_groupToggle->setObjectName(QStringLiteral("groupIdenticalCopiesToggle"));
    m_groupToggle->setCheckable(true);
    m_groupToggle->setAutoRaise(true);
    m_groupToggle->setFocusPolicy(Qt::StrongFocus);
    m_groupToggle->setAccessibleName(QStringLiteral("Group identical copies"));
    m_groupToggle->setToolTip(QStringLiteral("Group verified identical files. Each copy remains available in Locations."));
    m_groupToggle->setIconSize(QSize(14, 14));
    // This is the one control that writes to the model directly; showSearch later sets the toggle
    // back from the model.
    connect(m_groupToggle, &QToolButton::toggled, this, [this](bool on) {
        if (m_search)
            m_search->setGroupIdenticalCopies(on);
    });

    m_filterClear = plainTextButton(QStringLiteral("Clear"), 11, filterRow);
    m_filterClear->setObjectName(QStringLiteral("clearNarrowingLink"));
    m_filterClear->setAccessibleName(QStringLiteral("Clear filters"));
    // The three resets go out as separate signals, so a receiver sees them one at a time.
    connect(m_filterClear, &QAbstractButton::clicked, this, [this] {
        emit nameFilterEdited(QString());
        emit dateFilterChosen(ResultDateFilter::anyTime);
        emit typeFilterChosen({});
    });

    m_refining = new RefiningIndicator(filterRow);
    m_refining->setObjectName(QStringLiteral("refiningIndicator"));

    auto *summary = new QWidget(filterRow);
    summary->setObjectName(QStringLiteral("resultsSummaryLabel"));
    m_headline = new QLabel(summary);
    m_headline->setObjectName(QStringLiteral("resultsSummaryLabel.headline"));
    m_headline->setFont(ControlFonts::systemFont(font(), 11, QFont::DemiBold));
    m_headline->setAlignment(Qt::AlignRight);
    m_detail = new QLabel(summary);
    m_detail->setObjectName(QStringLiteral("resultsSummaryLabel.detail"));
    m_detail->setFont(ControlFonts::systemFont(font(), 10));
    m_detail->setAlignment(Qt::AlignRight);
    auto *lines = new QVBoxLayout(summary);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(1);
    lines->addWidget(m_headline);
    lines->addWidget(m_detail);

    auto *row = new QHBoxLayout(filterRow);
    row->setContentsMargins(12, 0, 12, 6);
    row->setSpacing(8);
    row->addWidget(nameFrame);
    row->addWidget(m_dateButton);
    row->addWidget(m_typeButton);
    row->addWidget(m_groupToggle);
    row->addWidget(m_filterClear);
    row->addStretch();
    row->addWidget(m_refining);
    row->addWidget(summary);
    return filterRow;
}

QWidget *ResultsHeaderView::buildIssueLine()
{
    m_issueLine = new QWidget(this);
    m_issueLine->setObjectName(QStringLiteral("searchIssueLine"));
    auto *icon = new QLabel(m_issueLine);
    icon->setObjectName(QStringLiteral("searchIssueLine.icon"));
    icon->setFixedSize(12, 12);
    m_issueText = new QLabel(m_issueLine);
    m_issueText->setObjectName(QStringLiteral("searchIssueLine.text"));
    // Plain-text format shows an error containing markup literally.
    m_issueText->setTextFormat(Qt::PlainText);
    m_issueText->setWordWrap(true);
    m_issueText->setFont(ControlFonts::systemFont(font(), 10));
    auto *edit = new QPushButton(QStringLiteral("Edit search"), m_issueLine);
    edit->setObjectName(QStringLiteral("searchIssueLine.edit"));
    connect(edit, &QPushButton::clicked, this, &ResultsHeaderView::searchFieldFocusRequested);
    // Edit emits the focus request and also focuses the field directly.
    connect(edit, &QPushButton::clicked, this, [this] { m_searchField->setSearchFieldFocused(true); });
    auto *row = new QHBoxLayout(m_issueLine);
    row->setContentsMargins(12, 0, 12, 8);
    row->setSpacing(8);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(m_issueText, 1, Qt::AlignTop);
    row->addWidget(edit, 0, Qt::AlignTop);
    return m_issueLine;
}

QMenu *ResultsHeaderView::dateMenu() const
{
    return m_dateButton->menu();
}

QMenu *ResultsHeaderView::typeMenu() const
{
    return m_typeButton->menu();
}

void ResultsHeaderView::fillTypeMenu()
{
    QMenu *menu = m_typeButton->menu();
    // The old actions are cleared first so repeated fills from aboutToShow and showNarrowing do
    // not pile up.
    menu->clear();
    QAction *any = menu->addAction(QStringLiteral("Any Type"));
    any->setObjectName(QStringLiteral("anyType"));
    connect(any, &QAction::triggered, this, [this] { emit typeFilterChosen({}); });
    menu->addSeparator();
    const QStringList types = m_search ? m_search->availableFileTypes() : QStringList();
    for (const QString &type : types) {
        QAction *action = menu->addAction(type);
        action->setObjectName(QStringLiteral("type.") + type);
        action->setCheckable(true);
        // Check marks come from the last types pushed in. Triggering a type emits that set with
        // the type toggled, so "PDF" chosen with {"DOCX"} sends {"DOCX","PDF"}.
        action->setChecked(m_types.contains(type));
        connect(action, &QAction::triggered, this,
                [this, type] { emit typeFilterChosen(toggledTypeFilter(m_types, type)); });
    }
}

void ResultsHeaderView::setIndexing(bool indexing)
{
    // The chip's visibility is the only thing this changes.
    m_chip->setVisible(indexing);
}

void ResultsHeaderView::setNarrowing(const QString &name, ResultDateFilter date, const QSet<QString> &types)
{
    m_name = name;
    m_date = date;
    m_types = types;
    showNarrowing();
    // showSearch runs too, because the search-row Clear also depends on whether narrowing is
    // active.
    showSearch();
}

void ResultsHeaderView::setDisplayedCounts(qint64 displayed, qint64 ungrouped)
{
    m_displayed = displayed;
    m_ungrouped = ungrouped;
    showSummary();
}

bool ResultsHeaderView::narrowingActive() const
{
    // The types are sorted into a list, giving ResultNarrowingFilters a stable order; isActive
    // then decides.
    QStringList types(m_types.cbegin(), m_types.cend());
    types.sort();
    return ResultNarrowingFilters {m_name, m_date, types}.isActive();
}

void ResultsHeaderView::showSearch()
{
    const QString query = m_search ? m_search->query() : QString();
    // The search-row Clear shows for a non-empty query or for any active narrowing.
    m_clear->setVisible(!query.isEmpty() || narrowingActive());
    const bool refining = m_search && m_search->isRefining();
    m_refining->setVisible(refining);
    {
        // The blocker stops setChecked from emitting toggled, which would write the model's own
        // value back to it.
        const QSignalBlocker blocker(m_groupToggle);
        m_groupToggle->setChecked(m_search && m_search->groupIdenticalCopies());
    }
    const std::optional<QString> error = m_search ? m_search->parseError() : std::nullopt;
    const bool issue = error && !error->isEmpty();
    // The text is updated only when there is an error; otherwise the old text stays in place
    // behind the hidden line.
    if (issue) {
        m_issueText->setText(*error);
        m_issueText->setAccessibleName(QStringLiteral("Search issue: ") + *error);
    }
    m_issueLine->setVisible(issue);
}

void ResultsHeaderView::showNarrowing()
{
    // The comparison skips setText when nothing differs, so a user's own typing coming back does
    // not reset the field.
    if (m_nameField->text() != m_name)
        m_nameField->setText(m_name);
    m_nameClear->setVisible(!m_name.isEmpty());
    m_dateButton->setText(ResultDateFilters::title(m_date));
    m_dateButton->setActive(m_date != ResultDateFilter::anyTime);
    m_dateButton->setAccessibleName(QStringLiteral("Date: ") + m_dateButton->text());
    for (QAction *action : m_dateGroup->actions())
        action->setChecked(ResultDateFilter(action->data().toInt()) == m_date);
    m_typeButton->setText(typeFilterTitle(m_types));
    m_typeButton->setActive(!m_types.isEmpty());
    m_typeButton->setAccessibleName(QStringLiteral("Type: ") + m_typeButton->text());
    // Both buttons' size hints depend on their titles, so the layout is told to query them again.
    m_dateButton->updateGeometry();
    m_typeButton->updateGeometry();
    m_filterClear->setVisible(narrowingActive());
    // The type menu is refilled so its check marks match the new types even before it is next
    // opened.
    fillTypeMenu();
}

void ResultsHeaderView::showSummary()
{
    // Loaded and total come from the model; the ungrouped and displayed counts stay 0 until
    // setDisplayedCounts is called.
    const qint64 loaded = m_search ? m_search->results().size() : 0;
    const qint64 total = m_search ? m_search->totalResultCount() : 0;
    const Summary counts = summary(loaded, m_ungrouped, m_displayed, total);
    m_headline->setText(counts.headline);
    m_detail->setText(counts.detail.value_or(QString()));
    // The detail label is hidden whenever summary gives no detail.
    m_detail->setVisible(counts.detail.has_value());
}

void ResultsHeaderView::showColors()
{
    const QPalette &palette = this->palette();
    const QColor secondary = VeltoraColors::textSecondary.resolved(palette);
    setTextColor(m_headline, secondary);
    setTextColor(m_detail, secondary);
    setTextColor(m_clear, secondary);
    setTextColor(m_filterClear, VeltoraColors::textLink().resolved(palette));
    setTextColor(m_issueText, secondary);
    // The name filter's clear icon uses secondary text faded to 60%.
    const QColor tertiary = faded(secondary, 0.6);
    m_nameClear->setIcon(SymbolIcon::pixmap(QStringLiteral("xmark.circle.fill"), QSize(10, 10), tertiary,
                                            devicePixelRatioF()));
    // The two icon labels are found by object name, because no members keep them.
    if (auto *funnel = findChild<QLabel *>(QStringLiteral("nameFilterField.icon")))
        funnel->setPixmap(SymbolIcon::pixmap(QStringLiteral("line.3.horizontal.decrease"), QSize(12, 12), secondary,
                                             devicePixelRatioF()));
    if (auto *icon = findChild<QLabel *>(QStringLiteral("searchIssueLine.icon")))
        icon->setPixmap(SymbolIcon::pixmap(QStringLiteral("exclamationmark.circle"), QSize(12, 12), secondary,
                                           devicePixelRatioF()));
    m_groupToggle->setIcon(SymbolIcon::pixmap(QStringLiteral("square.stack.3d.up"), QSize(14, 14),
                                              VeltoraColors::textPrimary.resolved(palette), devicePixelRatioF()));
}

void ResultsHeaderView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The background is the control colour at 85% opacity, with a 1-pixel stroke across the bottom
    // row.
    painter.fillRect(rect(), faded(VeltoraColors::controlBackground.resolved(palette()), 0.85));
    painter.fillRect(QRect(0, height() - 1, width(), 1), VeltoraColors::strokeSoft.resolved(palette()));
}

void ResultsHeaderView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Colours live in copied palettes and pre-rendered pixmaps, so they must be rebuilt by hand
    // when the palette changes.
    if (event->type() == QEvent::PaletteChange)
        showColors();
}
