/*
 * Builds six actions owned by this object, each with a name, a label that doubles as its tooltip,
 * and the platform's standard key bindings where one exists. bind() ties a button to an action in
 * both directions.
 */
#include "App/Preview/PreviewControlActions.h"

#include <QAbstractButton>
#include <QAction>
#include <QKeySequence>

namespace {

QAction *makeAction(QObject *parent, const QString &name, const QString &text, const QList<QKeySequence> &keys)
{
    auto *action = new QAction(text, parent);
    action->setObjectName(name);
    action->setShortcuts(keys);
    action->setToolTip(text);
    return action;
}

}

PreviewControlActions::PreviewControlActions(QObject *parent)
    : QObject(parent)
    , m_findInPreview(makeAction(this, QStringLiteral("preview.findInPreview"), QStringLiteral("Find in Preview"),
                                 QKeySequence::keyBindings(QKeySequence::Find)))
    , m_previousMatch(makeAction(this, QStringLiteral("preview.previousMatch"), QStringLiteral("Previous match"),
                                 QKeySequence::keyBindings(QKeySequence::FindPrevious)))
    , m_nextMatch(makeAction(this, QStringLiteral("preview.nextMatch"), QStringLiteral("Next match"),
                             QKeySequence::keyBindings(QKeySequence::FindNext)))
    , m_firstMatch(makeAction(this, QStringLiteral("preview.firstMatch"), QStringLiteral("First match"), {}))
    , m_zoomIn(makeAction(this, QStringLiteral("preview.zoomIn"), QStringLiteral("Zoom In"),
                          QKeySequence::keyBindings(QKeySequence::ZoomIn)))
    , m_zoomOut(makeAction(this, QStringLiteral("preview.zoomOut"), QStringLiteral("Zoom Out"),
                           QKeySequence::keyBindings(QKeySequence::ZoomOut)))
{
}

QList<QAction *> PreviewControlActions::all() const
{
    return {m_findInPreview, m_previousMatch, m_nextMatch, m_firstMatch, m_zoomIn, m_zoomOut};
}

void PreviewControlActions::bind(QAbstractButton *button, QAction *action)
{
    // The current state is copied because enabledChanged reports only later changes.
    button->setEnabled(action->isEnabled());
    // Qt removes these connections when either object is destroyed.
    QObject::connect(button, &QAbstractButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::enabledChanged, button, &QWidget::setEnabled);
}
