/*
 * Checks how pages are prepared for the document preview: the shape of the fixed head block, which
 * inputs `prepare` refuses with its single unreadable-preview message, where the block goes in
 * pages it accepts, the exact size limit, and where `withContentSecurityPolicy` puts the policy.
 * `failureOf` turns a `prepare` call into an optional error message. `pageOfSize` builds an ASCII
 * page of an exact byte count, which lets the limit be probed one byte either side. The tests
 * touch only the static functions and the `maximumInputSize` constant, so they share no state.
 */
#include "App/Preview/DocumentPreviewHTML.h"

#include "Model/ExtractionError.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Every refused input must give exactly this text, so an `ExtractionError` that carries a
// different message still fails the comparison.
const QString unreadable = QStringLiteral("The document converter did not return a readable preview.");

// Gives `nullopt` when `prepare` returns and the error's message when it throws `ExtractionError`.
// Any other exception type is not caught and fails the calling test.
std::optional<QString> failureOf(const QByteArray &input)
{
    try {
        DocumentPreviewHTML::prepare(input);
        return std::nullopt;
    } catch (const ExtractionError &error) {
        return error.message();
    }
}

// Pads a page with bytes inside a comment up to exactly size bytes.
QByteArray pageOfSize(qsizetype size)
{
    const QByteArray start = "<html><head></head><body><!--";
    const QByteArray end = "--></body></html>";
    // The fixed prefix is 29 bytes and the suffix 17, so the filler is `size - 46` bytes. For the
    // 33,554,432-byte limit that is 33,554,386 'x' bytes.
    return start + QByteArray(size - start.size() - end.size(), 'x') + end;
}

TEST(DocumentPreviewHTMLTests, TheHeadBlockHasItsElevenLinesAndSizes)
{
    const QByteArray block = DocumentPreviewHTML::headBlock().toUtf8();
    // Counted in UTF-8 bytes. `AcceptsAPageOfExactly32MiB` expects the prepared page to grow by
    // this same 662.
    EXPECT_EQ(block.size(), 662);
    // Eleven parts whose last one is `"</style>"` means ten newlines and no newline after the
    // closing style tag.
    const QList<QByteArray> lines = block.split('\n');
    ASSERT_EQ(lines.size(), 11);
    // The first line is the 151-byte policy line whose directives are checked below.
    EXPECT_EQ(lines.at(0).size(), 151);
    EXPECT_EQ(lines.at(1), "<meta charset=\"utf-8\">");
    EXPECT_EQ(lines.at(2), "<style>");
    EXPECT_EQ(lines.at(10), "</style>");
    EXPECT_TRUE(lines.at(0).contains("default-src 'none'; style-src 'unsafe-inline'; img-src data:; base-uri 'none'; "
                                     "form-action 'none'"));
}

TEST(DocumentPreviewHTMLTests, RefusesWhatIsNotAReadablePage)
{
    struct Case {
        const char *name;
        QByteArray input;
    };
    // These cases show that `prepare` takes only a bare `<head>` tag, with no attributes and no
    // space, and needs a body tag. It also refuses bytes that are not valid UTF-8, including an
    // encoded surrogate, and refuses a look-alike tag spelled with a letter from another script.
    const Case cases[] = {
        {"one byte over 32 MiB", pageOfSize(DocumentPreviewHTML::maximumInputSize + 1)},
        {"empty input", QByteArray()},
        {"a head tag with attributes only", "<html><head lang=\"en\"></head><body></body></html>"},
        {"a head tag with a space before its bracket", "<html><head ></head><body></body></html>"},
        {"no body", "<html><head></head></html>"},
        {"one byte that is not UTF-8", "<html><head></head><body>caf\xe9</body></html>"},
        {"a lone surrogate encoded in UTF-8", "<html><head></head><body>\xed\xa0\x80</body></html>"},
        {"a look-alike head from another script", "<html><h\xd0\xb5" "ad></h\xd0\xb5" "ad><body></body></html>"},
    };
    for (const Case &testCase : cases) {
        // All cases share one expectation, so the trace is what names the failing input.
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(failureOf(testCase.input), unreadable);
    }
}

