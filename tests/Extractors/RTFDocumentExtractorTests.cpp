/*
 * Tests RTF text extraction at two levels: the in-process RTFReader, fed whole documents or one
 * byte at a time, and RTFDocumentExtractor, which reads files from disk. Each extractor test
 * builds an Extraction, in which the extractor and its Spotlight fallback share one
 * RecordingRunner. That lets a test assert which external tools were started, and most assert that
 * none were. The reader alone is expected to handle documents nested up to
 * RTFReader::maximumGroupDepth. Deeper nesting is handed to /usr/bin/unrtf, and bytes without the
 * RTF signature go to the Spotlight fallback, whose error reaches the caller. A cancelled token
 * must throw before any tool starts.
 */
#include "Extractors/RTFDocumentExtractor.h"
#include "Extractors/RTFReader.h"
#include "Extractors/SpotlightTextExtractor.h"
#include "Model/ExtractionError.h"
#include "Support/CancellationError.h"
#include "Support/CancellationSource.h"
#include "Support/CommandRunner.h"

#include "Common/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Relies on MAROVI_FIXTURES_DIR being a string literal, since it is joined to "/rtf/" inside
// QStringLiteral at compile time.
QString fixture(const char *name)
{
    return QStringLiteral(MAROVI_FIXTURES_DIR "/rtf/") + QLatin1String(name);
}

// The system's own runner, with a note of every tool it was asked to start.
class RecordingRunner final : public CommandRunning {
public:
    // Records the executable before delegating, so a tool that then throws or times out is still
    // listed.
    QByteArray run(const QString &executable, const QStringList &arguments, double timeout) const override
    {
        m_executables->append(executable);
        // A fresh CommandRunner runs the tool for real, so fallback tests see the installed
        // unrtf's actual output.
        return CommandRunner().run(executable, arguments, timeout);
    }

    QStringList executables() const { return *m_executables; }

private:
    // Shared, so every copy of this runner appends to one list, and the const run can append
    // without a mutable member.
    std::shared_ptr<QStringList> m_executables = std::make_shared<QStringList>();
};

// Both the extractor and its Spotlight fallback get the same runner, so executables() lists tools
// started by either.
struct Extraction {
    std::shared_ptr<RecordingRunner> runner = std::make_shared<RecordingRunner>();
    // runner is declared before extractor, so it is constructed first; swapping the two fields
    // would hand the extractor a runner not yet built.
    RTFDocumentExtractor extractor {runner, SpotlightTextExtractor(runner)};

    ExtractedDocument extract(const QString &path, const CancellationToken &token = CancellationToken()) const
    {
        return extractor.extract(path, token);
    }
};

// takeCapped gets no earlier notes, and only the text is returned; the diagnostics are dropped.
QString readWhole(QByteArrayView document, qsizetype unitLimit = IndexTextBuilder::standardUnitLimit)
{
    RTFReader reader(unitLimit);
    reader.read(document);
    return reader.finish().takeCapped({}).text;
}

// The same document fed one byte at a time: every token may be cut anywhere.
QString readBytewise(QByteArrayView document)
{
    RTFReader reader;
    for (qsizetype index = 0; index < document.size(); ++index)
        reader.read(document.sliced(index, 1));
    return reader.finish().takeCapped({}).text;
}

QByteArray nested(int depth)
{
    // The innermost text sits at group depth `depth`: the outer rtf group is level one, plus depth
    // - 1 more braces. For depth 3 this gives {\rtf1\ansi before {{deep text}} after}. The text on
    // either side shows what survives when the deep part is dropped.
    return "{\\rtf1\\ansi before " + QByteArray(depth - 1, '{') + "deep text" + QByteArray(depth - 1, '}') + " after}";
}

}

