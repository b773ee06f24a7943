/*
 * Widget tests for the help window and its navigation state. Each test builds a HelpWindowFixture,
 * which owns a HelpNavigation and a shown HelpGuideView made from it. The test then steers the
 * window either through the navigation object (setTopic, setQuery, as a menu command would) or
 * with simulated clicks and key presses. It reads the result back from the navigation state and
 * from child widgets found by object name. Expected titles come from titlesOf, which reads the
 * bundled guide, or from custom JSON content built by guideWithSections.
 */
#include "App/Help/HelpGuideView.h"
#include "App/Help/HelpNavigation.h"
#include "App/Help/HelpResultCard.h"
#include "App/Help/PrivacyPolicyView.h"
#include "App/VeltoraColors.h"
#include "App/Views/Theme/AppearanceController.h"
#include "Help/HelpTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Owns one window for one test. The default guide carries the application's bindings and a fixed
// identity, so tests that only care about topics and search need no arguments.
struct HelpWindowFixture {
    explicit HelpWindowFixture(HelpGuide guide = HelpGuide(applicationBindings()),
                               HelpSupport::AppIdentity identity = {"1.4", "212", "Ubuntu 24.04 LTS"})
        : view(navigation, std::move(guide), std::move(identity))
    {
        // Showing the view is needed because isVisible() on the clear button is only true once
        // every ancestor is shown, and the mouse clicks below act on laid-out, visible widgets.
        view.show();
    }

    // These lookups dereference the findChild result directly, so they assume a child with that
    // object name exists at the time of the call.
    QString title() const { return view.findChild<QLabel *>("help.title")->text(); }
    QString subtitle() const { return view.findChild<QLabel *>("help.subtitle")->text(); }
    QLineEdit *search() const { return view.findChild<QLineEdit *>("help.search"); }
    QWidget *clear() const { return view.findChild<QWidget *>("help.clearSearch"); }
    QListWidget *topics() const { return view.findChild<QListWidget *>("help.topics"); }
    // Only the scroll area's inner widget is returned. The lookups below therefore search the
    // article alone, not the sidebar list, and a call made after a topic change sees whatever is
    // shown then.
    QWidget *content() const { return view.findChild<QScrollArea *>("help.content")->widget(); }
    // Collects the article's section headings in the order findChildren returns them; tests
    // compare that order with the guide's own section order.
    QStringList sectionTitles() const
    {
        QStringList titles;
        for (auto *label : content()->findChildren<QLabel *>("help.section.title"))
            titles << label->text();
        return titles;
    }
    QPushButton *button(const char *name) const { return content()->findChild<QPushButton *>(name); }
    // Finds a search result card by its helpTopic property, compared with the topic's raw value;
    // returns nullptr when the current content has no card for that topic.
    HelpResultCard *resultFor(HelpTopic topic) const
    {
        for (auto *card : content()->findChildren<HelpResultCard *>()) {
            if (card->property("helpTopic").toString() == rawValue(topic))
                return card;
        }
        return nullptr;
    }
    // Returns the text of every example copy button, in findChildren order, so a test can see
    // which ones read "Copied".
    QStringList copyLabels() const
    {
        QStringList labels;
        for (auto *button : content()->findChildren<QPushButton *>("help.example.copy"))
            labels << button->text();
        return labels;
    }
    // Types into the search field as a person would.
    void type(const QString &text) const
    {
        search()->setFocus();
        search()->selectAll();
        QTest::keyClicks(search(), text);
    }

    // Declared before view, so it is constructed first and exists when view's constructor receives
    // it; it is also destroyed after the view.
    HelpNavigation navigation;
    HelpGuideView view;
};

// Reads titles from a guide built without bindings. The tests compare these titles with views
// built with bindings, so they rely on section titles not depending on the bindings.
QStringList titlesOf(HelpTopic topic)
{
    QStringList titles;
    for (const HelpSection &section : HelpGuide().sections(topic))
        titles << section.title;
    return titles;
}

