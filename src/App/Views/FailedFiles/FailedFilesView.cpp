/*
 * Builds and runs the failed-files dialog. It has a header with a two-segment section picker and a
 * stacked content area that shows a loading page, the list or an empty page. Below these sit a log
 * panel and a bottom bar. Whenever the shared view model signals a list, count, flag or error
 * change, showState re-reads all of it and sets every affected widget again. Log changes go to
 * showLog instead. Row clicks from the delegate and the keyboard shortcuts both go through
 * trigger. Model operations are started through runDetached with a label. The constructor starts
 * the one load, and m_loading turns false once loadOnce finishes.
 */
#include "App/Views/FailedFiles/FailedFilesView.h"

#include "App/VeltoraColors.h"
#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/Controls/SegmentedPicker.h"
#include "App/Views/AdaptiveTextColor.h"
#include "App/Views/Controls/SymbolIcon.h"
#include "App/Views/DetachedTask.h"
#include "App/Views/FailedFiles/FailedFilesListModel.h"
#include "App/Views/FailedFiles/FailedFilesViewModel.h"
#include "App/Views/FileActions.h"
#include "App/Views/RowButtons.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A plain horizontal rule drawn in the palette's Mid colour, used between the dialog's bands.
QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// A label whose text colour is attached to the secondary text colour through AdaptiveTextColor.
QLabel *secondaryLabel(const QString &text, QFont font, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    AdaptiveTextColor::attach(label, VeltoraColors::textSecondary);
    return label;
}

QProgressBar *spinner(QWidget *parent, int width)
{
    auto *bar = new QProgressBar(parent);
    // A range of 0 to 0 makes QProgressBar show a busy indicator instead of a value.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(width);
    bar->setAccessibleName(QStringLiteral("Busy"));
    return bar;
}

// The device pixel ratio is passed so the symbol is drawn sharp on high-density screens.
QPixmap symbol(const QString &name, const QColor &color, int size, qreal ratio)
{
    return SymbolIcon::pixmap(name, QSize(size, size), color, ratio);
}

}

