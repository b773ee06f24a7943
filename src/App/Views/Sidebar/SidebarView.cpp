/*
 * Builds the sidebar column once in the constructor: the badge, one row per filter, the location
 * cards and the action buttons, all in a scroll area above a painted gradient. Later changes reach
 * the column through one Throttle. The coordinator's root and pause signals and setFacetCounts
 * only call notify, and the throttled refresh then updates the row counts, the pause button's
 * label and the cards. Every change of filter goes through setSidebarFilter, which updates the row
 * checks and emits sidebarFilterChanged. Removing a location and adding dropped folders run as
 * detached coroutines holding QPointers, because the view or the coordinator may be gone by the
 * time an await resumes.
 */
#include "App/Views/Sidebar/SidebarView.h"

#include "App/Views/ActionConfirmation.h"
#include "App/Views/AdaptiveTextColor.h"
#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/Controls/FilledButton.h"
#include "App/Views/Controls/ViewAccessibility.h"
#include "App/Views/DetachedTask.h"
#include "App/Views/Logo/MaroviLogo.h"
#include "App/Views/Sidebar/IndexedLocationCard.h"
#include "App/Views/Sidebar/SidebarRow.h"
#include "App/VeltoraColors.h"
#include "Indexing/IndexCoordinator.h"
#include "Support/DebugConsole.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The action buttons' fills are fixed colours, not theme colours.
const QColor addFolderFill = QColor::fromRgbF(0.25f, 0.55f, 0.85f);
const QColor entireComputerFill = QColor::fromRgbF(0.18f, 0.36f, 0.60f);
const QColor pauseFill = QColor::fromRgbF(0.42f, 0.46f, 0.54f);

// The badge's card: the elevated background with a soft outline.
class BadgeCard final : public QWidget {
public:
    // The rounded outline uses this corner radius for both the fill and the stroke.
    static constexpr qreal cornerRadius = 11;

    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // Insetting by half a pixel keeps the 1-pixel pen, which is centred on the path, wholly
        // inside the widget instead of half clipped at its edges.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
        painter.fillPath(shape, VeltoraColors::elevatedCardBackground.resolved(palette()));
        painter.setPen(QPen(VeltoraColors::strokeSoft.resolved(palette()), 1));
        painter.drawPath(shape);
    }
};

// What the cards show of a location; a new scan time alone changes nothing on them.
bool sameCards(const QList<IndexRoot> &shown, const QList<IndexRoot> &roots)
{
    // The four-iterator std::equal returns false when the lengths differ, so adding or removing a
    // location always rebuilds the cards; only the id, the path and the mode are compared.
    return std::equal(shown.begin(), shown.end(), roots.begin(), roots.end(),
                      [](const IndexRoot &left, const IndexRoot &right) {
                          return left.id == right.id && left.path == right.path && left.mode == right.mode;
                      });
}

}

SidebarView::SidebarView(IndexCoordinator *coordinator, DebugConsole *console, bool sandboxed, QWidget *parent,
                         Throttle::Sleep sleep)
    : QWidget(parent)
    , m_coordinator(coordinator)
    , m_console(console)
{
    setObjectName(QStringLiteral("sidebar"));
    setAcceptDrops(true);

    // The content widget has no parent until setWidget hands it to the scroll area below.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("sidebar.content"));
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(13);
    column->addWidget(buildBadge());
    column->addWidget(buildFilterRows());
    column->addWidget(buildLocationsSection());
    column->addWidget(buildActionsSection(sandboxed));
    // The stretch keeps the sections at the top when the window is taller than the column.
    column->addStretch();

    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setObjectName(QStringLiteral("sidebar.scroll"));
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With widgetResizable set, the content follows the viewport's width; horizontal scrolling is
    // off, so the column narrows instead of scrolling sideways.
    m_scrollArea->setWidgetResizable(true);
    // The column is as wide as the window gives it; texts that do not fit are cut short.
    content->setMinimumWidth(1);
    m_scrollArea->setWidget(content);
    // The column's gradient shows through the scroll area.
    m_scrollArea->setAutoFillBackground(false);
    m_scrollArea->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(m_scrollArea);

    // preferredWidth reads m_rows, the action buttons and the scroll area's content layout, so
    // this cap must come after all of them are built.
    setMaximumWidth(preferredWidth());

    // The throttle is created before the connections whose lambdas call m_refresh->notify, so it
    // is set before any signal can reach them.
    m_refresh = std::make_unique<Throttle>(refreshInterval, [this] { refresh(); }, std::move(sleep));
    // A null coordinator is allowed: nothing is connected and refresh stops after the row counts.
    if (m_coordinator) {
        connect(m_coordinator, &IndexCoordinator::rootsChanged, this, [this] {
            // The filter is brought in line with the new roots at once, without throttling, while
            // the cards follow later through the throttle.
            reconcileFilterWithRoots();
            m_refresh->notify();
        });
        connect(m_coordinator, &IndexCoordinator::isPausedChanged, this, [this] { m_refresh->notify(); });
    }
    // Checks the row that matches the starting filter and schedules a first refresh to fill in the
    // counts, the pause label and the cards.
    refreshSelection();
    m_refresh->notify();
}