// Content whose Getting Started holds the given sections, every other topic one plain section.
HelpGuide guideWithSections(const QJsonArray &sections)
{
    // Every topic must be present, because parsing refuses content that lacks one (see the "is
    // missing" case in the search tests).
    QJsonArray topics;
    for (HelpTopic topic : allHelpTopics) {
        topics.append(QJsonObject {
            {"id", rawValue(topic)},
            {"title", rawValue(topic)},
            {"subtitle", QStringLiteral("Subtitle")},
            {"symbol", QStringLiteral("gearshape")},
            {"sections", topic == HelpTopic::gettingStarted
                             ? sections
                             : QJsonArray {QJsonObject {{"title", "Section"}, {"text", "Text"}}}},
        });
    }
    // A static list keeps each parsed content alive until the process ends, so it outlives any
    // guide and fixture built from it. The optional returned by parse is dereferenced unchecked,
    // which relies on this JSON always being complete.
    static std::vector<std::unique_ptr<HelpContent>> kept;
    kept.push_back(std::make_unique<HelpContent>(
        *HelpContent::parse(QJsonDocument(QJsonObject {{"topics", topics}}).toJson())));
    // No bindings are passed, so the shortcuts topic has no rows here.
    return HelpGuide({}, *kept.back());
}

}

// Opened before any topic was chosen, the window shows Getting Started with its two
// buttons and selects no topic in the list.
TEST(HelpGuideView, WithoutATopicShowsGettingStarted)
{
    HelpWindowFixture fixture;
    EXPECT_EQ(fixture.title(), QStringLiteral("Getting Started"));
    EXPECT_EQ(fixture.subtitle(), QStringLiteral("From your first folder to your first result."));
    // The scroll identity names what is shown; later tests rely on a change of identity resetting
    // the scroll position.
    EXPECT_EQ(fixture.view.scrollIdentity(), QStringLiteral("gettingStarted"));
    EXPECT_EQ(fixture.sectionTitles(), titlesOf(HelpTopic::gettingStarted));
    // Getting Started is shown without its row being selected, because no topic has been chosen
    // yet.
    EXPECT_TRUE(fixture.topics()->selectedItems().isEmpty());
    // The clear button stays hidden while the query is empty.
    EXPECT_FALSE(fixture.clear()->isVisible());

    // The start page's button chooses Indexing & OCR, which both sets the navigation topic and
    // selects that topic's row.
    QTest::mouseClick(fixture.button("help.understandOCR"), Qt::LeftButton);
    EXPECT_EQ(fixture.navigation.topic(), HelpTopic::indexing);
    EXPECT_EQ(fixture.title(), QStringLiteral("Indexing & OCR"));
    ASSERT_EQ(fixture.topics()->selectedItems().size(), 1);
    // Each topic row stores its identifier under Qt::UserRole + 1, so the selected row can be
    // checked without relying on its visible text.
    EXPECT_EQ(fixture.topics()->selectedItems().first()->data(Qt::UserRole + 1).toString(),
              QStringLiteral("help.indexing"));
    // Once a topic is chosen, the start page is rebuilt without its buttons.
    EXPECT_EQ(fixture.button("help.understandOCR"), nullptr);
}

// Return opens the first matching topic and ends the search; with nothing to search for,
// or nothing found, it does nothing. Spaces alone show the clear button and keep the article.
TEST(HelpGuideView, ReturnInTheSearchField)
{
    const struct {
        QString typed;
        std::optional<HelpTopic> topic;
        QString query;
        QString title;
        bool clearShown;
    } cases[] = {
        {"   ", std::nullopt, "   ", "Getting Started", true},
        {"OCR mail", HelpTopic::searching, "", "Searching", false},
        {"resume", HelpTopic::indexing, "", "Indexing & OCR", false},
        {"OCR backup", std::nullopt, "OCR backup", "Search Help", true},
    };
    for (const auto &c : cases) {
        HelpWindowFixture fixture;
        fixture.type(c.typed);
        // The navigation query follows every keystroke, before Return is pressed.
        EXPECT_EQ(fixture.navigation.query(), c.typed);
        QTest::keyClick(fixture.search(), Qt::Key_Return);
        EXPECT_EQ(fixture.navigation.topic(), c.topic) << c.typed.toStdString();
        EXPECT_EQ(fixture.navigation.query(), c.query) << c.typed.toStdString();
        EXPECT_EQ(fixture.search()->text(), c.query) << c.typed.toStdString();
        EXPECT_EQ(fixture.title(), c.title) << c.typed.toStdString();
        EXPECT_EQ(fixture.clear()->isVisible(), c.clearShown) << c.typed.toStdString();
    }
}

