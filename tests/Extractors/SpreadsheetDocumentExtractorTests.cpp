/*
 * Tests the XLSX extractor end to end, on a fixture and on small archives built in place, and
 * tests the SpreadsheetXMLCollector and XMLEventParser it reads with directly. workbook() zips the
 * given parts as book.xlsx beside a content-types entry, and worksheet(), sharedStrings() and
 * row() wrap the XML that each test varies. cellText() runs a collector in cells mode over one
 * worksheet: each cell's text is followed by a tab and each row by a line feed. The extractor
 * tests expect those runs joined by single spaces, with none at the end.
 */
#include "Extractors/SpreadsheetDocumentExtractor.h"
#include "Extractors/SpreadsheetXMLCollector.h"
#include "Extractors/XMLEventHandler.h"
#include "Extractors/XMLEventParser.h"
#include "Extractors/XMLParseError.h"
#include "Extractors/ZIPError.h"
#include "Model/ExtractionError.h"
#include "Support/CancellationError.h"
#include "Support/CancellationSource.h"

#include "Common/TemporaryFolder.h"
#include "ZipTestArchive.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The one diagnostic every truncation test expects, whether the cell text or the shared-string
// table ran out.
const QString truncatedNote = QStringLiteral("Truncated: spreadsheet text limit reached");

QString fixture(const char *name)
{
    // MAROVI_FIXTURES_DIR must be a string literal for this to compile, so the folder is joined at
    // compile time and only the name is added at run time.
    return QStringLiteral(MAROVI_FIXTURES_DIR "/xlsx/") + QLatin1String(name);
}

ExtractedDocument extract(const QString &path, const CancellationToken &token = CancellationToken())
{
    // Each call uses its own extractor; an omitted token is a default CancellationToken.
    return SpreadsheetDocumentExtractor().extract(path, token);
}

QByteArray worksheet(const QByteArray &rows)
{
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
           R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
        + rows + "</sheetData></worksheet>";
}

QByteArray sharedStrings(const QByteArray &items)
{
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
           R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
        + items + "</sst>";
}

QByteArray row(const QByteArray &cells)
{
    return "<row>" + cells + "</row>";
}

// Parts stored, not deflated: repetitive test content would exceed the reader's
// compression-ratio limit.
QString workbook(const TemporaryFolder &folder, const std::vector<std::pair<QByteArray, QByteArray>> &parts)
{
    // Entries are written in the order given, which is what lets a test store sheet10 ahead of
    // sheet1.
    std::vector<ZipTestArchive::Entry> entries;
    entries.push_back(ZipTestArchive::deflated("[Content_Types].xml", "<Types/>"));
    for (const auto &[name, content] : parts)
        entries.push_back(ZipTestArchive::stored(name, content));
    // Every call writes book.xlsx in the same folder, so a test that builds several workbooks
    // keeps overwriting one path.
    return folder.write("book.xlsx", ZipTestArchive::build(entries));
}

QString cellText(const QByteArray &rows, const QStringList &shared)
{
    // Mode::cells turns worksheet XML into text and resolves t="s" cells against shared; the
    // sharedStrings mode used further down fills strings() instead.
    SpreadsheetXMLCollector collector(SpreadsheetXMLCollector::Mode::cells, shared);
    collector.consume(worksheet(rows));
    return collector.text();
}

}

TEST(SpreadsheetDocumentExtractorTest, ReadsAWorkbookWrittenByLibreOfficeAsOneLine)
{
    const ExtractedDocument document = extract(fixture("budget.xlsx"));
    // Shared strings (a rich-text one among them), numbers and formulas' cached results,
    // the first worksheet's rows, then the second's; the formulas themselves never.
    EXPECT_EQ(document.text, QString::fromUtf8("Item Amount Share Café rent 1200 0.4 Staff 1800 0.6 Total 3000 "
                                               "Reviewed by Zoë 東京 office Item"));
    // Must match the xlsx entry in the registry's version table, where a change re-extracts every
    // stored workbook.
    EXPECT_EQ(document.parserVersion, "xlsx-ooxml-v2");
    EXPECT_TRUE(document.diagnostics.isEmpty());
    EXPECT_FALSE(document.needsDeepOCR);
    EXPECT_FALSE(document.ocrCheckpoint);
    EXPECT_FALSE(document.pageMap);
    EXPECT_EQ(SpreadsheetDocumentExtractor().supportedExtensions(), QSet<QString>{"xlsx"});
}

