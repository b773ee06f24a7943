/*
 * Shows a dialog listing every location of one group of identical files, fetched page by page from
 * the SearchViewModel by a detached coroutine. The constructor builds the title, the explanation
 * and a fixed-height area holding the list, error label, progress bar, more button and empty
 * sentence, then starts the first fetch with a token from m_appearance. load appends each page to
 * the list model and records whether more may follow or what failed; showState then decides from
 * m_loading, m_more, m_error and the row count which widgets show. Clicks on row buttons and the
 * keyboard actions both end in trigger, which acts on the row's path.
 */
#include "App/Views/Duplicates/DuplicateLocationsView.h"

#include "App/Search/SearchViewModel.h"
#include "App/VeltoraColors.h"
#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/AdaptiveTextColor.h"
#include "App/Views/DetachedTask.h"
#include "App/Views/FileActions.h"
#include "App/Views/RowButtons.h"
#include "Model/MaroviError.h"
#include "Support/CancellationError.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Gives secondary text the shared look: the system font at the given size, the secondary colour
// kept in step with the appearance, and word wrap; parent must not be null, since its font is
// read.
QLabel *secondaryLabel(const QString &text, qreal pointSize, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(ControlFonts::systemFont(parent->font(), pointSize, QFont::Normal));
    AdaptiveTextColor::attach(label, VeltoraColors::textSecondary);
    label->setWordWrap(true);
    return label;
}

}