// The subtitle counts the matching topics; with none, "Browse all topics" brings back the
// topic shown before the search.
TEST(HelpGuideView, SearchResultsAndTheirCount)
{
    const struct {
        QString query;
        QString subtitle;
        int cards;
    } cases[] = {
        {"F1", "1 matching topic", 1},
        {"ocr", "4 matching topics", 4},
        {"OCR backup", "0 matching topics", 0},
    };
    for (const auto &c : cases) {
        HelpWindowFixture fixture;
        // A topic is chosen before searching so that "Browse all topics" has a known topic to
        // return to.
        fixture.navigation.setTopic(HelpTopic::previews);
        fixture.type(c.query);
        EXPECT_EQ(fixture.title(), QStringLiteral("Search Help"));
        EXPECT_EQ(fixture.subtitle(), c.subtitle);
        EXPECT_EQ(fixture.view.scrollIdentity(), QStringLiteral("search-results"));
        EXPECT_EQ(fixture.content()->findChildren<HelpResultCard *>().size(), c.cards) << c.query.toStdString();
        QPushButton *browse = fixture.button("help.browseAllTopics");
        // The browse button exists exactly when the search found no cards.
        EXPECT_EQ(browse != nullptr, c.cards == 0) << c.query.toStdString();
        if (browse) {
            QTest::mouseClick(browse, Qt::LeftButton);
            EXPECT_EQ(fixture.title(), QStringLiteral("Previews"));
            EXPECT_EQ(fixture.sectionTitles(), titlesOf(HelpTopic::previews));
        }
    }
}

// Choosing, from wherever, a topic other than the shown one ends the search; choosing the
// shown one in the list changes nothing, while its search result still ends the search.
TEST(HelpGuideView, ChoosingATopicEndsTheSearch)
{
    HelpWindowFixture fixture;
    fixture.navigation.setTopic(HelpTopic::searching);
    fixture.type(QStringLiteral("ocr"));

    QListWidget *topics = fixture.topics();
    // List row indices are the topic's integer value plus one, because row 0 is the Explore
    // heading. This relies on HelpTopic's values following the list order from zero.
    const QRect searchingRow = topics->visualItemRect(topics->item(int(HelpTopic::searching) + 1));
    // Clicking the row of the topic already shown keeps the search and its query.
    QTest::mouseClick(topics->viewport(), Qt::LeftButton, {}, searchingRow.center());
    EXPECT_EQ(fixture.navigation.query(), QStringLiteral("ocr"));
    EXPECT_TRUE(fixture.view.isSearching());

    // A click on the result card for that same topic does end the search, clearing the query while
    // the topic stays the same.
    QTest::mouseClick(fixture.resultFor(HelpTopic::searching), Qt::LeftButton);
    EXPECT_EQ(fixture.navigation.topic(), HelpTopic::searching);
    EXPECT_EQ(fixture.navigation.query(), QString());

    // Return on a search whose first match is the shown topic ends the search too.
    fixture.type(QStringLiteral("near/15"));
    QTest::keyClick(fixture.search(), Qt::Key_Return);
    EXPECT_EQ(fixture.navigation.topic(), HelpTopic::searching);
    EXPECT_EQ(fixture.navigation.query(), QString());
    EXPECT_EQ(fixture.sectionTitles(), titlesOf(HelpTopic::searching));

    fixture.type(QStringLiteral("ocr"));
    const QRect indexingRow = topics->visualItemRect(topics->item(int(HelpTopic::indexing) + 1));
    // Clicking another topic's row while searching opens that topic and clears the query.
    QTest::mouseClick(topics->viewport(), Qt::LeftButton, {}, indexingRow.center());
    EXPECT_EQ(fixture.navigation.topic(), HelpTopic::indexing);
    EXPECT_EQ(fixture.navigation.query(), QString());

    // A menu command steers the open window the same way.
    fixture.type(QStringLiteral("ocr"));
    // Setting the topic directly on the navigation object also empties the search field, shows the
    // new topic and selects its row.
    fixture.navigation.setTopic(HelpTopic::troubleshooting);
    EXPECT_EQ(fixture.search()->text(), QString());
    EXPECT_EQ(fixture.title(), QStringLiteral("Troubleshooting"));
    EXPECT_EQ(fixture.topics()->selectedItems().value(0), topics->item(int(HelpTopic::troubleshooting) + 1));
}

