/*
 * Checks that the web preview, given a document that tries every markup route to the network or to
 * a file beside it, opens no connection and stays on its page. Each test pairs the preview with an
 * UnguardedBrowser showing the same page aimed at a second ConnectionTrap. The control must reach
 * its trap or leave its page first, which proves the fixture and trap work before the preview's
 * silence counts. PreviewUnderTest builds a WebPreviewCoordinator whose loader hands the engine
 * either the file's text or its file URL, and show drives one update and waits for pageFinished.
 * settle then gives the preview time for anything it queued to arrive.
 */
#include "WebPreviewTestSupport.h"

#include "App/Preview/EmailMessagePage.h"
#include "App/Preview/EmailPreviewView.h"
#include "App/Preview/WebPreviewCoordinator.h"
#include "App/Preview/WebPreviewInput.h"
#include "App/Preview/WebPreviewPage.h"
#include "Support/CancellationToken.h"
#include "Common/TemporaryFolder.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <gtest/gtest.h>

using namespace WebPreviewTestSupport;

namespace {

// A page that reaches for the trap in every way a document can without its own scripts,
// and with them.
QString pageCallingHome(const ConnectionTrap &trap)
{
    // Every reference gets its own path label, so a request line in a failure message names the
    // element that made it.
    const auto at = [&](const char *path) { return trap.address(QString::fromLatin1(path)); };
    // Each multi-argument arg call fills the lowest-numbered markers still left: the first fills
    // %1 to %9, the second %10 to %18, the third %19 to %25. %5 appears twice, so preconnect and
    // dns-prefetch share one address.
    return QStringLiteral("<!DOCTYPE html><html><head>"
                          "<meta http-equiv=\"refresh\" content=\"1; url=%1\">"
                          "<link rel=\"stylesheet\" href=\"%2\">"
                          "<link rel=\"preload\" as=\"image\" href=\"%3\">"
                          "<link rel=\"prefetch\" href=\"%4\">"
                          "<link rel=\"preconnect\" href=\"%5\">"
                          "<link rel=\"dns-prefetch\" href=\"%5\">"
                          "<link rel=\"icon\" href=\"%6\">"
                          "<style>@import url(\"%7\"); @font-face { font-family: Trap; src: url(\"%8\"); }"
                          " body { font-family: Trap; background-image: url(\"%9\"); }</style>"
                          "<script src=\"%10\"></script>"
                          "<script>new Image().src = \"%11\"; fetch(\"%12\");</script>"
                          "</head><body>"
                          "<p>Quarterly report</p>"
                          "<img src=\"%13\" srcset=\"%14 2x\">"
                          "<iframe src=\"%15\"></iframe>"
                          "<object data=\"%16\"></object>"
                          "<embed src=\"%17\">"
                          "<video poster=\"%18\" src=\"%19\" autoplay></video>"
                          "<audio src=\"%20\" autoplay></audio>"
                          "<svg width=\"10\" height=\"10\"><image href=\"%21\" width=\"10\" height=\"10\"/></svg>"
                          "<a href=\"%22\" ping=\"%23\">link</a>"
                          "<form action=\"%24\" method=\"post\"><input name=\"q\" value=\"x\"></form>"
                          "<div style=\"background: url('%25')\">styled</div>"
                          "</body></html>")
        .arg(at("refresh"), at("css"), at("preload"), at("prefetch"), at("preconnect"), at("icon"), at("import"),
             at("font"), at("background"))
        .arg(at("script"), at("script-image"), at("fetch"), at("img"), at("srcset"), at("iframe"), at("object"),
             at("embed"), at("poster"))
        .arg(at("video"), at("audio"), at("svg-image"), at("link"), at("ping"), at("form"), at("inline-style"));
}

// The UTF-16LE bytes of text, as an Outlook message file holds its body.
QByteArray utf16LittleEndian(const QString &text)
{
    // Each UTF-16 code unit becomes two bytes, low byte first; for example 'A' (0x0041) gives 0x41
    // then 0x00. Characters outside the basic plane are already two surrogate QChars, and each is
    // written in turn.
    QByteArray bytes;
    for (const QChar character : text) {
        bytes.append(char(character.unicode() & 0xff));
        bytes.append(char(character.unicode() >> 8));
    }
    return bytes;
}

// How the preview hands the engine the fixture page: as its text, or as the file itself (whose
// folder the page may then read).
enum class ContentKind { html, file };

// Owns a coordinator and the view it made, sized and shown so the page lays out as it would on
// screen.
struct PreviewUnderTest {
    explicit PreviewUnderTest(ContentKind kind = ContentKind::html)
        : coordinator(configuration(kind), [this](qsizetype total, std::optional<qsizetype>) { lastTotal = total; })
    {
        // The unique_ptr takes over the raw view that makeView returns. The size of 800 by 600
        // also gives the click test's point at (100, 100) somewhere to land.
        view.reset(coordinator.makeView());
        view->resize(800, 600);
        view->show();
    }