SidebarView::~SidebarView() = default;

QWidget *SidebarView::buildBadge()
{
    auto *badge = new BadgeCard;
    badge->setObjectName(QStringLiteral("sidebar.badge"));
    auto *logo = new MaroviLogo(32, badge);
    auto *name = new QLabel(tr("Marovi"), badge);
    name->setObjectName(QStringLiteral("sidebar.badge.name"));
    name->setFont(ControlFonts::systemFont(font(), 15, QFont::Bold));
    AdaptiveTextColor::attach(name, VeltoraColors::textPrimary);
    auto *subtitle = new QLabel(tr("Document Search"), badge);
    subtitle->setObjectName(QStringLiteral("sidebar.badge.subtitle"));
    // An ignored horizontal size policy stops long labels from widening the column; preferredWidth
    // leaves the badge out.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    subtitle->setFont(ControlFonts::systemFont(font(), 11, QFont::Medium));
    AdaptiveTextColor::attach(subtitle, VeltoraColors::textSecondary);

    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(name);
    text->addWidget(subtitle);
    auto *row = new QHBoxLayout(badge);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(8);
    row->addWidget(logo, 0, Qt::AlignVCenter);
    // A stretch of 1 gives the text column all the width the logo does not take.
    row->addLayout(text, 1);
    return badge;
}

QWidget *SidebarView::buildFilterRows()
{
    auto *rows = new QWidget;
    rows->setObjectName(QStringLiteral("sidebar.filters"));
    auto *layout = new QVBoxLayout(rows);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // Rows are appended in allCases order; refresh and refreshSelection index m_rows and allCases
    // side by side, so the two orders must match.
    for (const SidebarFilter &filter : SidebarFilter::allCases()) {
        auto *row = new SidebarRow(filter.title(), filter.systemImage(), rows);
        row->setObjectName(QStringLiteral("sidebar.filter.") + filter.id());
        connect(row, &QAbstractButton::clicked, this, [this, filter] {
            setSidebarFilter(filter);
            // A click on the current row leaves the filter as it is; the check follows it.
            refreshSelection();
        });
        layout->addWidget(row);
        m_rows.append(row);
    }
    return rows;
}

QLabel *SidebarView::sectionTitle(const QString &title, QWidget *parent) const
{
    // Section titles are shown in upper case with an ignored horizontal policy, so a long title is
    // cut rather than widening the column.
    auto *label = new QLabel(title.toUpper(), parent);
    label->setFont(ControlFonts::systemFont(font(), 10, QFont::Bold));
    label->setContentsMargins(10, 0, 10, 0);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    AdaptiveTextColor::attach(label, VeltoraColors::textSecondary);
    ViewAccessibility::markHeading(label);
    return label;
}

QWidget *SidebarView::buildLocationsSection()
{
    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("sidebar.locations"));
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QLabel *title = sectionTitle(tr("Indexed Locations"), section);
    title->setObjectName(QStringLiteral("sidebar.locations.title"));
    layout->addWidget(title);

    // Visible only while there are no locations; rebuildCards switches it.
    m_noLocations = new QLabel(tr("No folders added yet."), section);
    m_noLocations->setObjectName(QStringLiteral("sidebar.locations.empty"));
    m_noLocations->setFont(ControlFonts::systemFont(font(), 12));
    m_noLocations->setContentsMargins(10, 0, 10, 0);
    m_noLocations->setWordWrap(true);
    AdaptiveTextColor::attach(m_noLocations, VeltoraColors::textSecondary);
    layout->addWidget(m_noLocations);

    // The cards get their own nested layout, so a rebuild deletes only the cards and the section's
    // title and empty-state label stay.
    m_cardsLayout = new QVBoxLayout;
    m_cardsLayout->setContentsMargins(0, 0, 0, 0);
    m_cardsLayout->setSpacing(8);
    layout->addLayout(m_cardsLayout);
    return section;
}