// The Explore heading above the topics is never chosen: a click on it and an arrow key up from
// the first topic leave that topic chosen.
TEST(HelpGuideView, TheHeadingIsNotChosenByTheMouseOrTheKeys)
{
    HelpWindowFixture fixture;
    fixture.navigation.setTopic(HelpTopic::gettingStarted);
    QListWidget *topics = fixture.topics();
    // A click on row 0, the heading, leaves the chosen topic and its selected row unchanged.
    QTest::mouseClick(topics->viewport(), Qt::LeftButton, {}, topics->visualItemRect(topics->item(0)).center());
    EXPECT_EQ(fixture.navigation.topic(), HelpTopic::gettingStarted);
    EXPECT_EQ(topics->selectedItems().value(0), topics->item(int(HelpTopic::gettingStarted) + 1));

    topics->setFocus();
    // Up from the first topic row would land on the heading; the selection must stay on Getting
    // Started.
    QTest::keyClick(topics, Qt::Key_Up);
    EXPECT_EQ(fixture.navigation.topic(), HelpTopic::gettingStarted);
    EXPECT_EQ(topics->selectedItems().value(0), topics->item(int(HelpTopic::gettingStarted) + 1));
}

// A copied example reads "Copied" (every example with the same query does), the label moves
// to the next one copied, and another topic turns every label back.
TEST(HelpGuideView, CopiedLabelsFollowTheLastCopy)
{
    // Two sections share the example "alpha", so copying one "alpha" must mark both.
    const QJsonArray sections {
        QJsonObject {{"title", "One"},
                     {"text", "Text"},
                     {"examples", QJsonArray {QJsonObject {{"query", "alpha"}, {"note", "a"}},
                                              QJsonObject {{"query", "beta"}, {"note", "b"}}}}},
        QJsonObject {{"title", "Two"},
                     {"text", "Text"},
                     {"examples", QJsonArray {QJsonObject {{"query", "alpha"}, {"note", "again"}}}}},
    };
    HelpWindowFixture fixture(guideWithSections(sections));
    const auto copyButton = [&](int index) {
        return fixture.content()->findChildren<QPushButton *>("help.example.copy").value(index);
    };
    // Three copy buttons in section order: alpha, beta, alpha.
    EXPECT_EQ(fixture.copyLabels(), (QStringList {"Copy", "Copy", "Copy"}));
    // The accessible name carries the example's query, so each button is distinguishable to
    // assistive technology.
    EXPECT_EQ(copyButton(1)->accessibleName(), QStringLiteral("Copy example: beta"));

    QTest::mouseClick(copyButton(0), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("alpha"));
    // Copying the first "alpha" marks both "alpha" buttons, since the label follows the copied
    // text rather than a single button.
    EXPECT_EQ(fixture.copyLabels(), (QStringList {"Copied", "Copy", "Copied"}));

    QTest::mouseClick(copyButton(1), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("beta"));
    // Copying "beta" moves the mark: both "alpha" buttons go back to "Copy".
    EXPECT_EQ(fixture.copyLabels(), (QStringList {"Copy", "Copied", "Copy"}));

    // Leaving the topic and coming back clears the remembered copied text, so every label resets.
    fixture.navigation.setTopic(HelpTopic::searching);
    fixture.navigation.setTopic(HelpTopic::gettingStarted);
    EXPECT_EQ(fixture.view.copiedText(), std::nullopt);
    EXPECT_EQ(fixture.copyLabels(), (QStringList {"Copy", "Copy", "Copy"}));
}

