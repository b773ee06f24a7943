/*
 * Builds an issue popover on the StatusDetailPopover base: a headline, the error as selectable
 * plain text in a scroll area with a bounded height, a note, and buttons to copy the error, show
 * the console and close. The console button stays hidden until setConsoleAvailable shows it.
 * setError sizes the label to its wrapped height, caps the area at errorAreaMaximumHeight and then
 * calls fitHeight.
 */
#include "App/Views/Status/IssueDetailsPopover.h"

#include "App/Views/AdaptiveTextColor.h"
#include "App/VeltoraColors.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

IssueDetailsPopover::IssueDetailsPopover(QWidget *parent)
    : StatusDetailPopover(parent)
{
    setObjectName(QStringLiteral("status.issueDetails"));
    QLabel *title = headline(tr("Indexing issue"));
    title->setObjectName(QStringLiteral("status.issueDetails.title"));
    rows()->addWidget(title);

    m_errorLabel = new QLabel;
    m_errorLabel->setObjectName(QStringLiteral("status.issueDetails.error"));
    // Plain text means markup in an error message is shown as written rather than interpreted.
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_errorLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A fixed width gives heightForWidth in setError a known width to wrap at; it is 16 pixels
    // narrower than the area.
    m_errorLabel->setFixedWidth(contentWidth() - 16);
    AdaptiveTextColor::attach(m_errorLabel, VeltoraColors::textPrimary);

    m_errorArea = new QScrollArea(this);
    m_errorArea->setObjectName(QStringLiteral("status.issueDetails.scroll"));
    m_errorArea->setFrameShape(QFrame::NoFrame);
    m_errorArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // widgetResizable is not set, so the label keeps its fixed size and the area scrolls when the
    // label is taller than the area.
    m_errorArea->setWidget(m_errorLabel);
    m_errorArea->setFixedWidth(contentWidth());
    m_errorArea->viewport()->setAutoFillBackground(false);
    m_errorLabel->setAutoFillBackground(false);
    rows()->addWidget(m_errorArea);

    QLabel *note = wrappingText(
        tr("This is separate from the failed-file count. The console may contain more context."), true, true);
    note->setObjectName(QStringLiteral("status.issueDetails.note"));
    rows()->addWidget(note);

    auto *copy = new QPushButton(tr("Copy error"), this);
    copy->setObjectName(QStringLiteral("status.issueDetails.copy"));
    connect(copy, &QPushButton::clicked, this, &IssueDetailsPopover::copyError);
    m_showConsole = new QPushButton(tr("Show Console"), this);
    m_showConsole->setObjectName(QStringLiteral("status.issueDetails.showConsole"));
    connect(m_showConsole, &QPushButton::clicked, this, &IssueDetailsPopover::showConsoleRequested);
    auto *close = new QPushButton(tr("Close"), this);
    close->setObjectName(QStringLiteral("status.issueDetails.close"));
    connect(close, &QPushButton::clicked, this, &IssueDetailsPopover::closeRequested);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(copy);
    buttons->addWidget(m_showConsole);
    buttons->addStretch();
    buttons->addWidget(close);
    rows()->addLayout(buttons);
    // Hidden until setConsoleAvailable(true) is called.
    m_showConsole->setVisible(false);
}

void IssueDetailsPopover::setError(const QString &error)
{
    // The isNull check lets the first call size the label even when the error equals the starting
    // m_error.
    if (error == m_error && !m_errorLabel->text().isNull())
        return;
    m_error = error;
    m_errorLabel->setText(error);
    // As high as the text, up to the area's bound; beyond it the text scrolls.
    const int wanted = m_errorLabel->heightForWidth(m_errorLabel->width());
    // A non-positive answer from heightForWidth falls back on the label's sizeHint height.
    const int height = wanted > 0 ? wanted : m_errorLabel->sizeHint().height();
    m_errorLabel->setFixedHeight(height);
    // A short error makes the area exactly as high as the text; a longer one gets the capped
    // height and scrolls.
    m_errorArea->setFixedHeight(std::min(height, errorAreaMaximumHeight));
    fitHeight();
}

void IssueDetailsPopover::setConsoleAvailable(bool available)
{
    m_showConsole->setVisible(available);
}

void IssueDetailsPopover::copyError() const
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // The clipboard is cleared before the new text is set.
    clipboard->clear();
    clipboard->setText(m_error);
}