FailedFilesView::FailedFilesView(std::shared_ptr<FailedFilesViewModel> model, QWidget *parent,
                                 FileActions *fileActions)
    : QDialog(parent)
    , m_model(std::move(model))
    , m_fileActions(fileActions ? fileActions : &FileActions::desktop())
{
    setObjectName(QStringLiteral("failedFiles"));
    setWindowTitle(QStringLiteral("Failed Files"));
    setMinimumSize(580, 400);

    // Header: symbol, title, and the section picker.
    auto *header = new QWidget(this);
    auto *headerLayout = new QHBoxLayout(header);
    m_warningSymbol = new QLabel(header);
    QLabel *warning = m_warningSymbol;
    auto *title = new QLabel(QStringLiteral("Failed Files"), header);
    title->setObjectName(QStringLiteral("failedFilesTitle"));
    title->setFont(ControlFonts::systemFont(font(), 13, QFont::DemiBold));
    title->setAccessibleName(title->text());
    auto *picker = new SegmentedPicker(header);
    picker->setObjectName(QStringLiteral("failedFilesSections"));
    // The segments start with empty text. showState fills in "Failed (n)" and "Ignored (n)" from
    // the model's totals.
    m_failedSegment = picker->addSegment(QString());
    m_failedSegment->setObjectName(QStringLiteral("failedFilesFailedSection"));
    m_ignoredSegment = picker->addSegment(QString());
    m_ignoredSegment->setObjectName(QStringLiteral("failedFilesIgnoredSection"));
    // The exclusive group keeps exactly one segment checked once one is checked.
    auto *segments = new QButtonGroup(this);
    segments->setExclusive(true);
    for (QToolButton *segment : {m_failedSegment, m_ignoredSegment})
        segments->addButton(segment);
    // This matches m_section's initial value, which is the failed section.
    m_failedSegment->setChecked(true);
    // A click goes through setSection, so the list model and the empty page follow the picker.
    connect(m_failedSegment, &QToolButton::clicked, this, [this] { setSection(FailedFilesSection::failed); });
    connect(m_ignoredSegment, &QToolButton::clicked, this, [this] { setSection(FailedFilesSection::ignored); });
    headerLayout->addWidget(warning);
    headerLayout->addWidget(title);
    headerLayout->addStretch();
    headerLayout->addWidget(picker);

    // Content: loading, the list, or the empty state.
    m_content = new QStackedWidget(this);
    m_loadingPage = new QWidget(m_content);
    auto *loadingLayout = new QVBoxLayout(m_loadingPage);
    loadingLayout->setSpacing(8);
    loadingLayout->addStretch();
    loadingLayout->addWidget(spinner(m_loadingPage, 120), 0, Qt::AlignHCenter);
    auto *loadingText
        = secondaryLabel(QStringLiteral("Loading failed files..."), ControlFonts::systemFont(font(), 11), m_loadingPage);
    loadingText->setObjectName(QStringLiteral("failedFilesLoading"));
    loadingLayout->addWidget(loadingText, 0, Qt::AlignHCenter);
    loadingLayout->addStretch();

    // The list model is built with m_section, which is still the failed section here.
    m_listModel = new FailedFilesListModel(m_model, m_section, this);
    m_list = new QListView(m_content);
    m_list->setObjectName(QStringLiteral("failedFilesList"));
    m_list->setModel(m_listModel);
    auto *delegate = new FailedFileDelegate(m_list);
    m_list->setItemDelegate(delegate);
    m_list->setMouseTracking(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setFrameShape(QFrame::NoFrame);
    // Rows stand on the opaque base, a hairline apart on the lighter page.
    m_list->viewport()->setBackgroundRole(QPalette::AlternateBase);
    m_list->setAccessibleName(QStringLiteral("Failed Files"));
    // Clicks on a row's buttons arrive with a persistent index. trigger checks it again before
    // acting, because the row may be gone by then.
    connect(delegate, &FailedFileDelegate::actionTriggered, this,
            [this](FailedFileDelegate::Action action, const QPersistentModelIndex &index) { trigger(action, index); });

    // Every row button works from the keyboard on the current row, and from its menu.
    const auto addRowAction = [this](const QString &text, const QKeySequence &keys, FailedFileDelegate::Action action) {
        // Each shortcut acts on the list's current row through triggerOnCurrentRow. For example,
        // Delete ignores that row, and trigger applies the same checks a click gets.
        RowButtons::addKeyboardAction(m_list, text, keys, [this, action] { triggerOnCurrentRow(action); });
    };
    addRowAction(QStringLiteral("Open"), QKeySequence(Qt::Key_Return), FailedFileDelegate::Action::open);
    addRowAction(QStringLiteral("Show in File Manager"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R),
                 FailedFileDelegate::Action::reveal);
    addRowAction(QStringLiteral("Retry"), QKeySequence(Qt::CTRL | Qt::Key_R), FailedFileDelegate::Action::retry);
    addRowAction(QStringLiteral("Ignore"), QKeySequence(Qt::Key_Delete), FailedFileDelegate::Action::ignore);
    addRowAction(QStringLiteral("Un-ignore"), QKeySequence(Qt::CTRL | Qt::Key_U), FailedFileDelegate::Action::unignore);

    m_emptyPage = new QWidget(m_content);
    m_emptyPage->setObjectName(QStringLiteral("failedFilesEmptyState"));
    auto *emptyLayout = new QVBoxLayout(m_emptyPage);
    emptyLayout->setSpacing(8);
    m_emptySymbol = new QLabel(m_emptyPage);
    m_emptyTitle = new QLabel(m_emptyPage);
    m_emptyTitle->setObjectName(QStringLiteral("failedFilesEmptyTitle"));
    m_emptyDetail = secondaryLabel(QString(), ControlFonts::systemFont(font(), 10), m_emptyPage);
    m_emptyDetail->setObjectName(QStringLiteral("failedFilesEmptyDetail"));
    m_emptyDetail->setAlignment(Qt::AlignCenter);
    m_emptyDetail->setWordWrap(true);
    m_emptyDetail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    emptyLayout->addStretch();
    emptyLayout->addWidget(m_emptySymbol, 0, Qt::AlignHCenter);
    emptyLayout->addWidget(m_emptyTitle, 0, Qt::AlignHCenter);
    emptyLayout->addWidget(m_emptyDetail);
    emptyLayout->addStretch();

    // The pages are added in the order loading, list, empty. showState picks a page by widget, not
    // by position.
    m_content->addWidget(m_loadingPage);
    auto *listPage = new QWidget(m_content);
    // The list page fills itself with AlternateBase, the same role as the list's viewport.
    listPage->setAutoFillBackground(true);
    listPage->setBackgroundRole(QPalette::AlternateBase);
    auto *listLayout = new QVBoxLayout(listPage);
    listLayout->setContentsMargins(0, 4, 0, 4);
    listLayout->addWidget(m_list);
    m_content->addWidget(listPage);
    m_content->addWidget(m_emptyPage);

    // The log, shown once it has a line.
    m_logSection = new QWidget(this);
    m_logSection->setObjectName(QStringLiteral("failedFilesLogSection"));
    auto *logLayout = new QVBoxLayout(m_logSection);
    logLayout->setContentsMargins(0, 0, 0, 0);
    logLayout->setSpacing(0);
    logLayout->addWidget(divider(m_logSection));
    auto *logHeader = new QHBoxLayout;
    logHeader->setContentsMargins(8, 4, 8, 4);
    logHeader->addWidget(secondaryLabel(QStringLiteral("Log"), ControlFonts::systemFont(font(), 10, QFont::Medium), m_logSection));
    logHeader->addStretch();
    auto *copy = new QToolButton(m_logSection);
    copy->setObjectName(QStringLiteral("failedFilesCopyLog"));
    copy->setText(QStringLiteral("Copy"));
    copy->setIcon(SymbolIcon::icon(QStringLiteral("doc.on.doc")));
    copy->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    copy->setAutoRaise(true);
    copy->setFocusPolicy(Qt::StrongFocus);
    copy->setFont(ControlFonts::systemFont(font(), 10, QFont::Normal));
    AdaptiveTextColor::attach(copy, VeltoraColors::textSecondary);
    // Copy takes the model's log lines, joined with newlines, rather than reading the text edit.
    connect(copy, &QToolButton::clicked, this, [this] { FileActions::copyText(m_model->retryLog().join(u'\n')); });
    logHeader->addWidget(copy);
    logLayout->addLayout(logHeader);
    m_log = new QPlainTextEdit(m_logSection);
    m_log->setObjectName(QStringLiteral("failedFilesLog"));
    m_log->setReadOnly(true);
    m_log->setFrameShape(QFrame::NoFrame);
    // Log lines are not wrapped, so each entry stays on one line and scrolls sideways.
    m_log->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_log->setFont(ControlFonts::monospacedSystemFont(11));
    AdaptiveTextColor::attach(m_log, VeltoraColors::textSecondary);
    m_log->document()->setDocumentMargin(8);
    logLayout->addWidget(m_log);

    // Bottom bar.
    auto *bottom = new QHBoxLayout;
    m_retryAll = new QPushButton(QStringLiteral("Retry All"), this);
    m_retryAll->setObjectName(QStringLiteral("failedFilesRetryAll"));
    // Auto-default is turned off so the dialog's default-button handling does not press this
    // button on Return.
    m_retryAll->setAutoDefault(false);
    m_ignoreAll = new QPushButton(QStringLiteral("Ignore All"), this);
    m_ignoreAll->setObjectName(QStringLiteral("failedFilesIgnoreAll"));
    m_ignoreAll->setAutoDefault(false);
    m_ignoreAll->setToolTip(QStringLiteral("Stop retrying all currently failed files"));
    m_ignoreAll->setAccessibleDescription(m_ignoreAll->toolTip());
    m_retrying = new QWidget(this);
    m_retrying->setObjectName(QStringLiteral("failedFilesRetrying"));
    auto *retryingLayout = new QHBoxLayout(m_retrying);
    retryingLayout->setContentsMargins(0, 0, 0, 0);
    retryingLayout->addWidget(spinner(m_retrying, 48));
    retryingLayout->addWidget(
        secondaryLabel(QStringLiteral("Retrying..."), ControlFonts::systemFont(font(), 11, QFont::Normal), m_retrying));
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("failedFilesClose"));
    close->setAutoDefault(false);
    // Close rejects the dialog. Running operations are unaffected, because each runs in its own
    // task.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(m_retryAll);
    bottom->addWidget(m_ignoreAll);
    bottom->addWidget(m_retrying);
    bottom->addStretch();
    bottom->addWidget(close);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(divider(this));
    layout->addWidget(m_content, 1);
    layout->addWidget(m_logSection);
    layout->addWidget(divider(this));
    auto *bottomBar = new QWidget(this);
    bottomBar->setLayout(bottom);
    layout->addWidget(bottomBar);

    // The model itself refuses Retry All and Ignore All while a retry runs. The buttons are also
    // disabled then by showState.
    connect(m_retryAll, &QPushButton::clicked, this,
            [this] { runDetached(m_model->retryAll(), "Retrying failed files"); });
    connect(m_ignoreAll, &QPushButton::clicked, this,
            [this] { runDetached(m_model->ignoreAllFailed(), "Ignoring failed files"); });

    // The spinning status symbols of rows being retried.
    m_spinner = new QTimer(this);
    // While the timer runs, the list's viewport is repainted every 50 ms, about 20 frames a
    // second. showState runs it only while the model is retrying.
    m_spinner->setInterval(50);
    connect(m_spinner, &QTimer::timeout, m_list->viewport(), qOverload<>(&QWidget::update));

    FailedFilesViewModel *observed = m_model.get();
    // Every signal here can change the counts, the page shown or the bottom bar, so all of them
    // redraw the whole state.
    for (const auto signal : {&FailedFilesViewModel::filesChanged, &FailedFilesViewModel::ignoredFilesChanged,
                              &FailedFilesViewModel::isRetryingChanged, &FailedFilesViewModel::totalFailedCountChanged,
                              &FailedFilesViewModel::totalIgnoredCountChanged, &FailedFilesViewModel::loadErrorChanged})
        connect(observed, signal, this, &FailedFilesView::showState);
    connect(observed, &FailedFilesViewModel::retryLogChanged, this, &FailedFilesView::showLog);

    // m_loading is still true here, so the first state shows the loading page. The log section
    // stays hidden while the log is empty.
    showState();
    showLog();
    runDetached(loadOnce(QPointer<FailedFilesView>(this), m_model), "Loading failed files");
}