    // The default loader reads the file as UTF-8 and passes its text as HTML, so the page has no
    // file origin. For ContentKind::file it is replaced by one that passes the file URL itself.
    static WebPreviewConfiguration configuration(ContentKind kind)
    {
        WebPreviewConfiguration configuration;
        configuration.logCategory = QStringLiteral("Test");
        configuration.loadFailureLabel = QStringLiteral("Test preview failed");
        configuration.searchFailureLabel = QStringLiteral("Test search failed");
        configuration.loadContent = [](QUrl url) -> QCoro::Task<WebPreviewContent> {
            // The inner coroutine lambda has no captures and is invoked at once with the URL moved
            // into its parameter, so the coroutine frame holds its own copy. Nothing in the frame
            // refers to the outer lambda's argument, which is gone once that lambda returns the
            // task.
            return [](QUrl file) -> QCoro::Task<WebPreviewContent> {
                QFile page(file.toLocalFile());
                page.open(QIODevice::ReadOnly);
                co_return WebPreviewContent::html(QString::fromUtf8(page.readAll()));
            }(std::move(url));
        };
        if (kind == ContentKind::file) {
            configuration.loadContent = [](QUrl url) -> QCoro::Task<WebPreviewContent> {
                return [](QUrl file) -> QCoro::Task<WebPreviewContent> {
                    co_return WebPreviewContent::fileURL(std::move(file));
                }(std::move(url));
            };
        }
        return configuration;
    }

    // Shows the file and waits until its page has finished and been searched.
    bool show(const QString &path)
    {
        QSignalSpy finished(&coordinator, &WebPreviewCoordinator::pageFinished);
        // The spy exists before update is called, so a pageFinished emitted during or soon after
        // the update is still counted.
        coordinator.update(QUrl::fromLocalFile(path), QString(), {}, PreviewNavigationAction::restart, 0, 1.0, *view);
        return waitUntil([&] { return !finished.isEmpty(); });
    }

