/*
 * Drives QuickPreviewWindow through showFile and checks which viewer it picks for each kind of
 * file, what text it shows, how search terms are matched and painted, which keys close it, and
 * that late text for a file no longer shown is ignored. The fixture gives the window page sources
 * from FormattedPreviewCaches in a temporary folder. Its helpers find the text viewer, whether the
 * window shows it directly or nests it inside a formatted viewer, and poll until loading and
 * searching have settled.
 */
#include "FormattedPreviewCaches.h"

#include "App/Preview/EmailPreviewView.h"
#include "App/Preview/QuickPreviewWindow.h"
#include "App/Preview/WebPreviewView.h"
#include "App/Preview/SearchablePdfPreview.h"
#include "App/Preview/SearchableTextPreview.h"
#include "Common/TemporaryFolder.h"
#include "PdfTestDocument.h"
#include "Support/CoroutineWaitList.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// An upper bound in milliseconds. qWaitFor returns as soon as its condition holds.
constexpr int generousWaitMs = 60'000;

class QuickPreviewTest : public ::testing::Test {
protected:
    // No formatted page can be made here: the formatted viewers show the text at once.
    QuickPreviewTest() { m_window.setPageSources(m_caches.sources()); }

    QString writeText(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QString writePdf(const QString &name, const QStringList &lines)
    {
        const QString path = m_folder.filePath(name);
        PdfTestDocument::write(path, {PdfTestPage {lines}});
        return path;
    }

    // The text viewer, or the one a formatted viewer shows the text in.
    SearchableTextPreview *textViewer()
    {
        if (auto *text = qobject_cast<SearchableTextPreview *>(m_window.viewer()))
            return text;
        // Falls back to a SearchableTextPreview nested inside the current viewer, and returns null
        // when no viewer is shown.
        return m_window.viewer() ? m_window.viewer()->findChild<SearchableTextPreview *>() : nullptr;
    }
    SearchablePdfPreview *pdfViewer() { return qobject_cast<SearchablePdfPreview *>(m_window.viewer()); }

    // The shown text once it is read, and the places the first highlight term is painted.
    bool textShown(const QString &text)
    {
        return QTest::qWaitFor(
            [&] {
                // Waits until loading and searching are both over, so later reads of matches and
                // highlights see settled results.
                return !m_window.isLoading() && textViewer() && textViewer()->shownText() == text
                       && !textViewer()->isSearching();
            },
            generousWaitMs);
    }

    QList<PreviewTextRange> paintedTermRanges()
    {
        const TextPreviewHighlights &highlights = textViewer()->highlightRenderer().highlights();
        // Gives an empty list when no term is painted, rather than touching a missing first
        // element.
        return highlights.terms.isEmpty() ? QList<PreviewTextRange>() : highlights.terms.first();
    }

    TemporaryFolder m_folder;
    TemporaryFolder m_cacheFolder;
    // Must be declared after m_cacheFolder, whose path it uses during construction.
    FormattedPreviewCaches m_caches {m_cacheFolder.path(), FormattedPreviewCaches::Runs::free, false};
    QuickPreviewWindow m_window;
};

TEST_F(QuickPreviewTest, ATextFileOpensInTheTextViewerWithTheSearchHighlighted)
{
    const QByteArray text = "The lease of the flat.\nA new lease in May.\n";
    const QString path = writeText(QStringLiteral("notes.txt"), text);
    m_window.showFile(path, {QStringLiteral("lease"), QStringLiteral("flat")}, QStringLiteral("lease"));
    EXPECT_TRUE(m_window.isVisible());
    EXPECT_EQ(m_window.windowTitle(), QStringLiteral("notes.txt"));
    EXPECT_EQ(m_window.viewerKind(), PreviewViewerKind::text);
    ASSERT_NE(textViewer(), nullptr);
    // The expected text goes through shownTextFor, so the comparison uses the same form the viewer
    // displays.
    ASSERT_TRUE(textShown(SearchableTextPreview::shownTextFor(QString::fromUtf8(text))));
    // The searched word is found and the viewer opens on its first place; the other term
    // is painted in its own colour.
    ASSERT_EQ(textViewer()->matches().size(), 2);
    // "lease" is the find term and begins at 4 in "The lease of the flat.".
    EXPECT_EQ(textViewer()->matches().at(0).location, 4);
    EXPECT_EQ(textViewer()->currentIndex(), 0);
    const QList<PreviewTextRange> ranges = paintedTermRanges();
    ASSERT_EQ(ranges.size(), 1);
    // Here the first painted term is "flat", at 17, so the searched term is counted among the
    // matches, not among the painted terms.
    EXPECT_EQ(ranges.at(0).location, 17);
}

TEST_F(QuickPreviewTest, APdfOpensInThePdfViewerWithTheSearchHighlighted)
{
    const QString path = writePdf(QStringLiteral("Quarterly report.pdf"),
                                  {QStringLiteral("Quarterly report"), QStringLiteral("The lease ends in May.")});
    m_window.showFile(path, {QStringLiteral("lease"), QStringLiteral("report")}, QStringLiteral("lease"));
    EXPECT_EQ(m_window.windowTitle(), QStringLiteral("Quarterly report.pdf"));
    EXPECT_EQ(m_window.viewerKind(), PreviewViewerKind::pdf);
    ASSERT_NE(pdfViewer(), nullptr);
    // The window is not loading for a PDF; the wait below is for the PDF viewer's own text reading
    // and search.
    EXPECT_FALSE(m_window.isLoading());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return pdfViewer()->hasDocument() && !pdfViewer()->isReadingTexts() && !pdfViewer()->isSearching(); },
        generousWaitMs));
    // "report" is painted once and "lease" is matched once, both from the two lines of the PDF.
    EXPECT_EQ(pdfViewer()->termHighlights().size(), 1);
    EXPECT_EQ(pdfViewer()->matchCount(), 1);

    // A text file next replaces the PDF viewer with the text viewer.
    const QString text = writeText(QStringLiteral("notes.md"), "No match here.");
    m_window.showFile(text, {QStringLiteral("lease"), QStringLiteral("report")}, QStringLiteral("lease"));
    EXPECT_EQ(m_window.windowTitle(), QStringLiteral("notes.md"));
    ASSERT_NE(textViewer(), nullptr);
    EXPECT_TRUE(textShown(QStringLiteral("No match here.")));
    // Neither term occurs in the new text, so nothing from the PDF carries over.
    EXPECT_TRUE(paintedTermRanges().isEmpty());
    EXPECT_TRUE(textViewer()->matches().isEmpty());
}