TEST(SpreadsheetXMLCollectorTest, EveryCellGivesItsTextAndATabAndEveryRowALineFeed)
{
    const QStringList shared {"first", "second", "third"};
    struct Case {
        const char *what;
        QByteArray rows;
        QString expected;
    };
    // Index parsing is strict: "99" and "-1" fall outside the three-item table, and " 1" and "1.0"
    // are not integers, yet "+1" reads as 1 and "-0" as 0. A cell with no value, or no <v> at all,
    // still ends with a tab, so cells stay countable by position.
    const Case cases[] = {
        {"shared strings by index", row(R"(<c t="s"><v>0</v></c><c t="s"><v>2</v></c>)"), "first\tthird\t\n"},
        {"an index outside the table, or no integer, gives empty text but still its tab",
         row(R"(<c t="s"><v>99</v></c><c t="s"><v>-1</v></c><c t="s"><v> 1</v></c><c t="s"><v>1.0</v></c>)"
             R"(<c t="s"><v></v></c><c t="s"/>)"),
         "\t\t\t\t\t\t\n"},
        {"a signed index", row(R"(<c t="s"><v>+1</v></c><c t="s"><v>-0</v></c>)"), "second\tfirst\t\n"},
        {"numbers, Booleans and cells without a value",
         row(R"(<c><v>42</v></c><c t="n"><v>-1.5E-3</v></c><c t="b"><v>1</v></c><c/><c r="E1" s="3"></c>)"),
         "42\t-1.5E-3\t1\t\t\t\n"},
        {"an inline string", row(R"(<c t="inlineStr"><is><r><t>in</t></r><r><t>line</t></r></is></c>)"), "inline\t\n"},
        {"a formula's cached result, never the formula",
         row(R"(<c t="str"><f>A1&amp;"x"</f><v>cached</v></c><c><f>SUM(A1:A2)</f><v>3</v></c>)"), "cached\t3\t\n"},
        {"prefixed names", "<x:row xmlns:x=\"urn:x\"><x:c t=\"s\"><x:v>1</x:v></x:c></x:row>", "second\t\n"},
        {"rows without cells", row("") + row(R"(<c><v>1</v></c>)"), "\n1\t\n"},
        {"references and white space kept as written",
         row(R"(<c t="inlineStr"><is><t xml:space="preserve"> a &amp; b </t></is></c>)"), " a & b \t\n"},
    };
    // The what field names the failing case, since one loop checks them all.
    for (const Case &testCase : cases)
        EXPECT_EQ(cellText(testCase.rows, shared), testCase.expected) << testCase.what;
}

TEST(SpreadsheetXMLCollectorTest, JoinsTheRunsAndReadingsOfASharedString)
{
    SpreadsheetXMLCollector collector(SpreadsheetXMLCollector::Mode::sharedStrings, {});
    // Runs join with no separator ("Sta" + "ff"), a phonetic reading is appended to its base text,
    // and phoneticPr adds nothing. An empty <t/> or a bare <si/> still takes a slot, which keeps
    // indices aligned with the worksheet's.
    collector.consume(sharedStrings(
        R"(<si><r><rPr><b/></rPr><t>Sta</t></r><r><t>ff</t></r></si>)"
        R"(<si><t>東京</t><rPh sb="0" eb="2"><t>とうきょう</t></rPh><phoneticPr fontId="1"/></si><si><t/></si><si/>)"));
    EXPECT_EQ(collector.strings(), (QStringList{"Staff", QString::fromUtf8("東京とうきょう"), "", ""}));
    EXPECT_FALSE(collector.isTruncated());
}

TEST(XMLEventParserTest, GivesTheAttributesOfTheElementBeingStarted)
{
    // Records "name: t=…, x:t=…" for every start and whether any attribute shows at an end.
    class Recorder final : public XMLEventHandler {
    public:
        void didStartElement(QByteArrayView name, XMLEventParser &parser) override
        {
            lines.append(QString::fromUtf8(name) + ": t=" + value(parser.attribute("t")) + ", x:t="
                         + value(parser.attribute("x:t")));
        }
        void didEndElement(QByteArrayView, XMLEventParser &parser) override
        {
            // An attribute visible at an end fails the test, because attributes belong only to the
            // start event.
            attributeAtAnEnd = attributeAtAnEnd || parser.attribute("t");
        }
        void foundCharacters(QByteArrayView, XMLEventParser &) override {}

        QStringList lines;
        bool attributeAtAnEnd = false;

    private:
        static QString value(std::optional<QByteArrayView> attribute)
        {
            return attribute ? QString::fromUtf8(*attribute) : QStringLiteral("none");
        }
    };
    Recorder recorder;
    XMLEventParser parser;
    // Lookup uses the qualified name as written: "x:t" finds only the prefixed attribute, t=""
    // gives an empty value rather than none, and neither xt nor tt matches t.
    ASSERT_TRUE(
        parser.parse(R"(<r xmlns:x="urn:x"><c t="s" r="A1"/><x:c x:t="p" t=""/><c xt="no" tt="no"/>)"
                     R"(<c t="a&lt;&#65;&amp;b"/></r>)",
                     recorder));
    EXPECT_EQ(recorder.lines, (QStringList{"r: t=none, x:t=none", "c: t=s, x:t=none", "x:c: t=, x:t=p",
                                           "c: t=none, x:t=none", "c: t=a<A&#38;b, x:t=none"}));
    EXPECT_FALSE(recorder.attributeAtAnEnd);
    // Once parsing has ended no element is open, so no attribute is reported.
    EXPECT_FALSE(parser.attribute("t"));
}