    // Declared before coordinator, so it is already -1 when the coordinator, whose callback writes
    // it, is constructed.
    qsizetype lastTotal = -1;
    WebPreviewCoordinator coordinator;
    // Declared after coordinator, so the view the coordinator made is destroyed before the
    // coordinator itself.
    std::unique_ptr<QWebEngineView> view;
};

// Whether the page shows text (and so is the fixture, not an error or a blocked load).
bool shows(QWebEnginePage &page, const QString &text)
{
    // Runs in the application world and yields an empty string when there is no body, so a blank
    // or failed load never matches.
    return evaluate(page, QStringLiteral("document.body ? document.body.innerText : ''")).toString().contains(text);
}

// The trap has heard from the unguarded page, and the guarded page's renderer has worked
// through everything queued before a last round trip.
void settle(ConnectionTrap &controlTrap, QWebEnginePage &guarded)
{
    // An ASSERT here ends only settle, not the calling test; the failure is still recorded, and
    // the message says the trap rather than the preview is at fault.
    ASSERT_TRUE(waitUntil([&] { return controlTrap.acceptedConnections() >= 1; }, 15000))
        << "the unguarded page never reached its trap: the trap is broken";
    // A value of 2 also shows the guarded renderer is still alive and answering.
    EXPECT_EQ(evaluate(guarded, QStringLiteral("1 + 1")).toInt(), 2);
}

class WebPreviewSecurityByContent : public ::testing::TestWithParam<ContentKind> {};

TEST_P(WebPreviewSecurityByContent, aPageWithEveryKindOfNetworkReferenceReachesNothing)
{
    TemporaryFolder folder;
    ConnectionTrap trap;
    ConnectionTrap controlTrap;
    // Only the preview's trap must be listening here: if it never listened, a count of zero would
    // prove nothing.
    ASSERT_TRUE(trap.isListening());
    const QString path = folder.write(QStringLiteral("hostile.html"), pageCallingHome(trap).toUtf8());

    PreviewUnderTest preview(GetParam());
    UnguardedBrowser control;
    // The control gets the same page aimed at its own trap, loaded as text with no base URL.
    control.page->setHtml(pageCallingHome(controlTrap), QUrl());
    ASSERT_TRUE(preview.show(path));
    // Checked before counting connections, so a zero cannot come from a page that never rendered.
    ASSERT_TRUE(shows(*preview.view->page(), QStringLiteral("Quarterly report")));
    settle(controlTrap, *preview.view->page());

    // On failure the request lines list which labelled references got through.
    EXPECT_EQ(trap.acceptedConnections(), 0) << trap.requestLines().join(u'\n').toStdString();
    EXPECT_GE(controlTrap.acceptedConnections(), 1);
}

// Each ContentKind runs the test once, and the name function turns the kind into the test name's
// suffix, "html" or "file".
INSTANTIATE_TEST_SUITE_P(Contents, WebPreviewSecurityByContent, ::testing::Values(ContentKind::html, ContentKind::file),
                         [](const ::testing::TestParamInfo<ContentKind> &info) {
                             return info.param == ContentKind::html ? "html" : "file";
                         });

// Where a page tries to go on its own: the trap, or a file beside it that the request filter
// would let the page read, so that only the navigation rule can keep the page where it is.
enum class Destination { trap, siblingFile };

// name becomes the test name's suffix; destination chooses where the page tries to go.
struct NavigationCase {
    const char *name;
    Destination destination;
};

class WebPreviewNavigation : public ::testing::TestWithParam<NavigationCase> {
protected:
    // The page made by page(destination) shown in the preview, and in an unguarded browser as
    // the control; act makes both try to leave. The control must leave, the preview must not.
    void expectPageStays(const std::function<QString(const QString &destination)> &page,
                         const std::function<void(QWebEngineView &)> &act)
    {
        TemporaryFolder folder;
        ConnectionTrap trap;
        ConnectionTrap controlTrap;
        const QString sibling = folder.write(QStringLiteral("sibling.html"), "<html><body>Elsewhere</body></html>");
        const bool toTrap = GetParam().destination == Destination::trap;
        // The sibling's file URL serves both pages, since both files sit in the same folder. Only
        // a trap destination differs between the preview and the control.
        const QString destination = toTrap ? trap.address(QStringLiteral("away")) : QUrl::fromLocalFile(sibling).toString();
        const QString controlDestination
            = toTrap ? controlTrap.address(QStringLiteral("away")) : QUrl::fromLocalFile(sibling).toString();
        const QString path = folder.write(QStringLiteral("page.html"), page(destination).toUtf8());
        // The control page is written to and loaded from the same folder, so both pages start from
        // a file URL.
        const QString controlPath = folder.write(QStringLiteral("control.html"), page(controlDestination).toUtf8());

        // ContentKind::file gives the preview page a file URL, the origin from which a sibling
        // file could be reached.
        PreviewUnderTest preview(ContentKind::file);
        // Listening from the start: a refresh may fire as soon as the page has loaded.
        QSignalSpy refused(qobject_cast<WebPreviewPage *>(preview.view->page()), &WebPreviewPage::navigationRefused);
        UnguardedBrowser control;
        ASSERT_TRUE(loadUrl(*control.page, QUrl::fromLocalFile(controlPath)));
        ASSERT_TRUE(preview.show(path));
        ASSERT_TRUE(shows(*preview.view->page(), QStringLiteral("Stay")));
        // Recorded before acting, so the final check compares the page's URL with what was shown.
        const QUrl shown = preview.view->page()->url();
        // The settings alone already keep a file page from opening another file; loosened
        // here, only the navigation rule stands between the page and its sibling.
        if (!toTrap)
            preview.view->page()->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
        // The preview acts first, and the wait for the control below also gives the preview up to
        // 15 s to try leaving.
        act(*preview.view);
        act(*control.view);
        // If the unguarded page never leaves, the fixture is at fault, and the preview's staying
        // would mean nothing.
        ASSERT_TRUE(waitUntil([&] { return control.page->url() != QUrl::fromLocalFile(controlPath); }, 15000))
            << "the unguarded page stayed: the fixture does not navigate";
        // Waiting for navigationRefused shows the navigation rule actually fired, not just that
        // nothing had happened yet.
        ASSERT_TRUE(waitUntil([&] { return !refused.isEmpty(); }, 15000)) << "the preview never refused to leave";
        // With a trap, settle waits for the control's connection and a round trip. A sibling file
        // needs no trap, so only the round trip is made.
        if (toTrap)
            settle(controlTrap, *preview.view->page());
        else
            EXPECT_EQ(evaluate(*preview.view->page(), QStringLiteral("1 + 1")).toInt(), 2);

        EXPECT_EQ(preview.view->page()->url(), shown);
        EXPECT_TRUE(shows(*preview.view->page(), QStringLiteral("Stay")));
        // In the sibling case no page holds this trap's address, so zero follows anyway; there the
        // URL and text checks carry the test.
        EXPECT_EQ(trap.acceptedConnections(), 0);
    }
};

// act does nothing: the refresh in the page fires on its own after one second.
TEST_P(WebPreviewNavigation, aMetaRefreshLeavesThePageWhereItIs)
{
    expectPageStays(
        [](const QString &destination) {
            // A second's delay lets the loosened settings reach the page before the refresh fires.
            return QStringLiteral("<html><head><meta http-equiv=\"refresh\" content=\"1; url=%1\"></head>"
                                  "<body>Stay here</body></html>")
                .arg(destination);
        },
        [](QWebEngineView &) {});
}

TEST_P(WebPreviewNavigation, aClickOnALinkLeavesThePageWhereItIs)
{
    expectPageStays(
        [](const QString &destination) {
            // The link is a block filling the whole view, so the click at (100, 100) lands on it.
            return QStringLiteral("<html><body style=\"margin: 0\"><a href=\"%1\" style=\"display: block; width: "
                                  "100%; height: 600px; background: #ccc\">Stay or go</a></body></html>")
                .arg(destination);
        },
        [](QWebEngineView &view) {
            // The click goes to the view's focus proxy when it has one, the widget that takes its
            // input, and to the view otherwise.
            QWidget *target = view.focusProxy() ? view.focusProxy() : &view;
            QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(100, 100));
        });
}

