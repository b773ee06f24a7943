/*
 * Tests the conversion between a dictionary of names to binary data and the XML property list
 * format. Encoding and then decoding must return the same dictionary, and the output must have the
 * expected header and element layout. Input as other tools write it, with wrapped base64 and
 * comments, must read back. Each kind of malformed input gives its own error sentence, and a key
 * holding a control character is refused when encoding. Decoding failures arrive as
 * PropertyListDecodingError carrying the record name; the encoding refusal arrives as
 * ExtractionError.
 */
#include "Indexing/BookmarkPropertyList.h"

#include "Indexing/PropertyListDecodingError.h"
#include "Model/ExtractionError.h"

#include <gtest/gtest.h>

namespace {

// decode puts this name into every error sentence, after "Could not read".
const QString recordName = QStringLiteral("the folder permission file");

// The outcome of decoding, as one comparable text: "decoded" or the sentence of the error.
QString decodingOutcome(const QByteArray &bytes)
{
    // Success and each failure map to one string, so a table of cases can be checked with a single
    // comparison.
    try {
        BookmarkPropertyList::decode(bytes, recordName);
    } catch (const PropertyListDecodingError &error) {
        return error.message();
    }
    return QStringLiteral("decoded");
}

QByteArray document(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n"
        + body + "\n</plist>\n";
}

}

TEST(BookmarkPropertyList, DictionaryOfDataSurvivesEncodingWithAnyKeyXMLCanCarry)
{
    // Keys carry XML markup characters, a CDATA terminator, non-ASCII letters, tab, newline and
    // carriage return, outer spaces and the empty string. Values include embedded zero bytes (the
    // explicit length 10 keeps them), empty data and a 3000-byte run. All must come back
    // unchanged, so encoding must escape keys without trimming them.
    const BookmarkPropertyList::Dictionary dictionary = {
        {QStringLiteral("/home/ana/Reports & <Drafts>"), QByteArray("\x00\x01\xff binary", 10)},
        {QStringLiteral("/home/ana/Überweisungen ]]> \u201Cquoted\u201D"), QByteArray("plain")},
        {QStringLiteral("/home/ana/tab\tline\nreturn\rend"), QByteArray()},
        {QStringLiteral("  /leading and trailing spaces  "), QByteArray(3000, 'x')},
        {QString(), QByteArray("empty key")},
    };
    EXPECT_EQ(BookmarkPropertyList::decode(BookmarkPropertyList::encode(dictionary), recordName), dictionary);
    // An empty dictionary round-trips as well.
    EXPECT_TRUE(BookmarkPropertyList::decode(BookmarkPropertyList::encode({}), recordName).empty());
}

TEST(BookmarkPropertyList, EncodesApplesXMLPropertyListFormat)
{
    const QByteArray bytes
        = BookmarkPropertyList::encode({{QStringLiteral("/home/ana/Reports"), QByteArray("bookmark")}});
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE(bytes.contains("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                               "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"));
    // Line feeds and tabs are removed before comparing, so the test pins the element order and the
    // single base64 data element but not the indentation.
    const QByteArray compact = QByteArray(bytes).replace('\n', "").replace('\t', "");
    EXPECT_TRUE(compact.contains("<plist version=\"1.0\"><dict><key>/home/ana/Reports</key>"
                                 "<data>Ym9va21hcms=</data></dict></plist>"));
}

TEST(BookmarkPropertyList, ReadsAsApplesToolsWriteIt)
{
    // Base64 wrapped over lines and indented, a comment, an empty dictionary's short form.
    const QByteArray wrapped = document("<!-- written elsewhere -->\n<dict>\n\t<key>/Volumes/Archive</key>\n"
                                        "\t<data>\n\tYm9v\n\ta21hcms=\n\t</data>\n\t<key>/Users/ana</key>\n"
                                        "\t<data></data>\n</dict>");
    const BookmarkPropertyList::Dictionary expected = {
        {QStringLiteral("/Volumes/Archive"), QByteArray("bookmark")},
        {QStringLiteral("/Users/ana"), QByteArray()},
    };
    // Whitespace inside a data element is ignored, and an empty data element decodes to an empty
    // byte array.
    EXPECT_EQ(BookmarkPropertyList::decode(wrapped, recordName), expected);
    // The self-closing empty dict form decodes to an empty dictionary.
    EXPECT_TRUE(BookmarkPropertyList::decode(document("<dict/>"), recordName).empty());
}

TEST(BookmarkPropertyList, AnythingButADictionaryOfDataIsADecodingError)
{
    struct Case {
        QByteArray bytes;
        QString sentence;
    };
    const Case cases[] = {
        {"These folders may be read.\n",
         QStringLiteral("Could not read the folder permission file: it is not a well-formed XML property list "
                        "(line 1: Start tag expected).")},
        {"", QStringLiteral("Could not read the folder permission file: it is not a well-formed XML property list "
                            "(line 1: Premature end of document).")},
        {"<plist version=\"1.0\"><dict><key>/a</key><data>YQ==</data></dict>",
         QStringLiteral("Could not read the folder permission file: it is not a well-formed XML property list "
                        "(line 1: Premature end of document).")},
        {"<dict><key>/a</key><data>YQ==</data></dict>",
         QStringLiteral("Could not read the folder permission file: it does not begin with <plist>.")},
        {document("<array><data>YQ==</data></array>"),
         QStringLiteral("Could not read the folder permission file: its top level is not a dictionary.")},
        {document("<dict><key>/a</key><string>/a</string></dict>"),
         QStringLiteral("Could not read the folder permission file: the value of \u201C/a\u201D is not data.")},
        {document("<dict><key>/a</key></dict>"),
         QStringLiteral("Could not read the folder permission file: the value of \u201C/a\u201D is not data.")},
        {document("<dict><data>YQ==</data></dict>"),
         QStringLiteral("Could not read the folder permission file: a <data> stands where a <key> belongs.")},
        {document("<dict><key>/a</key><data>not base64!</data></dict>"),
         QStringLiteral("Could not read the folder permission file: it holds data that is not base64.")},
        {document("<dict><key><b>/a</b></key><data>YQ==</data></dict>"),
         QStringLiteral("Could not read the folder permission file: it is not a well-formed XML property list "
                        "(line 4: Expected character data).")},
        {document("<dict>stray<key>/a</key><data>YQ==</data></dict>"),
         QStringLiteral("Could not read the folder permission file: text stands between its elements.")},
        {document("<dict/><dict/>"),
         QStringLiteral("Could not read the folder permission file: more than one value stands in <plist>.")},
    };
    for (const Case &testCase : cases) {
        // The trace prints the failing input, and comparing as std::string prints both sentences
        // readably when they differ.
        SCOPED_TRACE(testCase.bytes.toStdString());
        EXPECT_EQ(decodingOutcome(testCase.bytes).toStdString(), testCase.sentence.toStdString());
    }
}

TEST(BookmarkPropertyList, KeyThatXMLCannotCarryIsRefusedRatherThanWritten)
{
    // FAIL is reached only if encode returns, that is, if the key was written instead of refused.
    try {
        BookmarkPropertyList::encode({{QStringLiteral("/home/ana/bell\x07"), QByteArray("bookmark")}});
        FAIL() << "encoded";
    } catch (const ExtractionError &error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("The name \u201C/home/ana/bell\x07\u201D holds a control character, which a property "
                                 "list cannot keep."));
    }
}
