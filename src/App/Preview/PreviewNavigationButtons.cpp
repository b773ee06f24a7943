/*
 * Builds the footer's row of previous, next and first buttons, each made from its action's text
 * and a symbol name and tied to the action by PreviewControlActions::bind. The buttons exist from
 * construction, so the accessors can hand them out at once; the row has no margins and 6 pixels
 * between buttons, and its fixed policy keeps it at its hint.
 */
#include "App/Preview/PreviewNavigationButtons.h"

#include "App/Preview/PreviewControlActions.h"
#include "App/Views/Controls/PreviewFooterButton.h"

#include <QAction>
#include <QHBoxLayout>

namespace {

PreviewFooterButton *footerButton(QAction *action, const QString &systemImage, const QString &name, QWidget *parent)
{
    // The caption comes from the action's text at creation time.
    auto *button = new PreviewFooterButton(action->text(), systemImage, parent);
    button->setObjectName(name);
    PreviewControlActions::bind(button, action);
    return button;
}

}

PreviewNavigationButtons::PreviewNavigationButtons(const PreviewControlActions &actions, QWidget *parent)
    : QWidget(parent)
    , m_previous(footerButton(actions.previousMatch(), QStringLiteral("chevron.up"),
                              QStringLiteral("previewFooter.previousMatch"), this))
    , m_next(footerButton(actions.nextMatch(), QStringLiteral("chevron.down"), QStringLiteral("previewFooter.nextMatch"),
                          this))
    , m_first(footerButton(actions.firstMatch(), QStringLiteral("arrow.up.to.line"),
                           QStringLiteral("previewFooter.firstMatch"), this))
{
    setObjectName(QStringLiteral("previewFooter.navigation"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    for (PreviewFooterButton *button : {m_previous, m_next, m_first})
        row->addWidget(button, 0, Qt::AlignVCenter);
}