TEST(RTFDocumentExtractorTest, ReadsADocumentWrittenByLibreOfficeAsOneLine)
{
    // Expected text runs as one line: each construct contributes its words, separated by single
    // spaces.
    Extraction extraction;
    const ExtractedDocument document = extraction.extract(fixture("report.rtf"));
    // The header, body, footnote, table and field result; not the font, colour and style
    // tables, document information, page styles, field instruction or picture data.
    EXPECT_EQ(document.text, QString::fromUtf8("page-header Quarterly report Revenue grew strongly in Zürich: café crème – "
                                               "5 €. Привет мир, Καλημέρα, 東京 and 😀. a-footnote cell-one cell-two "
                                               "cell-three cell-four See link-text and the picture end."));
    EXPECT_EQ(document.parserVersion, "textutil-rtf-v1");
    EXPECT_TRUE(document.diagnostics.isEmpty());
    EXPECT_FALSE(document.needsDeepOCR);
    EXPECT_FALSE(document.ocrCheckpoint);
    EXPECT_FALSE(document.pageMap);
    EXPECT_EQ(extraction.extractor.supportedExtensions(), QSet<QString>{"rtf"});
    // An empty list means the in-process reader handled the fixture without unrtf or the Spotlight
    // fallback.
    EXPECT_TRUE(extraction.runner->executables().isEmpty());
}

TEST(RTFReaderTest, ReadsTheTextOfEachConstructWhereverTheBytesAreCut)
{
    struct Case {
        const char *what;
        QByteArray document;
        QString expected;
    };
    const Case cases[] = {
        {"tables, information and ignorable destinations hold no text",
         R"({\rtf1{\fonttbl{\f0 Arial;}}{\colortbl;\red0\green0\blue0;}{\stylesheet{\s0 Normal;}})"
         R"({\info{\title Secret}})"
         R"({\*\unknown hidden {\nested too}}{\*\fldinst PAGE}Body})",
         "Body"},
        {"paragraphs, lines, tabs, cells and rows keep words apart",
         R"({\rtf1 one\par two\line three\tab four\cell five\row six\sect seven\page eight})",
         "one two three four five six seven eight"},
        {"formatting does not split a word", R"({\rtf1 un\b bold\b0 ed, {\i it}alic})", "unbolded, italic"},
        {"line ends in the file are no text", "{\\rtf1 con\r\ntin\nued}", "continued"},
        {"Unicode escapes skip their fallback characters",
         R"({\rtf1 caf\u233\'e9 na\uc0\u239 ve \uc2\u8364\'80\'80 x \u8212?})", QString::fromUtf8("café naïve € x —")},
        {"a fallback count is scoped to its group", R"({\rtf1{\uc2 \u233 ab}\u233 cd})", QString::fromUtf8("ééd")},
        {"a surrogate pair written as two negative escapes", R"({\rtf1 smile \u-10179?\u-8704?.})",
         QString::fromUtf8("smile 😀.")},
        {"a lone surrogate becomes the replacement character", R"({\rtf1 a\u-10179?b\u-8704?c})",
         QString::fromUtf8("a\uFFFDb\uFFFDc")},
        {"Windows-1252 by default", R"({\rtf1 \'93quoted\'94 \'80 caf)" "\xE9}", QString::fromUtf8("“quoted” € café")},
        {"the document's code page", R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8\'e2\'e5\'f2})",
         QString::fromUtf8("Привет")},
        {"a font's character set overrides it",
         R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0 Arial;}{\f1\fcharset204 Arial Cyr;}})"
         R"(caf\'e9 {\f1 \'cf\'f0\'e8} \'e9})",
         QString::fromUtf8("café При é")},
        {"double-byte characters, also with a trail byte written as a letter",
         R"({\rtf1\ansi\ansicpg932 \'93\'8c\'8b\'9e \'83t\'83@})", QString::fromUtf8("東京 ファ")},
        {"Mac Roman", R"({\rtf1\mac caf\'8e})", QString::fromUtf8("café")},
        {"binary data is skipped, braces in it included",
         "{\\rtf1 before {\\pict\\bin6 }}}{{\\} after\\bin3 xyz!}", "before after!"},
        {"control symbols", R"({\rtf1 a\~b\_c\-d \{e\}\\ \ldblquote q\rdblquote \emdash\endash})",
         QString::fromUtf8("a b‑cd {e}\\ “q”—–")},
        {"a field shows its result, a footnote its text even when marked ignorable",
         R"({\rtf1 {\field{\*\fldinst HYPERLINK "https://example.com"}{\fldrslt shown}}.{\*\footnote \tab note}})",
         "shown. note"},
        {"a broken hex escape is read as plain text", R"({\rtf1 a\'zz b\'4})", "azz b"},
        {"groups left open close at the end", R"({\rtf1 open {\b bold)", "open bold"},
        {"text after the document's last brace is ignored", R"({\rtf1 in}out{more})", "in"},
        {"a control word may end the file", R"({\rtf1 word\par)", "word"},
        {"parameters of any length", R"({\rtf1\uc99999999999999 \u99999999999999 x\'41})", QString::fromUtf8("\uFFFD")},
    };
    for (const Case &testCase : cases) {
        // Byte-by-byte reading must give the same text as the whole-document read.
        EXPECT_EQ(readWhole(testCase.document), testCase.expected) << testCase.what;
        EXPECT_EQ(readBytewise(testCase.document), testCase.expected) << testCase.what;
    }
}