FailedFilesView::~FailedFilesView() = default;

// The function is static and takes a QPointer plus its own shared_ptr. The model therefore stays
// alive through the load even if the dialog closes, and a closed dialog is never touched
// afterwards.
QCoro::Task<void> FailedFilesView::loadOnce(QPointer<FailedFilesView> view, std::shared_ptr<FailedFilesViewModel> model)
{
    co_await model->load();
    // The dialog was destroyed while the load ran, so there is nothing to update.
    if (!view)
        co_return;
    view->m_loading = false;
    view->showState();
}

void FailedFilesView::changeEvent(QEvent *event)
{
    // The symbols and colours drawn for the other appearance are drawn again.
    if (event->type() == QEvent::PaletteChange && m_spinner)
        showState();
    QDialog::changeEvent(event);
}

void FailedFilesView::setSection(FailedFilesSection section)
{
    // Re-selecting the current section would reset the list for nothing, so it returns early.
    if (section == m_section)
        return;
    m_section = section;
    // The segment is checked here too, so a call from code keeps the picker in step with the list.
    m_listModel->setSection(section);
    (section == FailedFilesSection::failed ? m_failedSegment : m_ignoredSegment)->setChecked(true);
    showState();
}

void FailedFilesView::trigger(FailedFileDelegate::Action action, const QModelIndex &index)
{
    // The index must be valid and must belong to this dialog's list model. Any other index is
    // ignored.
    if (!index.isValid() || index.model() != m_listModel)
        return;
    const qint64 id = index.data(FailedFilesListModel::IdRole).toLongLong();
    const QString path = index.data(FailedFilesListModel::PathRole).toString();
    // An action missing from FailedFileDelegate::actions for this row is dropped. A keyboard
    // shortcut therefore does nothing where the row's own buttons would not offer it.
    if (!FailedFileDelegate::actions(index).contains(action))
        return;
    switch (action) {
    case FailedFileDelegate::Action::open:
        m_fileActions->open(path);
        break;
    case FailedFileDelegate::Action::reveal:
        m_fileActions->reveal(path);
        break;
    case FailedFileDelegate::Action::retry:
        // retrySingle takes the row number as a position in the model's failed list and does
        // nothing for a position out of range.
        runDetached(m_model->retrySingle(index.row()), "Retrying a failed file");
        break;
    case FailedFileDelegate::Action::ignore:
        // Ignore and un-ignore go by id, so a row that moved since the click is still found.
        runDetached(m_model->ignore(id), "Ignoring a failed file");
        break;
    case FailedFileDelegate::Action::unignore:
        runDetached(m_model->unignore(id), "Un-ignoring a file");
        break;
    }
}