QWidget *SidebarView::buildActionsSection(bool sandboxed)
{
    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("sidebar.actions"));
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QLabel *title = sectionTitle(tr("Actions"), section);
    title->setObjectName(QStringLiteral("sidebar.actions.title"));
    layout->addWidget(title);

    auto *addFolder = new SidebarActionButton(tr("Add Folder"), addFolderFill, section);
    addFolder->setObjectName(QStringLiteral("sidebar.addFolder"));
    connect(addFolder, &QAbstractButton::clicked, this, &SidebarView::addFolderRequested);
    layout->addWidget(addFolder);

    // In a sandboxed build the entire-computer button is never created, so preferredWidth does not
    // count it.
    if (!sandboxed) {
        auto *entireComputer = new SidebarActionButton(tr("Index Entire Computer"), entireComputerFill, section);
        entireComputer->setObjectName(QStringLiteral("sidebar.indexEntireComputer"));
        connect(entireComputer, &QAbstractButton::clicked, this, &SidebarView::indexEntireComputerRequested);
        layout->addWidget(entireComputer);
    }

    auto *pause = new SidebarActionButton(tr("Pause Indexing"), pauseFill, section);
    pause->setObjectName(QStringLiteral("sidebar.pause"));
    connect(pause, &QAbstractButton::clicked, this, &SidebarView::togglePause);
    layout->addWidget(pause);
    // Kept so refresh can switch its label between pause and resume.
    m_pauseButton = pause;
    return section;
}

void SidebarView::setSidebarFilter(const SidebarFilter &filter)
{
    // Choosing the current filter again changes no check and emits nothing.
    if (filter == m_filter)
        return;
    m_filter = filter;
    refreshSelection();
    emit sidebarFilterChanged(m_filter);
}

void SidebarView::setFacetCounts(const QHash<QString, qint64> &fileTypeCounts, qint64 emailCount)
{
    // Identical counts do not trigger a refresh.
    if (fileTypeCounts == m_fileTypeCounts && emailCount == m_emailCount)
        return;
    m_fileTypeCounts = fileTypeCounts;
    m_emailCount = emailCount;
    m_refresh->notify();
}

QList<IndexRoot> SidebarView::shownLocations() const
{
    QList<IndexRoot> roots;
    for (const IndexedLocationCard *card : m_cards)
        roots.append(card->root());
    return roots;
}

int SidebarView::preferredWidth() const
{
    int widest = 0;
    for (const SidebarRow *row : m_rows)
        widest = std::max(widest, row->roomyWidth());
    // An action's label runs to the button's edges; the rounded corners keep their room.
    for (const SidebarActionButton *action : findChildren<SidebarActionButton *>())
        widest = std::max(widest, action->sizeHint().width() + 2 * int(std::ceil(FilledButton::cornerRadius)));
    // These are the content layout's 10-pixel margins on each side.
    const QMargins margins = m_scrollArea->widget()->layout()->contentsMargins();
    // A column taller than the window scrolls; the scroll bar takes its width from the rows.
    const int scrollBar = m_scrollArea->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scrollArea);
    // For example, a widest item of 180 gives 180 + 10 + 10 plus the style's scroll bar extent.
    return widest + margins.left() + margins.right() + scrollBar;
}

QSize SidebarView::sizeHint() const
{
    return QSize(preferredWidth(), QWidget::sizeHint().height());
}

void SidebarView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A new font or style changes every measurement, so the width cap is worked out again and the
    // layout is asked to update.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        setMaximumWidth(preferredWidth());
        updateGeometry();
    }
}

void SidebarView::refresh()
{
    const QList<SidebarFilter> filters = SidebarFilter::allCases();
    // Rows and allCases share indices because buildFilterRows created the rows in that order.
    for (qsizetype index = 0; index < m_rows.size(); ++index)
        m_rows[index]->setCount(filters[index].facetCount(m_fileTypeCounts, m_emailCount));
    // Without a coordinator only the counts update; the pause label and the cards stay as built.
    if (!m_coordinator)
        return;
    m_pauseButton->setText(m_coordinator->isPaused() ? tr("Resume Indexing") : tr("Pause Indexing"));
    rebuildCards(m_coordinator->roots());
}