TEST(RTFReaderTest, RecognisesTheSignatureAfterWhiteSpaceOnly)
{
    // Only space, CR, LF and tab may come before {\rtf. Any other leading byte, a byte-order mark
    // included, is rejected, and four of the five signature bytes are not enough.
    EXPECT_TRUE(RTFReader::hasSignature("{\\rtf1 x}"));
    EXPECT_TRUE(RTFReader::hasSignature(" \r\n\t{\\rtf"));
    EXPECT_FALSE(RTFReader::hasSignature(""));
    EXPECT_FALSE(RTFReader::hasSignature("{\\rt"));
    EXPECT_FALSE(RTFReader::hasSignature("x{\\rtf1}"));
    EXPECT_FALSE(RTFReader::hasSignature("\xEF\xBB\xBF{\\rtf1}"));
}

TEST(RTFReaderTest, StopsOnceMoreTextIsHeldThanItMayKeep)
{
    // A limit of 10 units, so the first read alone holds more than the reader may keep.
    RTFReader reader(10);
    reader.read("{\\rtf1 one two three four\\par ");
    // The reader is complete after the first read, and " five" from the later read never appears.
    EXPECT_TRUE(reader.isComplete());
    reader.read(" five}");
    // takeCapped puts its truncation note after the notes passed in, which here are just
    // "earlier".
    const TextUtilities::CappedText text = reader.finish().takeCapped({QStringLiteral("earlier")});
    EXPECT_EQ(text.text, "one two th");
    // The limit, not the character cap, cut the text, and the notes say so.
    EXPECT_EQ(text.diagnostics, (QStringList{"earlier", "Truncated: extracted text limit reached"}));
}