TEST_F(QuickPreviewTest, EscapeSpaceAndCtrlYCloseIt)
{
    struct Case {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const std::vector<Case> cases {
        {"Escape", Qt::Key_Escape, Qt::NoModifier},
        {"Space", Qt::Key_Space, Qt::NoModifier},
        {"Ctrl+Y", Qt::Key_Y, Qt::ControlModifier},
    };
    const QString path = writeText(QStringLiteral("notes.txt"), "The lease of the flat.");
    for (const Case &test : cases) {
        // A spy made in each pass counts only that pass's close, so the expected size is 1 every
        // time.
        QSignalSpy closed(&m_window, &QuickPreviewWindow::closed);
        m_window.showFile(path, {QStringLiteral("lease")}, QStringLiteral("lease"));
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window)) << test.name;
        ASSERT_TRUE(textShown(QStringLiteral("The lease of the flat."))) << test.name;
        // The key goes to the viewer widget, so closing must work while the viewer has focus.
        QTest::keyClick(m_window.viewer(), test.key, test.modifiers);
        EXPECT_FALSE(m_window.isVisible()) << test.name;
        EXPECT_EQ(closed.size(), 1) << test.name;
    }
}

TEST_F(QuickPreviewTest, OtherFilesShowWhatTheTextSourceGives)
{
    // What the index holds for a document the viewer cannot read itself.
    m_window.setTextSource([](QString path) -> QCoro::Task<QString> {
        co_return QStringLiteral("Stored text of ") + path.section(u'/', -1);
    });
    // The explicit size keeps the bytes after the embedded zero bytes, which a plain C-string
    // constructor would drop.
    const QString docx = writeText(QStringLiteral("Lease.docx"), QByteArray("PK\x03\x04\0\0binary", 12));
    m_window.showFile(docx, {}, QString());
    EXPECT_EQ(m_window.viewerKind(), PreviewViewerKind::wordDocument);
    EXPECT_TRUE(textShown(QStringLiteral("Stored text of Lease.docx")));

    // Without a source the file is read as text, and a file that is no text shows none.
    m_window.setTextSource({});
    m_window.showFile(docx, {}, QString());
    // Without a source, a file that is not text shows the placeholder.
    EXPECT_TRUE(textShown(QStringLiteral("No preview available")));
    const QString latin1 = writeText(QStringLiteral("caf\u00E9.txt"), QByteArray("caf\xE9 cr\xE8me"));
    m_window.showFile(latin1, {}, QString());
    // Bytes that are not valid UTF-8, such as a lone 0xE9, are shown as Latin-1.
    EXPECT_TRUE(textShown(QStringLiteral("caf\u00E9 cr\u00E8me")));
}

