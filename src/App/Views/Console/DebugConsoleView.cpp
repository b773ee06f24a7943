/*
 * Builds the panel: a header with an icon, a title and a Clear button, above a stacked body. The
 * body shows either the inset entry list or an empty-state label. Model row signals call
 * followNewestEntry, which switches the body page and schedules one deferred scroll.
 * scrollToNewestEntry animates the scroll bar to its bottom only when the last entry id differs
 * from the last one seen.
 */
#include "App/Views/Console/DebugConsoleView.h"

#include "App/VeltoraColors.h"
#include "App/Views/AdaptiveTextColor.h"
#include "App/Views/Console/DebugConsoleDelegate.h"
#include "App/Views/Controls/SymbolIcon.h"
#include "App/Views/Console/DebugConsoleListModel.h"
#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/FileActions.h"
#include "Support/DebugConsole.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

}

DebugConsoleView::DebugConsoleView(DebugConsole *console, QWidget *parent)
    : QWidget(parent)
    , m_console(console)
    , m_model(new DebugConsoleListModel(console, this))
{
    setObjectName(QStringLiteral("debugConsole"));

    auto *header = m_header = new QWidget(this);
    header->setObjectName(QStringLiteral("debugConsoleHeader"));
    header->setAutoFillBackground(true);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(12, 7, 12, 7);
    m_symbol = new QLabel(header);
    QLabel *icon = m_symbol;
    auto *title = new QLabel(QStringLiteral("Debug Console"), header);
    title->setObjectName(QStringLiteral("debugConsoleTitle"));
    title->setFont(ControlFonts::systemFont(font(), 13, QFont::DemiBold));
    m_clear = new QToolButton(header);
    m_clear->setObjectName(QStringLiteral("debugConsoleClear"));
    m_clear->setText(QStringLiteral("Clear"));
    m_clear->setAccessibleName(QStringLiteral("Clear"));
    m_clear->setAutoRaise(true);
    m_clear->setFocusPolicy(Qt::StrongFocus);
    m_clear->setFont(ControlFonts::systemFont(font(), 11, QFont::Medium));
    headerLayout->addWidget(icon);
    headerLayout->addWidget(title);
    headerLayout->addStretch();
    headerLayout->addWidget(m_clear);

    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("debugConsoleList"));
    m_list->setModel(m_model);
    // The delegate is parented to the list and is deleted with it.
    m_list->setItemDelegate(new DebugConsoleDelegate(m_list));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Adjust lays the rows out again when the view is resized, so wrapped row heights follow the
    // new width.
    m_list->setResizeMode(QListView::Adjust);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setAccessibleName(QStringLiteral("Debug Console"));

    m_emptyState = new QLabel(
        QStringLiteral("Debug events will appear here as Marovi loads folders, scans files, and updates the index."),
        this);
    m_emptyState->setObjectName(QStringLiteral("debugConsoleEmptyState"));
    m_emptyState->setWordWrap(true);
    m_emptyState->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_emptyState->setContentsMargins(12, 10, 12, 10);
    m_emptyState->setFont(ControlFonts::systemFont(font(), 11, QFont::Normal));
    AdaptiveTextColor::attach(m_emptyState, VeltoraColors::textSecondary);
    m_emptyState->setAutoFillBackground(true);
    m_emptyState->setBackgroundRole(QPalette::Base);

    // The list stands inset on the text background, as a page of entries.
    auto *entries = new QWidget(this);
    entries->setAutoFillBackground(true);
    entries->setBackgroundRole(QPalette::Base);
    auto *entriesLayout = new QVBoxLayout(entries);
    entriesLayout->setContentsMargins(10, 8, 10, 8);
    entriesLayout->addWidget(m_list);

    m_body = new QStackedWidget(this);
    m_body->addWidget(entries);
    m_body->addWidget(m_emptyState);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(m_body, 1);

    m_copy = new QAction(QStringLiteral("Copy"), this);
    m_copy->setShortcut(QKeySequence::Copy);
    // The Copy shortcut works only while focus is in the list, and the same action appears in the
    // list's context menu.
    m_copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_list->addAction(m_copy);
    m_list->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(m_copy, &QAction::triggered, this, &DebugConsoleView::copySelection);

    // The animation drives the scroll bar's value property, easing each follow over 180 ms.
    m_scroll = new QPropertyAnimation(m_list->verticalScrollBar(), "value", this);
    m_scroll->setDuration(180);
    m_scroll->setEasingCurve(QEasingCurve::OutCubic);

    // Clear only tells the console; the model learns of it through entriesChanged, and the panel
    // follows from the model's signals.
    connect(m_clear, &QToolButton::clicked, this, [this] {
        if (m_console)
            m_console->clear();
    });
    // Insertions, removals and resets all go through followNewestEntry, so the empty state and the
    // scroll position track every kind of change.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &DebugConsoleView::followNewestEntry);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &DebugConsoleView::followNewestEntry);
    connect(m_model, &QAbstractItemModel::modelReset, this, &DebugConsoleView::followNewestEntry);

    // The entry present at opening is where the panel stands, not a new one to follow.
    if (!m_model->entries().isEmpty())
        m_lastID = m_model->entries().last().id;
    showHeaderBackground();
    showEntriesOrEmptyState();
}

