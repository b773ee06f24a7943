/*
 * Registers the help window and privacy policy states of the UI tour. Each state is a lambda that
 * the tour calls with its context to build one top-level widget. Every state first sets the look
 * through the context. It then builds either a help guide view, over a navigation object whose
 * topic and query are set before the view exists, or a plain privacy view. Most states come in a
 * light and a dark variant from one loop; the rest pin one appearance and add a scroll, a live
 * appearance switch or a narrow size.
 */
#include "UiTour/UiTour.h"

#include "App/AppTheme.h"
#include "App/Help/HelpGuideView.h"
#include "App/Help/HelpNavigation.h"
#include "App/Help/PrivacyPolicyView.h"
#include "Help/HelpTestSupport.h"

#include <QKeySequence>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace {


// Builds a help guide view at the given size, defaulting to the view's own default size. No topic
// leaves the navigation without one, and an empty query sets no search text. The look is set
// before any widget is made.
std::unique_ptr<QWidget> help(const UiTourContext &context, const QString &appearance, std::optional<HelpTopic> topic,
                              const QString &query, QSize size = HelpGuideView::defaultSize)
{
    context.setLook(toString(AppTheme::atlas), appearance);
    // The navigation is made without a parent and passed to the view by reference. Reparenting it
    // to the view below makes the view own it, so it is deleted together with the view.
    auto *navigation = new HelpNavigation;
    navigation->setTopic(topic);
    navigation->setQuery(query);
    auto view = std::make_unique<HelpGuideView>(*navigation, HelpGuide(applicationBindings()));
    navigation->setParent(view.get());
    view->resize(size);
    return view;
}

std::unique_ptr<QWidget> privacy(const UiTourContext &context, const QString &appearance)
{
    context.setLook(toString(AppTheme::atlas), appearance);
    return std::make_unique<PrivacyPolicyView>();
}

}

void registerHelpStates(UiTour &tour)
{
    // Each appearance yields five states named with the appearance as a suffix, such as
    // "search-dark" under "help"; the privacy states use the appearance alone as their name.
    for (const QString &appearance : {QStringLiteral("light"), QStringLiteral("dark")}) {
        tour.add(QStringLiteral("help"), QStringLiteral("start-") + appearance, [appearance](const UiTourContext &c) {
            return help(c, appearance, std::nullopt, QString());
        });
        tour.add(QStringLiteral("help"), QStringLiteral("searching-") + appearance,
                 [appearance](const UiTourContext &c) { return help(c, appearance, HelpTopic::searching, QString()); });
        tour.add(QStringLiteral("help"), QStringLiteral("search-") + appearance, [appearance](const UiTourContext &c) {
            return help(c, appearance, HelpTopic::searching, QStringLiteral("OCR mail"));
        });
        // Same topic as the search state with a different query; it is registered as the no-match
        // state.
        tour.add(QStringLiteral("help"), QStringLiteral("no-match-") + appearance,
                 [appearance](const UiTourContext &c) {
                     return help(c, appearance, HelpTopic::searching, QStringLiteral("OCR backup"));
                 });
        tour.add(QStringLiteral("privacy"), appearance,
                 [appearance](const UiTourContext &c) { return privacy(c, appearance); });
    }
    tour.add(QStringLiteral("help"), QStringLiteral("shortcuts"), [](const UiTourContext &c) {
        return help(c, QStringLiteral("dark"), HelpTopic::shortcuts, QString());
    });
    tour.add(QStringLiteral("help"), QStringLiteral("troubleshooting"), [](const UiTourContext &c) {
        return help(c, QStringLiteral("light"), HelpTopic::troubleshooting, QString());
    });
    tour.add(QStringLiteral("help"), QStringLiteral("troubleshooting-support-dark"), [](const UiTourContext &c) {
        auto view = help(c, QStringLiteral("dark"), HelpTopic::troubleshooting, QString());
        // The support block ends the article: the picture shows the article scrolled to it.
        auto *scroll = view->findChild<QScrollArea *>(QStringLiteral("help.content"));
        // A zero-delay timer runs once control is back in the event loop, after the tour has taken
        // the view. The content widget is first resized to its contents, so the scroll bar's
        // maximum covers the whole article. With the scroll area as context, the call is dropped
        // if the view has been deleted before then.
        QTimer::singleShot(0, scroll, [scroll] {
            scroll->widget()->adjustSize();
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        });
        return view;
    });
    // Opened in light, then the appearance switches to dark while the window is open.
    tour.add(QStringLiteral("help"), QStringLiteral("troubleshooting-switched-dark"), [](const UiTourContext &c) {
        auto view = help(c, QStringLiteral("light"), HelpTopic::troubleshooting, QString());
        // The view is shown before the look changes, so the switch reaches a window that is
        // already on screen.
        view->show();
        c.setLook(toString(AppTheme::atlas), QStringLiteral("dark"));
        return view;
    });
    tour.add(QStringLiteral("help"), QStringLiteral("settings-narrow"), [](const UiTourContext &c) {
        // Uses the view's minimum content size instead of its default size.
        return help(c, QStringLiteral("light"), HelpTopic::settings, QString(), HelpGuideView::minimumContentSize);
    });
}