// Troubleshooting's support block shows the application information from the values given
// and copies it; another topic turns its label back.
TEST(HelpGuideView, AppInfoIsCopied)
{
    const struct {
        HelpSupport::AppIdentity identity;
        QString info;
    } cases[] = {
        {{"1.4", "212", "Ubuntu 24.04 LTS"}, "Marovi 1.4 (build 212)\nUbuntu 24.04 LTS"},
        {{"", "", ""}, "Marovi Unknown (build Unknown)\nUnknown"},
        {{"0.1.0", "7", "Fedora Linux 41 (Workstation Edition)"},
         "Marovi 0.1.0 (build 7)\nFedora Linux 41 (Workstation Edition)"},
    };
    for (const auto &c : cases) {
        // The text is checked both as computed by appInfo and as shown in the support block's
        // label.
        EXPECT_EQ(HelpSupport::appInfo(c.identity), c.info);
        HelpWindowFixture fixture(HelpGuide(applicationBindings()), c.identity);
        fixture.navigation.setTopic(HelpTopic::troubleshooting);
        EXPECT_EQ(fixture.content()->findChild<QLabel *>("help.appInfo")->text(), c.info);
        QTest::mouseClick(fixture.button("help.copyAppInfo"), Qt::LeftButton);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.info);
        EXPECT_EQ(fixture.button("help.copyAppInfo")->text(), QStringLiteral("Copied App Info"));
        // Switching to another topic and back resets the button from "Copied App Info" to "Copy
        // App Info".
        fixture.navigation.setTopic(HelpTopic::settings);
        fixture.navigation.setTopic(HelpTopic::troubleshooting);
        EXPECT_EQ(fixture.button("help.copyAppInfo")->text(), QStringLiteral("Copy App Info"));
    }
    // Called with no identity, appInfo reads the running system's values, none of which may come
    // out as "Unknown".
    EXPECT_FALSE(HelpSupport::appInfo().contains(QStringLiteral("Unknown")));
    // The space in the subject must be percent-encoded as %20 in the encoded URL.
    EXPECT_EQ(HelpSupport::emailUrl().toEncoded(), QByteArray("mailto:support@marovi.app?subject=Marovi%20support"));
}

// The shortcut rows are the bindings given, divided from one another; a single row has no
// divider, and the row taken as last is the one with the last row's keys.
TEST(HelpGuideView, ShortcutRowsAndDividers)
{
    const QList<HelpShortcutBinding> one {{QStringLiteral("Open Marovi Help"), QKeySequence(Qt::Key_F1)}};
    const QList<HelpShortcutBinding> sameKeysLast {
        {QStringLiteral("First"), QKeySequence(Qt::Key_F2)},
        {QStringLiteral("Second"), QKeySequence(Qt::Key_F3)},
        {QStringLiteral("Third"), QKeySequence(Qt::Key_F2)},
    };
    const struct {
        QList<HelpShortcutBinding> bindings;
        QStringList keys;
        int dividers;
    } cases[] = {
        {one, {"F1"}, 0},
        {applicationBindings(),
         {"Ctrl+L", "Ctrl+F", "Ctrl+1", "Ctrl+2", "Up / Down", "Return", "Space / Ctrl+Y", "Ctrl+,", "F1", "Ctrl+W",
          "Ctrl+Q"},
         10},
        {sameKeysLast, {"F2", "F3", "F2"}, 1},
    };
    for (const auto &c : cases) {
        // Braces pass only the guide, so the default identity is used.
        HelpWindowFixture fixture {HelpGuide(c.bindings)};
        fixture.navigation.setTopic(HelpTopic::shortcuts);
        QStringList keys;
        for (auto *label : fixture.content()->findChildren<QLabel *>("help.shortcut.keys"))
            keys << label->text();
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(fixture.content()->findChildren<QWidget *>("help.shortcut.divider").size(), c.dividers);
    }
}

