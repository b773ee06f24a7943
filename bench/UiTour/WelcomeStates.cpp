/*
 * Registers welcome-view states: one for every app theme in both light and dark at 1000 by 680,
 * named "<theme>-<appearance>", and a final narrow dark ember state at 360 by 560. welcome sets
 * the chosen look before building the view, so the view is created under that look.
 */
#include "UiTour/UiTour.h"

#include "App/AppTheme.h"
#include "App/Views/Welcome/WelcomeView.h"
#include "Model/AppPreferences.h"

namespace {

std::unique_ptr<QWidget> welcome(const UiTourContext &context, AppTheme theme, const QString &appearance, QSize size)
{
    context.setLook(toString(theme), appearance);
    auto view = std::make_unique<WelcomeView>(context.preferences, false);
    view->setWindowTitle(QStringLiteral("Marovi"));
    view->resize(size);
    return view;
}

}

void registerWelcomeStates(UiTour &tour)
{
    for (AppTheme theme : allAppThemes) {
        for (const QString &appearance : {QStringLiteral("light"), QStringLiteral("dark")}) {
            tour.add(QStringLiteral("welcome"), toString(theme) + u'-' + appearance,
                     [theme, appearance](const UiTourContext &context) {
                         return welcome(context, theme, appearance, QSize(1000, 680));
                     });
        }
    }
    // The narrow state comes last, after all the theme pairs.
    tour.add(QStringLiteral("welcome"), QStringLiteral("narrow"), [](const UiTourContext &context) {
        return welcome(context, AppTheme::ember, QStringLiteral("dark"), QSize(360, 560));
    });
}
