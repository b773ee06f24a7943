#include "App/Views/Duplicates/DuplicateLocationsView.h"

#include "App/Search/SearchViewModel.h"
#include "App/VeltoraColors.h"
#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/AdaptiveTextColor.h"
#include "App/Views/DetachedTask.h"
#include "App/Views/FileActions.h"
#include "Model/MaroviError.h"
#include "Support/CancellationError.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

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

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("duplicateLocationsList"));
    scroll->setFixedHeight(290);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(12);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(12);
    contentLayout->addLayout(m_rows);

    m_errorLabel = new QLabel(content);
    m_errorLabel->setObjectName(QStringLiteral("duplicateLocationsError"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    contentLayout->addWidget(m_errorLabel);

    m_progress = new QProgressBar(content);
    m_progress->setObjectName(QStringLiteral("duplicateLocationsProgress"));
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(160);
    m_progress->setAccessibleName(QStringLiteral("Loading"));
    contentLayout->addWidget(m_progress);

    m_moreButton = new QPushButton(content);
    m_moreButton->setObjectName(QStringLiteral("duplicateLocationsMore"));
    m_moreButton->setAutoDefault(false);
    contentLayout->addWidget(m_moreButton, 0, Qt::AlignLeft);
    connect(m_moreButton, &QPushButton::clicked, this, &DuplicateLocationsView::loadMore);

    m_emptyState = new QLabel(
        QStringLiteral("No verified locations remain. The files may have changed since these results were loaded."),
        content);
    m_emptyState->setObjectName(QStringLiteral("duplicateLocationsEmptyState"));
    m_emptyState->setWordWrap(true);
    contentLayout->addWidget(m_emptyState);
    contentLayout->addStretch();
    scroll->setWidget(content);
    layout->addWidget(scroll);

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
    m_appearance.cancel();
}

void DuplicateLocationsView::loadMore()
{
    runDetached(load(CancellationToken(), QPointer<DuplicateLocationsView>(this)), "Listing identical files");
}

QCoro::Task<void> DuplicateLocationsView::load(CancellationToken token, QPointer<DuplicateLocationsView> self)
{
    if (!self)
        co_return;
    // The flag, set before the wait and cleared after it, keeps two fetches of one page apart.
    if (self->m_loading)
        co_return;
    self->m_loading = true;
    self->m_error.reset();
    self->showState();

    const QPointer<SearchViewModel> search = self->m_search;
    std::optional<QList<SearchResult>> page;
    std::optional<QString> failure;
    try {
        if (!search)
            throw CancellationError();
        auto fetch = search->duplicateLocations(self->m_key, self->m_locations.size(), pageSize, token);
        page = co_await fetch;
    } catch (const CancellationError &) {
    } catch (const std::exception &error) {
        failure = errorDescription(error);
    }
    // The sheet may have closed while the store read.
    if (!self)
        co_return;
    if (page && !token.isCancelled()) {
        self->appendRows(*page);
        self->m_more = page->size() == pageSize;
    } else if (failure) {
        self->m_error = failure;
    }
    self->m_loading = false;
    self->showState();
}

void DuplicateLocationsView::appendRows(const QList<SearchResult> &page)
{
    QWidget *content = m_errorLabel->parentWidget();
    for (const SearchResult &location : page) {
        m_locations.append(location);
        auto *row = new QWidget(content);
        row->setObjectName(QStringLiteral("duplicateLocation"));
        auto *rowLayout = new QVBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(5);
        auto *name = new QLabel(location.fileName, row);
        name->setFont(ControlFonts::systemFont(font(), 13, QFont::Medium));
        name->setWordWrap(true);
        rowLayout->addWidget(name);
        auto *path = secondaryLabel(location.path, 10, row);
        path->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        rowLayout->addWidget(path);

        auto *buttons = new QHBoxLayout;
        const QString filePath = location.path;
        const auto addButton = [&](const QString &text, auto action) {
            auto *button = new QPushButton(text, row);
            button->setAutoDefault(false);
            button->setAccessibleDescription(filePath);
            connect(button, &QPushButton::clicked, this, action);
            buttons->addWidget(button);
        };
        addButton(QStringLiteral("Open"), [this, filePath] { m_fileActions->open(filePath); });
        addButton(QStringLiteral("Show in File Manager"), [this, filePath] { m_fileActions->reveal(filePath); });
        addButton(QStringLiteral("Copy Path"), [filePath] { FileActions::copyText(filePath); });
        buttons->addStretch();
        rowLayout->addLayout(buttons);

        auto *divider = new QFrame(row);
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Plain);
        divider->setForegroundRole(QPalette::Mid);
        rowLayout->addWidget(divider);
        m_rows->addWidget(row);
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
        colored.setColor(QPalette::WindowText, VeltoraColors::error.resolved(palette()));
        m_errorLabel->setPalette(colored);
    }
    // Exactly one of progress, a button or the empty sentence, in that order of precedence.
    m_progress->setVisible(m_loading);
    m_moreButton->setVisible(!m_loading && m_more);
    m_moreButton->setText(m_error ? QStringLiteral("Retry") : QStringLiteral("More locations"));
    m_emptyState->setVisible(!m_loading && !m_more && m_locations.isEmpty());
    emit stateChanged();
}
