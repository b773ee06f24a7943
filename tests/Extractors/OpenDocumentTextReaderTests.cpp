/*
 * Checks OpenDocumentTextReader, which gathers the words of a document's content.xml:
 * textOfContent works on the XML itself and text on a whole .odt archive. The content helper wraps
 * a fragment in a document-content root that declares the office, text, table and dc namespaces.
 * cleaned passes the result through SystemTextTools::cleanedText, so the expectations compare
 * words and single spaces rather than raw separators. The remaining tests call the reader directly
 * to see its errors and its size limit.
 */
#include "Extractors/OpenDocumentTextReader.h"
#include "Extractors/SystemTextTools.h"
#include "Extractors/XMLParseError.h"
#include "Extractors/ZIPError.h"

#include "Common/TemporaryFolder.h"
#include "ZipTestArchive.h"

#include <gtest/gtest.h>

namespace {

QByteArray content(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
           " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
           " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
           " xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
           "  <office:body>\n    <office:text>\n"
        + body + "\n    </office:text>\n  </office:body>\n</office:document-content>\n";
}

QString cleaned(const QByteArray &body)
{
    return SystemTextTools::cleanedText(OpenDocumentTextReader::textOfContent(content(body)));
}

}

TEST(OpenDocumentTextReaderTest, ReadsParagraphsCellsAndCommentsWithWordsKeptApart)
{
    // text:s, text:tab and text:line-break each keep words apart, while a span adds nothing, so
    // "four" and "five" run together.
    EXPECT_EQ(cleaned("<text:h>Title</text:h><text:p>one<text:s/>two<text:tab/>three<text:line-break/>four"
                      "<text:span>five</text:span></text:p>"),
              QStringLiteral("Title one two three fourfive"));
    // A covered cell adds no text, and each real cell's paragraph still ends as a separate word.
    EXPECT_EQ(cleaned("<table:table><table:table-row><table:table-cell><text:p>a</text:p></table:table-cell>"
                      "<table:covered-table-cell/><table:table-cell><text:p>b</text:p></table:table-cell>"
                      "</table:table-row><table:table-row><table:table-cell><text:p>c</text:p></table:table-cell>"
                      "</table:table-row></table:table>"),
              QStringLiteral("a b c"));
    // An annotation's creator and date are left out, but its paragraph is kept and set apart from
    // the text around it.
    EXPECT_EQ(cleaned("<text:p>returned.<office:annotation><dc:creator>Reviewer</dc:creator><dc:date>2024</dc:date>"
                      "<text:p>Check it.</text:p></office:annotation> More.</text:p>"),
              QStringLiteral("returned. Check it. More."));
}

TEST(OpenDocumentTextReaderTest, LeavesOutDeletedTextAndEverythingOutsideParagraphs)
{
    EXPECT_EQ(cleaned("<text:tracked-changes><text:changed-region><text:deletion><text:p>gone</text:p>"
                      "</text:deletion></text:changed-region></text:tracked-changes>"
                      "<text:sequence-decls>decl</text:sequence-decls><text:p>kept</text:p>"),
              QStringLiteral("kept"));
}

TEST(OpenDocumentTextReaderTest, RefusesMalformedContentAndArchivesWithoutIt)
{
    // An unclosed element is a parse error, not a partial result.
    EXPECT_THROW(OpenDocumentTextReader::textOfContent("<office:document-content><text:p>open"), XMLParseError);

    const TemporaryFolder folder;
    const QString noContent = folder.write(QStringLiteral("styles-only.odt"),
                                           ZipTestArchive::build(
                                               {ZipTestArchive::stored("mimetype", "application/vnd.oasis.opendocument.text"),
                                                ZipTestArchive::stored("styles.xml", "<office:document-styles/>")}));
    // Catching the base MaroviError checks the sentence whatever subclass carries it; any other
    // exception fails the test.
    try {
        OpenDocumentTextReader::text(noContent);
        ADD_FAILURE() << "an archive without content.xml was read";
    } catch (const MaroviError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("No content in OpenDocument archive"));
    }
    const QString notAnArchive = folder.write(QStringLiteral("plain.odt"), "plain text, not a ZIP archive");
    // Bytes that are not a ZIP archive fail when the archive is opened, with ZIPError, before any
    // content is sought.
    EXPECT_THROW(OpenDocumentTextReader::text(notAnArchive), ZIPError);
}

TEST(OpenDocumentTextReaderTest, StopsGatheringOnceTheTextIsFull)
{
    // Twenty paragraphs of 1,048,576 letters each. The text must reach textUnitLimit yet fall
    // short of the whole input, so gathering stops once the limit is met instead of reading every
    // paragraph.
    const QByteArray paragraph = "<text:p>" + QByteArray(1'048'576, 'a') + "</text:p>";
    const QString text = OpenDocumentTextReader::textOfContent(content(paragraph.repeated(20)));
    EXPECT_GE(text.size(), OpenDocumentTextReader::textUnitLimit);
    EXPECT_LT(text.size(), 20 * paragraph.size());
}