TEST(SpreadsheetDocumentExtractorTest, ReadsWorksheetsInFileManagerOrder)
{
    const TemporaryFolder folder;
    // The parts are stored as sheet10, sheet2, sheet1. Comparing names byte by byte would give one
    // ten two, so the expected one two ten shows that the numbers in the names compare by value.
    const QString path = workbook(folder, {
        {"xl/worksheets/sheet10.xml", worksheet(row(R"(<c t="inlineStr"><is><t>ten</t></is></c>)"))},
        {"xl/worksheets/sheet2.xml", worksheet(row(R"(<c t="inlineStr"><is><t>two</t></is></c>)"))},
        {"xl/worksheets/sheet1.xml", worksheet(row(R"(<c t="inlineStr"><is><t>one</t></is></c>)"))},
        // Neither a relationship part nor a chart sheet is read, well-formed or not.
        {"xl/worksheets/_rels/sheet1.xml.rels", "<broken"},
        {"xl/chartsheets/sheet1.xml", "<broken"},
    });
    EXPECT_EQ(extract(path).text, "one two ten");
}

TEST(SpreadsheetDocumentExtractorTest, AWorkbookWithoutSharedStringsGivesEmptySharedCells)
{
    const TemporaryFolder folder;
    const QString path =
        workbook(folder, {{"xl/worksheets/sheet1.xml", worksheet(row(R"(<c t="s"><v>0</v></c><c><v>5</v></c>)"))}});
    // The t="s" cell has no table to index, so it is empty and only 5 remains; a missing
    // sharedStrings part is not a diagnostic.
    const ExtractedDocument document = extract(path);
    EXPECT_EQ(document.text, "5");
    EXPECT_TRUE(document.diagnostics.isEmpty());
}

TEST(SpreadsheetDocumentExtractorTest, FailsOnMissingWorksheetsAndMalformedParts)
{
    const TemporaryFolder folder;
    const QByteArray strings = sharedStrings("<si><t>x</t></si>");

    // Shared strings alone, with neither a worksheet nor workbook.xml, is already an
    // ExtractionError.
    EXPECT_THROW(extract(workbook(folder, {{"xl/sharedStrings.xml", strings}})), ExtractionError);
    try {
        // With workbook.xml present but still no worksheet, the message names the cause.
        extract(workbook(folder, {{"xl/sharedStrings.xml", strings}, {"xl/workbook.xml", "<workbook/>"}}));
        ADD_FAILURE() << "no error";
    } catch (const ExtractionError &error) {
        EXPECT_EQ(error.message(), "No worksheets in XLSX archive");
    }

    // One damaged worksheet fails the whole workbook, the well-formed one beside it too.
    EXPECT_THROW(extract(workbook(folder, {{"xl/worksheets/sheet1.xml", worksheet(row("<c><v>1</v></c>"))},
                                           {"xl/worksheets/sheet2.xml", "<worksheet><sheetData><row>"}})),
                 XMLParseError);
    // A malformed shared-string table fails the workbook as well, not only a malformed worksheet.
    EXPECT_THROW(extract(workbook(folder, {{"xl/sharedStrings.xml", "<sst><si><t>open</sst>"},
                                           {"xl/worksheets/sheet1.xml", worksheet(row("<c><v>1</v></c>"))}})),
                 XMLParseError);

    // A file that is not a ZIP fails in the archive reader, before any XML is read.
    EXPECT_THROW(extract(folder.write("text.xlsx", "not a workbook")), ZIPError);
}

