/*
 * Table tests for MailHTMLStripper::plainText, which turns mail HTML into plain text. Three suites
 * of cases, covering markup, character references and characters carrying combining marks, each
 * run through one test that compares the output exactly. A last test feeds in a whole message.
 * PrintTo makes failures show the case name rather than its fields.
 */
#include "Mail/MailHTMLStripper.h"
#include "Model/QtPrinters.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct StrippedCase {
    const char *name;
    QString html;
    QString text;
};

// Found by gtest in this namespace and used to print the parameter in failure messages.
void PrintTo(const StrippedCase &stripped, std::ostream *out)
{
    *out << stripped.name;
}

class MailHTMLStripperCase : public testing::TestWithParam<StrippedCase> {};

} // namespace

TEST_P(MailHTMLStripperCase, GivesThePlainText)
{
    EXPECT_EQ(MailHTMLStripper::plainText(GetParam().html), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Markup, MailHTMLStripperCase,
    testing::Values(
        StrippedCase {"paragraphs", QStringLiteral("<p>Hello</p><p>World</p>"), QStringLiteral("Hello\n\nWorld")},
        StrippedCase {"breaks", QStringLiteral("a<br>b<br/>c<BR >d"), QStringLiteral("a\nb\nc\nd")},
        // A div breaks where it opens, not where it closes.
        StrippedCase {"divClosing", QStringLiteral("<div>x</div>y"), QStringLiteral("xy")},
        StrippedCase {"divs", QStringLiteral("<div>x</div><div>y</div>"), QStringLiteral("x\ny")},
        StrippedCase {"closingSlashes", QStringLiteral("a<//p>b"), QStringLiteral("a\nb")},
        StrippedCase {"headAndTitleKeepTheirText",
                      QStringLiteral("<html><head><title>T</title></head><body>B</body></html>"), QStringLiteral("TB")},
        StrippedCase {"comment", QStringLiteral("<!-- hidden -->shown"), QStringLiteral("shown")},
        StrippedCase {"unterminatedComment", QStringLiteral("<!-- hidden"), QString()},
        StrippedCase {"script", QStringLiteral("<script>if (a<b) x();</script>after"), QStringLiteral("after")},
        StrippedCase {"styleAnyCase", QStringLiteral("<STYLE>p{}</style >after"), QStringLiteral("after")},
        StrippedCase {"scriptWithAttributes", QStringLiteral("<script type=\"x\">hidden</SCRIPT>after"),
                      QStringLiteral("after")},
        StrippedCase {"unterminatedScript", QStringLiteral("before<script>hidden"), QStringLiteral("before")},
        // A tag named "scripts" is just a tag: its content stays.
        StrippedCase {"notAScriptTag", QStringLiteral("<scripts>kept</scripts>"), QStringLiteral("kept")},
        StrippedCase {"scriptAtTheEnd", QStringLiteral("x<script"), QStringLiteral("x")},
        StrippedCase {"quotedGreaterThanEndsTheTag", QStringLiteral("<a title=\"1>2\">link</a>"),
                      QStringLiteral("2\">link")},
        StrippedCase {"unclosedLessThan", QStringLiteral("a < b"), QStringLiteral("a < b")},
        StrippedCase {"lessThanTakenForATag", QStringLiteral("a < b > c"), QStringLiteral("a c")},
        // Past an unclosed "<", references stay as written.
        StrippedCase {"unclosedLessThanKeepsReferences", QStringLiteral("&amp; < &amp;"), QStringLiteral("& < &amp;")},
        StrippedCase {"spacesAndTabs", QStringLiteral("  one \t two  <br>\t three "), QStringLiteral("one two\nthree")},
        StrippedCase {"emptyLinesFold", QStringLiteral("a<p><p><p><p>b"), QStringLiteral("a\n\nb")},
        StrippedCase {"noBreakSpaceIsWhiteSpace", QStringLiteral("a\u00A0\u00A0b"), QStringLiteral("a b")},
        // A lone CR ends a line; CR LF is one character, white space inside the line.
        StrippedCase {"carriageReturns", QStringLiteral("a\rb\r\nc"), QStringLiteral("a\nb c")},
        StrippedCase {"empty", QString(), QString()}),
    [](const testing::TestParamInfo<StrippedCase> &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    References, MailHTMLStripperCase,
    testing::Values(
        // nbsp is a plain space, trimmed away at the end.
        StrippedCase {"basic", QStringLiteral("&amp;&lt;&gt;&quot;&apos;&nbsp;"), QStringLiteral("&<>\"'")},
        StrippedCase {"numeric", QStringLiteral("&#65;&#x42;&#X43;"), QStringLiteral("ABC")},
        StrippedCase {"astral", QStringLiteral("&#x1F600;"), QStringLiteral("\U0001F600")},
        StrippedCase {"plusSign", QStringLiteral("&#+65;"), QStringLiteral("A")},
        StrippedCase {"surrogate", QStringLiteral("&#xD800;"), QStringLiteral("&#xD800;")},
        StrippedCase {"beyondUnicode", QStringLiteral("&#x110000;"), QStringLiteral("&#x110000;")},
        StrippedCase {"beyond32Bits", QStringLiteral("&#4294967361;"), QStringLiteral("&#4294967361;")},
        StrippedCase {"noDigits", QStringLiteral("&#;&#x;&#+;"), QStringLiteral("&#;&#x;&#+;")},
        StrippedCase {"upperCaseName", QStringLiteral("&Eacute;&eacute;&EURO;"), QStringLiteral("éé€")},
        StrippedCase {"unknownName", QStringLiteral("&nosuchname;"), QStringLiteral("&nosuchname;")},
        StrippedCase {"bodyOfTen", QStringLiteral("&#000000065;"), QStringLiteral("A")},
        StrippedCase {"bodyOverTen", QStringLiteral("&toolongentityname;"), QStringLiteral("&toolongentityname;")},
        StrippedCase {"bodyOfElevenDigits", QStringLiteral("&#0000000065;"), QStringLiteral("&#0000000065;")},
        StrippedCase {"ampersandInWords", QStringLiteral("AT&T"), QStringLiteral("AT&T")},
        // The body stops at a second "&", so the reference after it still decodes.
        StrippedCase {"secondAmpersand", QStringLiteral("&&amp;"), QStringLiteral("&&")},
        StrippedCase {"whiteSpaceInBody", QStringLiteral("&am p;"), QStringLiteral("&am p;")},
        StrippedCase {"tagInBody", QStringLiteral("&am<b>p;"), QStringLiteral("&amp;")},
        StrippedCase {"atTheEnd", QStringLiteral("x&amp"), QStringLiteral("x&amp")},
        // Decoded text is never read again as markup.
        StrippedCase {"decodedMarkupStaysText", QStringLiteral("&lt;b&gt;"), QStringLiteral("<b>")},
        StrippedCase {"decodedReferenceStaysText", QStringLiteral("&amp;amp;"), QStringLiteral("&amp;")}),
    [](const testing::TestParamInfo<StrippedCase> &info) { return std::string(info.param.name); });

// Markup characters count only as whole user-perceived characters: one that carries a
// combining mark is text.
INSTANTIATE_TEST_SUITE_P(
    Characters, MailHTMLStripperCase,
    testing::Values(
        StrippedCase {"combinedLessThan", QStringLiteral("a<\u0338b>c"), QStringLiteral("a<\u0338b>c")},
        StrippedCase {"combinedAmpersand", QStringLiteral("&\u0301amp;"), QStringLiteral("&\u0301amp;")},
        StrippedCase {"combinedGreaterThanDoesNotClose", QStringLiteral("<b>\u0338x>y"), QStringLiteral("y")},
        StrippedCase {"combinedScriptName", QStringLiteral("<script\u0301>x</script\u0301>y"), QStringLiteral("xy")},
        StrippedCase {"combinedSemicolon", QStringLiteral("&amp;\u0301 x"), QStringLiteral("&amp;\u0301 x")},
        // The space and its mark are one white-space character, folded away together.
        StrippedCase {"combinedSpace", QStringLiteral("a \u0301b"), QStringLiteral("a b")},
        StrippedCase {"decodedMarkJoinsTheLetter", QStringLiteral("e&#x301;"), QStringLiteral("e\u0301")}),
    [](const testing::TestParamInfo<StrippedCase> &info) { return std::string(info.param.name); });

// The message's style is hidden and its title kept, each list item takes its own line, the script
// and comment are dropped, and the space after "--" is trimmed at the line end.
TEST(MailHTMLStripper, KeepsTheWordsOfARealMessageInOrder)
{
    const QString html = QStringLiteral(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style type=\"text/css\">body{font:12px}</style>"
        "<title>Quarterly</title></head><body>\r\n<div dir=\"ltr\">Hi Ann,<div><br></div>"
        "<div>The figures for Q3 are attached &ndash; revenue rose 12&nbsp;%.</div>"
        "<ul><li>North: &euro;1.2m</li><li>South: &pound;0.8m</li></ul>"
        "<blockquote type=\"cite\">On Monday you wrote:<br>&gt; send them</blockquote>"
        "<script>track()</script><!-- signature -->-- <br>Bob</div></body></html>");
    EXPECT_EQ(MailHTMLStripper::plainText(html),
              QStringLiteral("Quarterly\nHi Ann,\n\nThe figures for Q3 are attached \u2013 revenue rose 12 %.\n\n"
                             "North: \u20AC1.2m\nSouth: \u00A30.8m\n\nOn Monday you wrote:\n> send them\n--\nBob"));
}