void SidebarView::rebuildCards(const QList<IndexRoot> &roots)
{
    // When the cards already show these locations, for example when only a scan time changed, the
    // existing cards are kept rather than rebuilt.
    if (sameCards(shownLocations(), roots))
        return;
    // Deleting the card widgets also takes them out of m_cardsLayout.
    qDeleteAll(m_cards);
    m_cards.clear();
    for (const IndexRoot &root : roots) {
        // The card is created without a parent; addWidget below reparents it into the section.
        auto *card = new IndexedLocationCard(root);
        connect(card, &IndexedLocationCard::selectRequested, this,
                [this, path = root.path] { setSidebarFilter(SidebarFilter::root(path)); });
        connect(card, &IndexedLocationCard::removeRequested, this, [this, root] {
            // The view is passed as a QPointer so the coroutine can tell whether the view was
            // destroyed while the confirmation was open.
            runDetached(removeLocation(QPointer<SidebarView>(this), root), "Removing an indexed location");
        });
        m_cardsLayout->addWidget(card);
        m_cards.append(card);
    }
    // The empty-state label shows only when the coordinator has no locations.
    m_noLocations->setVisible(roots.isEmpty());
}

void SidebarView::refreshSelection()
{
    const QList<SidebarFilter> filters = SidebarFilter::allCases();
    for (qsizetype index = 0; index < m_rows.size(); ++index)
        m_rows[index]->setChecked(filters[index] == m_filter);
}

void SidebarView::reconcileFilterWithRoots()
{
    // Relies on m_coordinator being set, which holds because this is only called from the
    // rootsChanged connection made in the constructor.
    setSidebarFilter(m_filter.reconciled(m_coordinator->roots()));
}

void SidebarView::togglePause()
{
    // Without a coordinator the button does nothing.
    if (!m_coordinator)
        return;
    // The button's label is not set here; refresh sets it from isPaused.
    m_coordinator->setPaused(!m_coordinator->isPaused());
    if (m_console)
        m_console->log(m_coordinator->isPaused() ? QStringLiteral("Indexing paused")
                                                 : QStringLiteral("Indexing resumed"),
                       DebugLogLevel::info);
}

QCoro::Task<void> SidebarView::removeLocation(QPointer<SidebarView> view, IndexRoot root)
{
    // The view may be destroyed while the dialog is awaited, so nothing after this line relies on
    // it without checking.
    const bool confirmed = co_await ActionConfirmation::confirm(
        view, tr("Remove indexed location?"),
        tr("This removes the location\u2019s search index. Your original files stay where they are."), tr("Remove"));
    // Declining, a destroyed view or a destroyed coordinator (m_coordinator is a QPointer) ends
    // the task without removing anything.
    if (!confirmed || !view || !view->m_coordinator)
        co_return;
    // The cards are not touched here; they follow the coordinator's rootsChanged through the
    // throttle.
    co_await view->m_coordinator->removeRoot(root);
}

bool SidebarView::handleFolderDrop(const QList<QUrl> &urls)
{
    QStringList folders;
    for (const QUrl &url : urls) {
        // URLs that are not local files are skipped.
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        const QFileInfo info(path);
        // Only existing directories are kept; plain files and missing paths are dropped.
        if (info.exists() && info.isDir())
            folders.append(path);
    }
    // No task is started when no folder survives the filtering.
    if (!folders.isEmpty())
        runDetached(addDroppedFolders(m_coordinator, m_console, folders), "Adding dropped folders");
    // Always true, so dropEvent accepts the drop even when nothing was added.
    return true;
}

// The coroutine is static and takes QPointers and its own copy of the folder list, so nothing it
// uses belongs to the drop event or the view.
QCoro::Task<void> SidebarView::addDroppedFolders(QPointer<IndexCoordinator> coordinator,
                                                 QPointer<DebugConsole> console, QStringList folders)
{
    // One folder after the other, so the locations are added in the order they were dropped.
    for (const QString &folder : folders) {
        // Checked before each folder because the coordinator may have been destroyed while the
        // previous addRoot was awaited.
        if (!coordinator)
            co_return;
        if (console)
            console->log(QStringLiteral("Folder dropped: ") + folder, DebugLogLevel::success);
        // Each addRoot finishes before the next one starts.
        co_await coordinator->addRoot(folder, IndexingMode::folder);
    }
}

void SidebarView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The gradient runs top to bottom over the widget's full height.
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, VeltoraColors::sidebarGradientTop.resolved(palette()));
    gradient.setColorAt(1, VeltoraColors::sidebarGradientBottom.resolved(palette()));
    painter.fillRect(rect(), gradient);
}

void SidebarView::dragEnterEvent(QDragEnterEvent *event)
{
    // Any drag that carries URLs is accepted while it moves; only on the drop are the URLs
    // narrowed to folders.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void SidebarView::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void SidebarView::dropEvent(QDropEvent *event)
{
    // handleFolderDrop always returns true, so every drop that reaches here is accepted.
    if (handleFolderDrop(event->mimeData()->urls()))
        event->acceptProposedAction();
}