// The topic-specific links: settings and the privacy notice are asked for, not opened here.
TEST(HelpGuideView, SettingsAndPrivacyLinks)
{
    const struct {
        HelpTopic topic;
        bool settings;
        bool privacy;
    } cases[] = {
        {HelpTopic::gettingStarted, false, false},
        {HelpTopic::settings, true, true},
        {HelpTopic::troubleshooting, false, true},
        {HelpTopic::shortcuts, false, false},
    };
    for (const auto &c : cases) {
        HelpWindowFixture fixture;
        fixture.navigation.setTopic(c.topic);
        // The spies are created after the topic change, so they count only the clicks below.
        QSignalSpy settings(&fixture.view, &HelpGuideView::settingsRequested);
        QSignalSpy privacy(&fixture.view, &HelpGuideView::privacyPolicyRequested);
        EXPECT_EQ(fixture.button("help.openSettings") != nullptr, c.settings) << rawValue(c.topic).toStdString();
        EXPECT_EQ(fixture.button("help.readPrivacyPolicy") != nullptr, c.privacy) << rawValue(c.topic).toStdString();
        if (c.settings)
            QTest::mouseClick(fixture.button("help.openSettings"), Qt::LeftButton);
        if (c.privacy)
            QTest::mouseClick(fixture.button("help.readPrivacyPolicy"), Qt::LeftButton);
        // Each button emits its request once per click, and the view opens nothing itself.
        EXPECT_EQ(settings.count(), c.settings ? 1 : 0);
        EXPECT_EQ(privacy.count(), c.privacy ? 1 : 0);
    }
}

// A new scroll identity (another topic, the start or end of a search) begins at the top; the
// same identity, as while a search is typed on, keeps its place.
TEST(HelpGuideView, ScrollAreaStartsAtTheTopOfWhatIsNew)
{
    HelpWindowFixture fixture;
    // At the minimum size the content is taller than the viewport, so the scroll bar has a range
    // to move in.
    fixture.view.resize(HelpGuideView::minimumContentSize);
    QScrollBar *bar = fixture.view.findChild<QScrollArea *>("help.content")->verticalScrollBar();
    const auto scrollDown = [&] {
        // Layout may finish after further events, so the lambda waits until the bar has a range
        // before scrolling to the bottom.
        EXPECT_TRUE(waitUntil([&] { return bar->maximum() > 0; }));
        bar->setValue(bar->maximum());
        return bar->value();
    };
    fixture.navigation.setTopic(HelpTopic::troubleshooting);
    EXPECT_GT(scrollDown(), 0);
    // A query of spaces alone does not start a search, so the identity stays "troubleshooting" and
    // the scroll position is kept.
    fixture.navigation.setQuery(QStringLiteral("   "));
    EXPECT_EQ(fixture.view.scrollIdentity(), QStringLiteral("troubleshooting"));
    EXPECT_GT(bar->value(), 0);

    // A new topic is a new identity, so scrolling restarts at the top.
    fixture.navigation.setTopic(HelpTopic::indexing);
    EXPECT_EQ(bar->value(), 0);

    fixture.navigation.setQuery(QStringLiteral("e"));
    EXPECT_EQ(fixture.view.scrollIdentity(), QStringLiteral("search-results"));
    const int searched = scrollDown();
    EXPECT_GT(searched, 0);
    // A longer query is still "search-results", so the position reached at the end of the results
    // is kept.
    fixture.navigation.setQuery(QStringLiteral("e "));
    EXPECT_EQ(bar->value(), searched);

    // Clearing the query returns to the topic's identity, which counts as new and starts at the
    // top.
    fixture.navigation.setQuery(QString());
    EXPECT_EQ(bar->value(), 0);
}