TEST(RTFDocumentExtractorTest, LongTextsAreCutAtTheExtractedTextCap)
{
    const TemporaryFolder folder;
    QByteArray document = "{\\rtf1\\ansi ";
    // Each "words\par " contributes about six characters of text, giving roughly 5.4 million in
    // all, well over the cap.
    for (int word = 0; word < 900'000; ++word)
        document += "words\\par ";
    document += "}";
    Extraction extraction;
    const ExtractedDocument result = extraction.extract(folder.write("long.rtf", document));
    // 4'194'304 is 4 × 1024 × 1024, the cap that the note calls 4 MB.
    EXPECT_EQ(result.text.size(), 4'194'304);
    EXPECT_EQ(result.diagnostics, QStringList{"Truncated: extracted text exceeded 4 MB cap"});
}

TEST(RTFDocumentExtractorTest, NestingBeyondTheReadersLimitIsLeftToUnrtf)
{
    const TemporaryFolder folder;
    Extraction extraction;
    const ExtractedDocument deepest =
        extraction.extract(folder.write("deepest.rtf", nested(RTFReader::maximumGroupDepth)));
    EXPECT_EQ(deepest.text, "before deep text after");
    EXPECT_TRUE(deepest.diagnostics.isEmpty());
    EXPECT_TRUE(extraction.runner->executables().isEmpty());

    // unrtf drops what lies too deep for it, but reads the rest.
    const ExtractedDocument tooDeep =
        extraction.extract(folder.write("too-deep.rtf", nested(RTFReader::maximumGroupDepth + 1)));
    EXPECT_EQ(tooDeep.text, "before after");
    EXPECT_EQ(tooDeep.diagnostics, QStringList{"fallback: unrtf"});
    EXPECT_EQ(tooDeep.parserVersion, "textutil-rtf-v1");
    EXPECT_EQ(extraction.runner->executables(), QStringList{"/usr/bin/unrtf"});
}

TEST(RTFDocumentExtractorTest, WhatUnrtfCannotReadEitherEndsWithTheSpotlightFallbacksError)
{
    // So deep that unrtf itself crashes, which is its own process's matter.
    const TemporaryFolder folder;
    Extraction extraction;
    try {
        // Two hundred thousand levels: unrtf is started and fails, and the error the caller
        // receives is the Spotlight fallback's no-importer message.
        extraction.extract(folder.write("crushing.rtf", nested(200'000)));
        FAIL() << "no error";
    } catch (const ExtractionError &error) {
        EXPECT_EQ(error.message(), SpotlightTextExtractor::noImporterMessage);
    }
    // Only unrtf is listed, so the Spotlight fallback answers here without starting a tool.
    EXPECT_EQ(extraction.runner->executables(), QStringList{"/usr/bin/unrtf"});
}

TEST(RTFDocumentExtractorTest, AFileThatIsNoRTFGoesStraightToTheSpotlightFallback)
{
    const TemporaryFolder folder;
    // None of these has the signature: the whitespace-only content passes the leading-whitespace
    // rule but holds no {\rtf, so it also counts as no RTF.
    const QByteArray notRTF[] = {
        QByteArray("\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\x00\x00\x00\x01", 20),
        "plain text with an rtf name",
        " \n\t ",
    };
    for (const QByteArray &content : notRTF) {
        // A fresh Extraction per content keeps each run's list of tools separate.
        Extraction extraction;
        try {
            extraction.extract(folder.write("not.rtf", content));
            ADD_FAILURE() << "no error for " << content.toStdString();
        } catch (const ExtractionError &error) {
            EXPECT_EQ(error.message(), SpotlightTextExtractor::noImporterMessage);
        }
        // unrtf takes any bytes for RTF and would index a binary file's junk.
        EXPECT_TRUE(extraction.runner->executables().isEmpty());
    }
}

TEST(RTFDocumentExtractorTest, HostileStructuresGiveTheTextBeforeThem)
{
    const TemporaryFolder folder;
    struct Case {
        const char *name;
        QByteArray content;
        QString expected;
    };
    // Each case keeps the text before its hostile part, with no note and so no fallback. A \bin
    // length of 4294967295 swallows everything after it, braces included. Text after the
    // document's closing brace is ignored. Five hundred unclosed groups still yield "onetwo", with
    // no space added. Both raw NUL bytes and \'00 are dropped.
    const Case cases[] = {
        {"huge-bin.rtf", "{\\rtf1 kept\\bin4294967295 " + QByteArray(4096, '{') + "lost}", "kept"},
        {"unbalanced.rtf", "{\\rtf1 one}}}}}}{\\rtf1 two}", "one"},
        {"open.rtf", "{\\rtf1 one" + QByteArray(500, '{') + "two", "onetwo"},
        {"nul.rtf", QByteArray("{\\rtf1 a\0b\\'00c}", 16), "abc"},
    };
    for (const Case &testCase : cases) {
        Extraction extraction;
        const ExtractedDocument document = extraction.extract(folder.write(testCase.name, testCase.content));
        EXPECT_EQ(document.text, testCase.expected) << testCase.name;
        EXPECT_TRUE(document.diagnostics.isEmpty()) << testCase.name;
    }
}

TEST(RTFDocumentExtractorTest, AnEmptyFileIsAnEmptyDocument)
{
    const TemporaryFolder folder;
    Extraction extraction;
    // Unlike the whitespace-only content above, which ends in the Spotlight error, a zero-byte
    // file yields an empty document.
    const ExtractedDocument document = extraction.extract(folder.write("empty.rtf", {}));
    EXPECT_TRUE(document.text.isEmpty());
    EXPECT_TRUE(document.diagnostics.isEmpty());
    EXPECT_TRUE(extraction.runner->executables().isEmpty());
}

TEST(RTFDocumentExtractorTest, CancellationIsNeverTurnedIntoAFallback)
{
    const TemporaryFolder folder;
    const CancellationSource source;
    // The token is cancelled before either extraction starts.
    source.cancel();
    Extraction extraction;
    EXPECT_THROW(extraction.extract(folder.write("any.rtf", nested(5)), source.token()), CancellationError);
    // The too-deep document must also throw CancellationError rather than start unrtf as its
    // fallback.
    EXPECT_THROW(extraction.extract(folder.write("deep.rtf", nested(RTFReader::maximumGroupDepth + 1)), source.token()),
                 CancellationError);
    EXPECT_TRUE(extraction.runner->executables().isEmpty());
}
