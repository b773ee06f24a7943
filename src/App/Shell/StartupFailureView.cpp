/*
 * Builds the failure page: a heading, a selectable message and database path, and three buttons
 * whose clicks are passed on as the view's own signals. The labels and buttons sit in a column of
 * bounded width, centred by stretches on both axes. The message label starts empty until
 * setMessage fills it.
 */
#include "App/Shell/StartupFailureView.h"

#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/Controls/ViewAccessibility.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

const QString StartupFailureView::title = QStringLiteral("Marovi could not open its index");

namespace {

// Plain text keeps markup in a reason or path from being interpreted. Strong focus with keyboard
// selection lets a keyboard user reach and copy the text. The Minimum vertical policy keeps
// wrapped lines from being squeezed.
QLabel *selectableLabel(const QString &name, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setFocusPolicy(Qt::StrongFocus);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    return label;
}

QPushButton *button(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAutoDefault(true);
    return button;
}

}

StartupFailureView::StartupFailureView(const QString &databasePath, QWidget *parent)
    : QWidget(parent)
    , m_title(new QLabel(title, this))
    , m_message(selectableLabel(QStringLiteral("startupFailure.message"), ControlFonts::systemFont(font(), 13), this))
    , m_path(selectableLabel(QStringLiteral("startupFailure.databasePath"), ControlFonts::systemFont(font(), 10), this))
{
    setObjectName(QStringLiteral("startupFailureView"));
    m_title->setObjectName(QStringLiteral("startupFailure.title"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setFont(ControlFonts::systemFont(font(), 17, QFont::DemiBold));
    ViewAccessibility::markHeading(m_title);
    m_path->setText(databasePath);
    // The path gets a fixed accessible name because its text is the path itself; the message is
    // instead named by its own text in setMessage.
    m_path->setAccessibleName(QStringLiteral("Database"));

    auto *tryAgain = button(QStringLiteral("Try Again"), QStringLiteral("startupFailure.tryAgain"), this);
    auto *showDataFolder =
        button(QStringLiteral("Show Data Folder"), QStringLiteral("startupFailure.showDataFolder"), this);
    auto *quit = button(QStringLiteral("Quit"), QStringLiteral("startupFailure.quit"), this);
    connect(tryAgain, &QPushButton::clicked, this, &StartupFailureView::tryAgainRequested);
    connect(showDataFolder, &QPushButton::clicked, this, &StartupFailureView::showDataFolderRequested);
    connect(quit, &QPushButton::clicked, this, &StartupFailureView::quitRequested);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(tryAgain, 0, Qt::AlignVCenter);
    buttons->addWidget(showDataFolder, 0, Qt::AlignVCenter);
    buttons->addWidget(quit, 0, Qt::AlignVCenter);
    // The trailing stretch keeps the buttons at the row's leading edge.
    buttons->addStretch();

    // The stack keeps its leading edge and minimum width, centred in a wider window.
    // Stretches rather than alignment flags centre it, so its wrapping labels are asked
    // for their height at the width they get.
    auto *stack = new QWidget(this);
    stack->setObjectName(QStringLiteral("startupFailure.stack"));
    // With margins of 28 on each side, a 520-wide stack leaves 464 pixels for text, and a 720-wide
    // one leaves 664.
    stack->setMinimumWidth(minimumStackWidth);
    stack->setMaximumWidth(maximumStackWidth);
    auto *column = new QVBoxLayout(stack);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(spacing);
    column->addWidget(m_title);
    column->addWidget(m_message);
    column->addWidget(m_path);
    column->addLayout(buttons);

    auto *row = new QHBoxLayout;
    row->addStretch();
    // Stretch factor 1 lets the stack widen to its maximum before the side stretches take what is
    // left.
    row->addWidget(stack, 1);
    row->addStretch();
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addStretch();
    page->addLayout(row);
    page->addStretch();
    // The title is left out of the tab chain because a QLabel takes no focus by default; focus
    // goes from the message through the path to the buttons in order.
    setTabOrder(m_message, m_path);
    setTabOrder(m_path, tryAgain);
    setTabOrder(tryAgain, showDataFolder);
    setTabOrder(showDataFolder, quit);
}

QString StartupFailureView::message() const
{
    return m_message->text();
}

void StartupFailureView::setMessage(const QString &message)
{
    m_message->setText(message);
    // The accessible name follows the text, so a screen reader announces the reason itself.
    m_message->setAccessibleName(message);
}