TEST(DocumentPreviewHTMLTests, InsertsTheBlockAfterTheFirstHeadAndChangesNothingElse)
{
    struct Case {
        const char *name;
        QByteArray input;
        // Where the first bare head tag ends, in characters.
        qsizetype insertion;
    };
    // Offsets count `QChar`s, not bytes. `"<html><head>"` ends at 12, and a leading `"<head>"`
    // ends at 6. `"<!-- <body -->"` is 14 characters plus 6, giving 20, so a body tag inside a
    // comment does not stop the search. The three-byte byte-order mark counts as one character
    // plus 6, giving 7.
    const Case cases[] = {
        {"lower-case tags", "<html><head><title>a</title></head><body><p>x</p></body></html>", 12},
        {"upper-case tags", "<HTML><HEAD></HEAD><BODY BGCOLOR=white></BODY></HTML>", 12},
        {"two head tags: the first takes the block", "<head></head><head></head><body>", 6},
        {"the body mentioned only in a comment before the head", "<!-- <body --><head></head><p>text</p>", 20},
        {"scripts and links stay as they are",
         "<head><script>alert(1)</script><link rel=stylesheet href=http://x/></head><body>", 6},
        {"a byte-order mark and non-ASCII text stay", "\xef\xbb\xbf<head></head><body>\xc3\xa9t\xc3\xa9</body>", 7},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // QString::fromUtf8 drops a leading byte-order mark; the prepared page keeps it.
        const QByteArray mark = "\xef\xbb\xbf";
        const QString original = testCase.input.startsWith(mark)
            ? QChar(0xfeff) + QString::fromUtf8(testCase.input.mid(mark.size()))
            : QString::fromUtf8(testCase.input);
        QString expected = original;
        // The expected text is the decoded input with only the block inserted, so any other change
        // that `prepare` made would break the equality.
        expected.insert(testCase.insertion, DocumentPreviewHTML::headBlock());
        EXPECT_EQ(DocumentPreviewHTML::prepare(testCase.input), expected);
    }
}

TEST(DocumentPreviewHTMLTests, AcceptsAPageOfExactly32MiB)
{
    const QByteArray page = pageOfSize(DocumentPreviewHTML::maximumInputSize);
    // Confirms the helper hit the limit exactly. The refusal test uses one byte more.
    ASSERT_EQ(page.size(), 33'554'432);
    // The filler is ASCII, so characters equal bytes here, and the result grows by exactly the
    // block's 662.
    EXPECT_EQ(DocumentPreviewHTML::prepare(page).size(), page.size() + 662);
}

}

// Unlike `prepare`, `withContentSecurityPolicy` accepts a head tag with attributes and refuses
// nothing. When there is no head, it inserts `<head>policy</head>` after a leading `<html>`, or at
// the very start when there is none. `<header>` is not taken for a head.
TEST(DocumentPreviewHTMLTests, APageGetsThePolicyFirstInItsHead)
{
    const QString policy = DocumentPreviewHTML::contentSecurityPolicy();
    const struct {
        const char *name;
        QString page;
        QString expected;
    } cases[] = {
        {"after a bare head tag", QStringLiteral("<html><HEAD><title>t</title></head><body>x</body></html>"),
         QStringLiteral("<html><HEAD>") + policy + QStringLiteral("<title>t</title></head><body>x</body></html>")},
        {"after a head tag with attributes", QStringLiteral("<head lang=\"en\"><meta x></head><body>"),
         QStringLiteral("<head lang=\"en\">") + policy + QStringLiteral("<meta x></head><body>")},
        {"a header element is no head", QStringLiteral("<html><body><header>h</header></body></html>"),
         QStringLiteral("<html><head>") + policy + QStringLiteral("</head><body><header>h</header></body></html>")},
        {"without a body tag at the start", QStringLiteral("plain <b>text</b>"),
         QStringLiteral("<head>") + policy + QStringLiteral("</head>plain <b>text</b>")},
    };
    // Streaming the case name labels which page failed.
    for (const auto &example : cases)
        EXPECT_EQ(DocumentPreviewHTML::withContentSecurityPolicy(example.page), example.expected) << example.name;
}