TEST(HelpNavigation, AnnouncesOnlyChanges)
{
    HelpNavigation navigation;
    QSignalSpy topic(&navigation, &HelpNavigation::topicChanged);
    QSignalSpy query(&navigation, &HelpNavigation::queryChanged);
    // A fresh navigation already has no topic and an empty query, so these calls change nothing
    // and emit nothing.
    navigation.setTopic(std::nullopt);
    navigation.setQuery(QString());
    navigation.setTopic(HelpTopic::results);
    navigation.setTopic(HelpTopic::results);
    navigation.setQuery(QStringLiteral("ocr"));
    navigation.setQuery(QStringLiteral("ocr"));
    // Only the first setTopic(results) and the first setQuery("ocr") change the value; the
    // repeated calls emit nothing, giving one signal each.
    EXPECT_EQ(topic.count(), 1);
    EXPECT_EQ(query.count(), 1);
    // The topic is also readable as a Qt property holding a std::optional<HelpTopic>.
    EXPECT_EQ(navigation.property("topic").value<std::optional<HelpTopic>>(), HelpTopic::results);
}

// With the help and privacy windows open, an appearance switch redraws their links and
// symbols in the new appearance's colours.
TEST(HelpGuideView, LinksAndSymbolsFollowAnAppearanceSwitch)
{
    HelpWindowFixture help;
    help.navigation.setTopic(HelpTopic::troubleshooting);
    PrivacyPolicyView privacy;
    privacy.show();
    const QPalette before = QApplication::palette();
    // Any fixed accent works here, as long as both palettes are built from the same one.
    const QColor accent = QColor::fromRgbF(0.20f, 0.45f, 0.85f);
    // Whether the widget draws the colour in any of its fully covered pixels.
    const auto draws = [](QWidget *widget, const QColor &colour) {
        const QImage image = widget->grab().toImage();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.alpha() == 255 && pixel.rgb() == colour.rgb())
                    return true;
            }
        }
        return false;
    };
    const QList<QWidget *> links {help.view.findChild<QWidget *>("help.contactSupport"),
                                  help.content()->findChild<QWidget *>("help.emailSupport"),
                                  privacy.findChild<QWidget *>("privacy.onlinePolicy"),
                                  privacy.findChild<QWidget *>("privacy.contactSupport")};
    // The first label under the search field's parent is taken as the field's symbol, whose colour
    // must follow the palette too.
    auto *glass = help.search()->parentWidget()->findChild<QLabel *>();
    // Light, then dark, then light again, so that the switch is checked in both directions.
    for (const bool dark : {false, true, false}) {
        const QPalette palette
            = dark ? AppearanceController::darkPalette(accent) : AppearanceController::lightPalette(accent);
        const QPalette other
            = dark ? AppearanceController::lightPalette(accent) : AppearanceController::darkPalette(accent);
        QApplication::setPalette(palette);
        QCoreApplication::processEvents();
        for (QWidget *link : links) {
            ASSERT_NE(link, nullptr);
            EXPECT_TRUE(draws(link, palette.color(QPalette::Link))) << dark << ' ' << link->objectName().toStdString();
            // The colour of the other appearance must no longer appear, which shows that the
            // widget was actually redrawn.
            EXPECT_FALSE(draws(link, other.color(QPalette::Link))) << dark << ' ' << link->objectName().toStdString();
        }
        EXPECT_TRUE(draws(glass, VeltoraColors::textSecondary.resolved(palette))) << dark;
        EXPECT_FALSE(draws(glass, VeltoraColors::textSecondary.resolved(other))) << dark;
    }
    // Restoring the palette keeps the colours set here from affecting later tests in the same
    // process.
    QApplication::setPalette(before);
}