void DebugConsoleView::changeEvent(QEvent *event)
{
    // The null check keeps a palette change that arrives before the header exists from reaching
    // showHeaderBackground, which dereferences the header.
    if (event->type() == QEvent::PaletteChange && m_header)
        showHeaderBackground();
    QWidget::changeEvent(event);
}

void DebugConsoleView::showHeaderBackground()
{
    // The icon is drawn in the panel's window-text colour at the device pixel ratio. The header's
    // window colour is the chrome background resolved against the panel's palette. Both are redone
    // on every palette change.
    m_symbol->setPixmap(SymbolIcon::pixmap(QStringLiteral("terminal"), QSize(16, 16),
                                           palette().color(QPalette::WindowText), devicePixelRatioF()));
    QPalette headerPalette = m_header->palette();
    headerPalette.setColor(QPalette::Window, VeltoraColors::chromeBackground.resolved(palette()));
    m_header->setPalette(headerPalette);
}

void DebugConsoleView::copySelection() const
{
    const QString text = m_model->copiedText(m_list->selectionModel()->selectedIndexes());
    // An empty selection copies nothing and leaves the clipboard as it was.
    if (!text.isEmpty())
        FileActions::copyText(text);
}

void DebugConsoleView::showEntriesOrEmptyState()
{
    // The entries page is the list's inset parent container, not the list itself.
    m_body->setCurrentWidget(m_model->entries().isEmpty() ? static_cast<QWidget *>(m_emptyState)
                                                          : m_list->parentWidget());
}

void DebugConsoleView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A follow that arrived while the panel was hidden runs once the panel shows, again deferred
    // to the event loop.
    if (m_followPending)
        QTimer::singleShot(0, this, &DebugConsoleView::scrollToNewestEntry);
}

void DebugConsoleView::followNewestEntry()
{
    showEntriesOrEmptyState();
    // Entries arrive in bursts (a batch of indexed files logs a line each); the list is laid
    // out and scrolled once per burst, from the event loop, and not at all while hidden.
    if (m_followPending)
        return;
    m_followPending = true;
    if (isVisible())
        QTimer::singleShot(0, this, &DebugConsoleView::scrollToNewestEntry);
}

void DebugConsoleView::scrollToNewestEntry()
{
    // If showEvent and followNewestEntry have both queued a call, the second one finds the flag
    // already cleared and returns. A panel that is hidden again keeps the flag set for its next
    // showEvent.
    if (!m_followPending || !isVisible())
        return;
    m_followPending = false;
    const QList<DebugLogEntry> &entries = m_model->entries();
    const QUuid last = entries.isEmpty() ? QUuid() : entries.last().id;
    // An unchanged last id means nothing new was appended, for example when only old rows were
    // removed from the top, so the scroll position stays. After a clear, the null id is recorded
    // without scrolling.
    if (last == m_lastID)
        return;
    m_lastID = last;
    if (entries.isEmpty())
        return;
    // The list lays its rows out lazily; the bottom is known only once it has.
    m_list->doItemsLayout();
    QScrollBar *bar = m_list->verticalScrollBar();
    // Stopping first makes a scroll that is still running restart from the current position. The
    // end value is the scroll bar's maximum after the forced layout.
    m_scroll->stop();
    m_scroll->setStartValue(bar->value());
    m_scroll->setEndValue(bar->maximum());
    m_scroll->start();
}