DuplicateLocationsView::DuplicateLocationsView(DuplicateGroupKey key, SearchViewModel *search, QWidget *parent,
                                               FileActions *fileActions)
    : QDialog(parent)
    , m_key(std::move(key))
    , m_search(search)
    , m_fileActions(fileActions ? fileActions : &FileActions::desktop())
{
    setObjectName(QStringLiteral("duplicateLocations"));
    setWindowTitle(QStringLiteral("Identical file locations"));
    setFixedWidth(520);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(12);

    auto *title = new QLabel(QStringLiteral("Identical file locations"), this);
    title->setObjectName(QStringLiteral("duplicateLocationsTitle"));
    title->setFont(ControlFonts::systemFont(font(), 13, QFont::DemiBold));
    title->setAccessibleName(title->text());
    layout->addWidget(title);

    auto *explanation = secondaryLabel(
        QStringLiteral("These files had identical contents when verified. All indexed locations are listed, including "
                       "copies outside your current search filters."),
        12, this);
    explanation->setObjectName(QStringLiteral("duplicateLocationsExplanation"));
    layout->addWidget(explanation);

    // The rows are drawn by a delegate, so a page of a hundred costs no widgets; what follows
    // them stays in the same 290-high area, under the list.
    auto *area = new QWidget(this);
    area->setObjectName(QStringLiteral("duplicateLocationsArea"));
    area->setFixedHeight(290);
    auto *areaLayout = new QVBoxLayout(area);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    areaLayout->setSpacing(12);

    m_listModel = new DuplicateLocationsListModel(this);
    m_list = new QListView(area);
    m_list->setObjectName(QStringLiteral("duplicateLocationsList"));
    m_list->setModel(m_listModel);
    // Parented to the list, so it is destroyed with it; the view does not take ownership through
    // setItemDelegate.
    auto *delegate = new DuplicateLocationDelegate(m_list);
    m_list->setItemDelegate(delegate);
    m_list->setMouseTracking(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A scroll bar that is always there keeps the viewport width from changing when the rows start
    // to overflow.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Adjust lays the items out again whenever the view is resized.
    m_list->setResizeMode(QListView::Adjust);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSpacing(0);
    // The rows lie on the sheet itself, as its other text does.
    m_list->viewport()->setBackgroundRole(QPalette::Window);
    m_list->setAccessibleName(QStringLiteral("Identical file locations"));
    connect(delegate, &DuplicateLocationDelegate::actionTriggered, this,
            [this](DuplicateLocationDelegate::Action action, const QPersistentModelIndex &index) {
                trigger(action, index);
            });
    // Each row action also gets a keyboard action on the list that acts on the current index; with
    // no current row that index is invalid and trigger ignores it.
    for (const DuplicateLocationDelegate::Action action : DuplicateLocationDelegate::actions()) {
        RowButtons::addKeyboardAction(m_list, DuplicateLocationDelegate::title(action),
                                      DuplicateLocationDelegate::keys(action),
                                      [this, action] { trigger(action, m_list->currentIndex()); });
    }
    // The first row is current once there is one, so the keys act without a click first; it
    // is not selected by that.
    connect(m_listModel, &QAbstractItemModel::rowsInserted, this, [this] {
        // Only the first insertion moves the current row; later pages leave it where the user put
        // it.
        if (!m_list->currentIndex().isValid())
            m_list->selectionModel()->setCurrentIndex(m_listModel->index(0), QItemSelectionModel::NoUpdate);
    });
    areaLayout->addWidget(m_list, 1);

    m_errorLabel = new QLabel(area);
    m_errorLabel->setObjectName(QStringLiteral("duplicateLocationsError"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    areaLayout->addWidget(m_errorLabel);

    m_progress = new QProgressBar(area);
    m_progress->setObjectName(QStringLiteral("duplicateLocationsProgress"));
    // A range of 0 to 0 makes the bar a busy indicator with no progress value.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(160);
    m_progress->setAccessibleName(QStringLiteral("Loading"));
    areaLayout->addWidget(m_progress);

    m_moreButton = new QPushButton(area);
    m_moreButton->setObjectName(QStringLiteral("duplicateLocationsMore"));
    // Not auto-default, so Return does not press it just because it has focus.
    m_moreButton->setAutoDefault(false);
    areaLayout->addWidget(m_moreButton, 0, Qt::AlignLeft);
    // More and Retry both go through loadMore; which one shows depends only on the text showState
    // sets.
    connect(m_moreButton, &QPushButton::clicked, this, &DuplicateLocationsView::loadMore);

    m_emptyState = new QLabel(
        QStringLiteral("No verified locations remain. The files may have changed since these results were loaded."),
        area);
    m_emptyState->setObjectName(QStringLiteral("duplicateLocationsEmptyState"));
    m_emptyState->setWordWrap(true);
    areaLayout->addWidget(m_emptyState);
    // Takes the room the list leaves while it is hidden.
    areaLayout->addStretch();
    layout->addWidget(area);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("duplicateLocationsClose"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(close);
    layout->addLayout(bottom);

    // Runs at once up to its first wait, so the sheet shows that it is loading from the start.
    runDetached(load(m_appearance.token(), QPointer<DuplicateLocationsView>(this)), "Listing identical files");
}

DuplicateLocationsView::~DuplicateLocationsView()
{
    // Cancels only the fetch the constructor started; a fetch from loadMore keeps running, and its
    // result is dropped when it finds self null.
    m_appearance.cancel();
}

void DuplicateLocationsView::loadMore()
{
    // The token here comes from no source, so nothing cancels this fetch.
    runDetached(load(CancellationToken(), QPointer<DuplicateLocationsView>(this)), "Listing identical files");
}

// Static and given a guarded pointer, so that after the wait it can test whether the dialog still
// exists instead of using a dangling this.
QCoro::Task<void> DuplicateLocationsView::load(CancellationToken token, QPointer<DuplicateLocationsView> self)
{
    if (!self)
        co_return;
    // The flag, set before the wait and cleared after it, keeps two fetches of one page apart.
    if (self->m_loading)
        co_return;
    self->m_loading = true;
    // Clearing the error before fetching makes the button read More locations again once a retry
    // succeeds.
    self->m_error.reset();
    self->showState();

    const QPointer<SearchViewModel> search = self->m_search;
    std::optional<QList<SearchResult>> page;
    std::optional<QString> failure;
    try {
        // A missing view model is handled as a cancellation: nothing is added, no error is set and
        // m_more keeps its value, so after a first fetch the More button shows.
        if (!search)
            throw CancellationError();
        // The offset is the rows already held: after two full pages it asks for rows from 200, at
        // most 100 of them.
        auto fetch = search->duplicateLocations(self->m_key, self->m_listModel->rowCount(), pageSize, token);
        page = co_await fetch;
    } catch (const CancellationError &) {
    } catch (const std::exception &error) {
        // Any other exception becomes the text shown in the error label; a cancellation leaves no
        // error.
        failure = errorDescription(error);
    }
    // The sheet may have closed while the store read.
    if (!self)
        co_return;
    // A page that arrives after its token was cancelled is dropped. A full page of 100 keeps
    // m_more true and 37 makes it false; when the last page held exactly 100, the next fetch
    // returns nothing, appends nothing and ends the paging.
    if (page && !token.isCancelled()) {
        self->m_listModel->append(*page);
        self->m_more = page->size() == pageSize;
    } else if (failure) {
        self->m_error = failure;
    }
    self->m_loading = false;
    self->showState();
}

void DuplicateLocationsView::trigger(DuplicateLocationDelegate::Action action, const QModelIndex &index)
{
    // Ignores an invalid index, as from a keyboard action with no current row, and an index from
    // any other model.
    if (!index.isValid() || index.model() != m_listModel)
        return;
    const QString path = index.data(DuplicateLocationsListModel::PathRole).toString();
    switch (action) {
    case DuplicateLocationDelegate::Action::open:
        m_fileActions->open(path);
        break;
    case DuplicateLocationDelegate::Action::reveal:
        m_fileActions->reveal(path);
        break;
    case DuplicateLocationDelegate::Action::copyPath:
        FileActions::copyText(path);
        break;
    }
}

void DuplicateLocationsView::changeEvent(QEvent *event)
{
    // The error's colour follows the appearance.
    if (event->type() == QEvent::PaletteChange && m_errorLabel)
        showState();
    QDialog::changeEvent(event);
}

void DuplicateLocationsView::showState()
{
    m_errorLabel->setVisible(m_error.has_value());
    if (m_error) {
        m_errorLabel->setText(*m_error);
        QPalette colored = m_errorLabel->palette();
        // The error colour is resolved against the dialog's current palette, which is why a
        // palette change calls showState again.
        colored.setColor(QPalette::WindowText, VeltoraColors::error.resolved(palette()));
        m_errorLabel->setPalette(colored);
    }
    // Exactly one of progress, a button or the empty sentence, in that order of precedence.
    m_progress->setVisible(m_loading);
    m_moreButton->setVisible(!m_loading && m_more);
    m_moreButton->setText(m_error ? QStringLiteral("Retry") : QStringLiteral("More locations"));
    // A first page that comes back empty leaves loading false, more false and no rows, so only the
    // empty sentence shows and the list is hidden.
    m_emptyState->setVisible(!m_loading && !m_more && m_listModel->rowCount() == 0);
    // The list shows whenever it has rows, also during a load or after an error; the stretch in
    // the area takes its room while it is hidden.
    m_list->setVisible(m_listModel->rowCount() > 0);
    // Emitted on every call, including the one at the start of each load.
    emit stateChanged();
}