TEST_F(QuickPreviewTest, EachKindOpensInThePanesViewerAndOnlyTheTextBasedOnesAskForText)
{
    auto asked = std::make_shared<QStringList>();
    m_window.setTextSource([asked](QString path) -> QCoro::Task<QString> {
        asked->append(path.section(u'/', -1));
        co_return QStringLiteral("Stored text of ") + path.section(u'/', -1);
    });
    const struct {
        const char *name;
        PreviewViewerKind kind;
        const char *viewerClass;
        bool readsText;
    } rows[] = {
        {"Lease.docx", PreviewViewerKind::wordDocument, "WordDocumentPreviewView", true},
        {"Notice.wpd", PreviewViewerKind::wordPerfect, "WordPerfectPreviewView", true},
        {"Launch.pptx", PreviewViewerKind::presentation, "PresentationPreviewView", true},
        {"Reply.olk15Message", PreviewViewerKind::email, "EmailPreviewView", false},
    };
    for (const auto &row : rows) {
        const QString name = QString::fromLatin1(row.name);
        // Every row writes the same contents, so the kind and the viewer class follow the file
        // name's extension alone.
        asked->clear();
        m_window.showFile(writeText(name, "not a document"), {}, QString());
        EXPECT_EQ(m_window.viewerKind(), row.kind) << row.name;
        ASSERT_NE(m_window.viewer(), nullptr) << row.name;
        EXPECT_STREQ(m_window.viewer()->metaObject()->className(), row.viewerClass) << row.name;
        if (row.readsText) {
            EXPECT_TRUE(textShown(QStringLiteral("Stored text of ") + name)) << row.name;
            // A text-based viewer asks the source exactly once, and only for its own file.
            EXPECT_EQ(*asked, QStringList {name}) << row.name;
        } else {
            EXPECT_FALSE(m_window.isLoading()) << row.name;
            EXPECT_TRUE(asked->isEmpty()) << row.name;
            // The message's page (here the one that says it cannot be shown) loads before the test ends.
            const auto *web = qobject_cast<WebPreviewView *>(m_window.viewer());
            ASSERT_NE(web, nullptr) << row.name;
            EXPECT_TRUE(QTest::qWaitFor([&] { return web->coordinator().isPageLoaded(); }, generousWaitMs)) << row.name;
        }
    }
}

TEST_F(QuickPreviewTest, TheTextOfAFileNoLongerShownIsDropped)
{
    auto gate = std::make_shared<CoroutineWaitList>();
    auto released = std::make_shared<bool>(false);
    m_window.setTextSource([gate, released](QString path) -> QCoro::Task<QString> {
        if (path.endsWith(QStringLiteral("slow.txt"))) {
            co_await *gate;
            *released = true;
        }
        co_return QStringLiteral("Text of ") + path.section(u'/', -1);
    });
    // slow.txt and quick.txt are never written: the text source supplies their text from the path
    // alone.
    m_window.showFile(m_folder.filePath(QStringLiteral("slow.txt")), {}, QString());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return textViewer() && textViewer()->shownText() == QStringLiteral("Loading preview..."); },
        generousWaitMs));
    m_window.showFile(m_folder.filePath(QStringLiteral("quick.txt")), {}, QString());
    ASSERT_TRUE(textShown(QStringLiteral("Text of quick.txt")));
    gate->complete();
    // Waits until the slow source has resumed and returned its text. processEvents then lets any
    // update it triggers run before the checks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return *released; }, generousWaitMs));
    QCoreApplication::processEvents();
    // The late text for slow.txt is discarded, and both the shown text and the title stay with
    // quick.txt.
    EXPECT_EQ(textViewer()->shownText(), QStringLiteral("Text of quick.txt"));
    EXPECT_EQ(m_window.windowTitle(), QStringLiteral("quick.txt"));
}

}
