/*
 * Builds the small copies button from one match's info, showing the copy count in its text and its
 * accessible name, and turns every click into showRequested carrying the group key held in m_info.
 */
#include "App/Views/Duplicates/DuplicateLocationsButton.h"

#include "App/Views/Controls/ControlFonts.h"

DuplicateLocationsButton::DuplicateLocationsButton(const DuplicateMatchInfo &info, QWidget *parent)
    : QToolButton(parent)
    , m_info(info)
{
    setObjectName(QStringLiteral("duplicateLocationsButton"));
    const QString count = QString::number(info.copyCount);
    setText(count + QStringLiteral(" copies"));
    setToolTip(QStringLiteral("Show every indexed location of this verified identical file"));
    setAccessibleName(QStringLiteral("Show ") + count + QStringLiteral(" identical file locations"));
    setAccessibleDescription(toolTip());
    setAutoRaise(true);
    setFocusPolicy(Qt::StrongFocus);
    setFont(ControlFonts::systemFont(font(), 10, QFont::DemiBold));
    setContentsMargins(0, 3, 0, 3);
    // The lambda captures this, so the key is read from the stored info each time the button is
    // clicked.
    connect(this, &QToolButton::clicked, this, [this] { emit showRequested(m_info.key); });
}