TEST(SpreadsheetDocumentExtractorTest, AnEntityBombIsRefusedAtItsFirstReference)
{
    // Nine entity levels each refer to the level below ten times, so &lol9; would expand to 10^9
    // copies of lol; the parser must refuse it instead of expanding it.
    QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE sst [<!ENTITY lol \"lol\">";
    for (int level = 1; level <= 9; ++level) {
        laughs += "<!ENTITY lol" + QByteArray::number(level) + " \"";
        for (int copy = 0; copy < 10; ++copy)
            laughs += "&lol" + (level == 1 ? QByteArray() : QByteArray::number(level - 1)) + ";";
        laughs += "\">";
    }
    laughs += "]><sst><si><t>&lol9;</t></si></sst>";
    const TemporaryFolder folder;
    const QString path = workbook(folder, {{"xl/sharedStrings.xml", laughs},
                                           {"xl/worksheets/sheet1.xml", worksheet(row(R"(<c t="s"><v>0</v></c>)"))}});
    EXPECT_THROW(extract(path), XMLParseError);
}

TEST(SpreadsheetDocumentExtractorTest, StopsWhereTheCellTextReachesItsLimitAndReadsNoFurtherSheet)
{
    // Cells of one shared 1,000-letter string: each adds 1,001 bytes with its tab. The
    // limit falls inside worksheet 2, in the middle of a cell.
    const QByteArray cells = QByteArray(R"(<c t="s"><v>0</v></c>)").repeated(5'000);
    const TemporaryFolder folder;
    const QString path = workbook(folder, {
        {"xl/sharedStrings.xml", sharedStrings("<si><t>" + QByteArray(1'000, 'x') + "</t></si>")},
        {"xl/worksheets/sheet1.xml", worksheet(row(R"(<c><v>1</v></c>)"))},
        {"xl/worksheets/sheet2.xml", worksheet(row(cells))},
        {"xl/worksheets/sheet3.xml", worksheet(row(R"(<c t="inlineStr"><is><t>never</t></is></c>)"))},
    });
    const ExtractedDocument document = extract(path);
    EXPECT_EQ(document.diagnostics, QStringList{truncatedNote});
    // Splitting on spaces gives one word per non-empty cell, because the document text turns the
    // collector's tab and line-feed runs into single spaces.
    const QStringList words = document.text.split(u' ');
    // "1\t\n" is 3 bytes; 4,190 whole cells bring the text to 4,194,193 bytes, so the
    // next cell keeps the 111 letters that reach the limit.
    ASSERT_EQ(words.size(), 1 + 4'190 + 1);
    EXPECT_EQ(words.front(), "1");
    EXPECT_EQ(words.at(1), QString(1'000, u'x'));
    // 4,194,193 + 111 = 4,194,304, so the last cell is cut mid-string at the limit rather than
    // dropped.
    EXPECT_EQ(words.back(), QString(111, u'x'));
}

TEST(SpreadsheetDocumentExtractorTest, AnOversizedSharedStringTableIsReadUpToItsLimit)
{
    // The table's second item passes the character limit; the items before it stand, the
    // worksheet is still read, and the note tells the text is incomplete.
    const TemporaryFolder folder;
    // The second item alone has 4,194,400 letters, more than the 4,194,304 limit, so it is
    // dropped. Index 1 then falls outside the one-item table and gives empty text, while the 7
    // after it is still read.
    const QString path = workbook(folder, {
        {"xl/sharedStrings.xml",
         sharedStrings("<si><t>short</t></si><si><t>" + QByteArray(4'194'400, 'y') + "</t></si>")},
        {"xl/worksheets/sheet1.xml", worksheet(row(R"(<c t="s"><v>0</v></c><c t="s"><v>1</v></c><c><v>7</v></c>)"))},
    });
    const ExtractedDocument document = extract(path);
    EXPECT_EQ(document.text, "short 7");
    EXPECT_EQ(document.diagnostics, QStringList{truncatedNote});
}

TEST(SpreadsheetDocumentExtractorTest, ReadsATableOfAHundredThousandStrings)
{
    QByteArray items;
    // Indices run from 0 to 99,999, so 100000 is one past the end and gives nothing, while 7 still
    // resolves.
    for (int item = 0; item < 100'000; ++item)
        items += "<si><t>s" + QByteArray::number(item) + "</t></si>";
    const TemporaryFolder folder;
    const QString path = workbook(folder, {
        {"xl/sharedStrings.xml", sharedStrings(items)},
        {"xl/worksheets/sheet1.xml",
         worksheet(row(R"(<c t="s"><v>99999</v></c><c t="s"><v>100000</v></c><c t="s"><v>7</v></c>)"))},
    });
    EXPECT_EQ(extract(path).text, "s99999 s7");
}

TEST(SpreadsheetDocumentExtractorTest, HonoursCancellation)
{
    const CancellationSource source;
    // The token is cancelled before extraction starts, so even the well-formed fixture yields
    // CancellationError rather than text.
    source.cancel();
    EXPECT_THROW(extract(fixture("budget.xlsx"), source.token()), CancellationError);
}