void FailedFilesView::triggerOnCurrentRow(FailedFileDelegate::Action action)
{
    trigger(action, m_list->currentIndex());
}

void FailedFilesView::showState()
{
    // The symbols are drawn again on every call, so a palette or screen change gives them the
    // right colour and ratio.
    m_warningSymbol->setPixmap(symbol(QStringLiteral("exclamationmark.triangle.fill"),
                                      VeltoraColors::warning.resolved(palette()), 16, devicePixelRatioF()));
    m_failedSegment->setText(QStringLiteral("Failed (%1)").arg(m_model->totalFailedCount()));
    m_ignoredSegment->setText(QStringLiteral("Ignored (%1)").arg(m_model->totalIgnoredCount()));

    const bool failedSection = m_section == FailedFilesSection::failed;
    // The loading page wins over everything else. A non-empty section comes next, and only then
    // one of the empty pages.
    if (m_loading) {
        m_content->setCurrentWidget(m_loadingPage);
    } else if (!m_model->items(m_section).isEmpty()) {
        // The list page has no member of its own, so it is reached as the list's parent.
        m_content->setCurrentWidget(m_list->parentWidget());
    } else {
        const qreal ratio = devicePixelRatioF();
        // The title's font and colour are set back each time. Otherwise the error branch's medium
        // weight and normal text colour would stay after the error clears.
        m_emptyTitle->setFont(ControlFonts::systemFont(font(), 11));
        QPalette titlePalette = m_emptyTitle->palette();
        titlePalette.setColor(QPalette::WindowText, VeltoraColors::textSecondary.resolved(palette()));
        // A load error takes priority over the plain empty messages in either section, and its
        // text becomes the detail line.
        if (const std::optional<QString> &error = m_model->loadError()) {
            m_emptySymbol->setPixmap(symbol(QStringLiteral("exclamationmark.triangle"),
                                            VeltoraColors::warning.resolved(palette()), 32, ratio));
            m_emptyTitle->setText(QStringLiteral("Failed to load"));
            m_emptyTitle->setFont(ControlFonts::systemFont(font(), 11, QFont::Medium));
            titlePalette.setColor(QPalette::WindowText, palette().color(QPalette::WindowText));
            m_emptyDetail->setText(*error);
        } else if (!failedSection) {
            m_emptySymbol->setPixmap(
                symbol(QStringLiteral("eye.slash"), VeltoraColors::textSecondary.resolved(palette()), 32, ratio));
            m_emptyTitle->setText(QStringLiteral("No ignored files"));
            m_emptyDetail->clear();
        } else {
            m_emptySymbol->setPixmap(
                symbol(QStringLiteral("checkmark.circle"), VeltoraColors::success.resolved(palette()), 32, ratio));
            m_emptyTitle->setText(QStringLiteral("No failed files"));
            m_emptyDetail->clear();
        }
        m_emptyTitle->setPalette(titlePalette);
        // The detail label is hidden when it has no text, so the empty page keeps no blank line.
        m_emptyDetail->setVisible(!m_emptyDetail->text().isEmpty());
        m_content->setCurrentWidget(m_emptyPage);
    }

    const bool retrying = m_model->isRetrying();
    // Retry All and Ignore All appear only in the failed section.
    m_retryAll->setVisible(failedSection);
    m_ignoreAll->setVisible(failedSection);
    // The buttons are enabled only when no retry runs and the model's failed list has rows. This
    // is checked whichever section is showing.
    const bool canStart = !retrying && !m_model->files().isEmpty();
    m_retryAll->setEnabled(canStart);
    m_ignoreAll->setEnabled(canStart);
    // The "Retrying..." indicator shows in either section while the model is retrying.
    m_retrying->setVisible(retrying);
    if (retrying)
        m_spinner->start();
    else
        m_spinner->stop();
}

void FailedFilesView::showLog()
{
    const QStringList &lines = m_model->retryLog();
    // The log band stays hidden until the model's log has a line.
    m_logSection->setVisible(!lines.isEmpty());
    m_log->setPlainText(lines.join(u'\n'));
    // As tall as its lines, up to the design's 120.
    const int lineHeight = QFontMetrics(m_log->font()).lineSpacing();
    // The height is (lines + 1) line spacings, plus the document margin and the frame width on
    // both sides. For example, 3 lines with a spacing of 14, a margin of 8 and no frame give 4 ×
    // 14 + 16 = 72. With 10 lines the result is 170, which is capped at 120.
    const int contentHeight = int(lines.size() + 1) * lineHeight + 2 * int(m_log->document()->documentMargin())
        + 2 * m_log->frameWidth();
    m_log->setFixedHeight(std::min(120, contentHeight));
    // The log is kept scrolled to its end, so the newest line is visible.
    m_log->verticalScrollBar()->setValue(m_log->verticalScrollBar()->maximum());
}
