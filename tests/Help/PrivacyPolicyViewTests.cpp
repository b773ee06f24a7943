/*
 * Tests how the privacy notice view turns a Markdown file into labelled paragraphs, and what it
 * shows when the file cannot be read. Each case writes bytes to a temporary file, builds a view
 * from that path, and compares the labels' object names and texts in order. The static paragraphs
 * function is checked directly on a missing file, on a folder and on the bundled notice.
 */
#include "App/Help/PrivacyPolicyView.h"
#include "Common/TemporaryFolder.h"

#include <QLabel>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace {

// The first fallback paragraph. It is expected for a missing file, for a folder and for bytes that
// are not valid UTF-8.
const QString unreadable = QStringLiteral("The bundled privacy notice could not be opened.");

// The paragraphs as shown: each label's kind and text, in order.
QStringList shown(const PrivacyPolicyView &view)
{
    // Each entry is the label's object name, a colon and its text, so kind and content are
    // compared together, e.g. "privacy.heading:Scope".
    QStringList shown;
    for (auto *label : view.findChild<QScrollArea *>("privacy.content")->widget()->findChildren<QLabel *>())
        shown << label->objectName() + u':' + label->text();
    return shown;
}

}

// Paragraphs are what lies between two consecutive line feeds, as written; "# " and "## "
// begin headings, anything else is body text.
TEST(PrivacyPolicyView, ParagraphsAndHeadings)
{
    // The split is on the exact pair \n\n. With three line feeds the next paragraph keeps a
    // leading \n, so "# Two" stays body text, and \r\n\r\n never splits. Empty pieces are dropped
    // ("" and "\n\n" show nothing), but a lone "\n" or spaces-only piece is kept.
    const struct {
        QByteArray file;
        QStringList shown;
    } cases[] = {
        {"# Privacy\n\nA sentence.\n\n## Scope\n\nAnother sentence.",
         {"privacy.title:Privacy", "privacy.body:A sentence.", "privacy.heading:Scope",
          "privacy.body:Another sentence."}},
        {"##Scope\n\n### Deeper", {"privacy.body:##Scope", "privacy.body:### Deeper"}},
        {"One\n\n\n# Two", {"privacy.body:One", "privacy.body:\n# Two"}},
        {"# One\r\n\r\nTwo", {"privacy.title:One\r\n\r\nTwo"}},
        {"", {}},
        {"\n\n", {}},
        {"\n", {"privacy.body:\n"}},
        {"Text\n\n   \n\nMore", {"privacy.body:Text", "privacy.body:   ", "privacy.body:More"}},
        {"#  Spaced *emphasis* [link](x)", {"privacy.title: Spaced *emphasis* [link](x)"}},
        {"\xff\xfe not UTF-8", {"privacy.body:" + unreadable, "privacy.body:See https://marovi.app/privacy for the website privacy notice."}},
    };
    for (const auto &c : cases) {
        TemporaryFolder folder;
        const QString path = folder.write(QStringLiteral("PrivacyPolicy.md"), c.file);
        PrivacyPolicyView view(path);
        EXPECT_EQ(shown(view), c.shown) << c.file.toStdString();
    }
}

// Without the file the notice shows the two fallback paragraphs; the bundled notice opens.
TEST(PrivacyPolicyView, MissingNoticeFallsBack)
{
    TemporaryFolder folder;
    // A missing path yields both fallback paragraphs, the second pointing to the website notice.
    EXPECT_EQ(PrivacyPolicyView::paragraphs(folder.filePath(QStringLiteral("missing.md"))),
              (QStringList {unreadable, "See https://marovi.app/privacy for the website privacy notice."}));
    // A folder path cannot be read as a file either, so it also begins with the fallback.
    EXPECT_EQ(PrivacyPolicyView::paragraphs(folder.path()).value(0), unreadable);

    // The bundled notice must give more than the two fallback paragraphs, begin with a title and
    // name none of the listed platform words.
    const QStringList bundled = PrivacyPolicyView::paragraphs(PrivacyPolicyView::bundledNoticePath());
    ASSERT_GT(bundled.size(), 2);
    EXPECT_TRUE(bundled.first().startsWith(QStringLiteral("# ")));
    EXPECT_TRUE(bundled.join(u' ').contains(QStringLiteral("Disk encryption can protect this computer at rest.")));
    for (const char *word : {"Mac", "FileVault", "Finder"})
        EXPECT_FALSE(bundled.join(u' ').contains(QString::fromUtf8(word))) << word;
}