INSTANTIATE_TEST_SUITE_P(Destinations, WebPreviewNavigation,
                         ::testing::Values(NavigationCase {"trap", Destination::trap},
                                           NavigationCase {"siblingFile", Destination::siblingFile}),
                         [](const ::testing::TestParamInfo<NavigationCase> &info) { return info.param.name; });

TEST(WebPreviewSecurity, aHostileMessageBodyReachesNothing)
{
    TemporaryFolder folder;
    ConnectionTrap trap;
    ConnectionTrap controlTrap;
    // The file holds 512 bytes of 0x01, then the page as UTF-16LE, then 64 zero bytes, so the
    // extractor has to find the body among filler.
    const auto messageFile = [&](const ConnectionTrap &target, const QString &name) {
        const QString path = folder.path() + u'/' + name;
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(512, '\x01'));
        file.write(utf16LittleEndian(pageCallingHome(target)));
        file.write(QByteArray(64, '\0'));
        file.close();
        return path;
    };
    const QString hostile = messageFile(trap, QStringLiteral("hostile.olk15Message"));
    const QString controlMessage = messageFile(controlTrap, QStringLiteral("control.olk15Message"));

    EmailPreviewView preview([](qsizetype, std::optional<qsizetype>) {});
    preview.resize(800, 600);
    preview.show();
    UnguardedBrowser control;
    // The control's HTML comes from the same extractor, so both sides see the same body, differing
    // only in the trap it targets.
    control.page->setHtml(EmailMessagePage::extractEmailHTML(controlMessage, CancellationToken()), QUrl());
    // Made before setInput, so a pageFinished emitted early is still caught.
    QSignalSpy finished(&preview.coordinator(), &WebPreviewCoordinator::pageFinished);
    preview.setInput({QUrl::fromLocalFile(hostile), QString(), {}, PreviewNavigationAction::restart, 0, 1.0});
    ASSERT_TRUE(waitUntil([&] { return !finished.isEmpty(); }));
    settle(controlTrap, *preview.webView()->page());

    // EXPECT rather than ASSERT, so the connection count below is still checked when the text is
    // missing.
    EXPECT_TRUE(shows(*preview.webView()->page(), QStringLiteral("Quarterly report")))
        << "the message's own body is what the preview shows";
    EXPECT_EQ(trap.acceptedConnections(), 0) << trap.requestLines().join(u'\n').toStdString();
}

}
