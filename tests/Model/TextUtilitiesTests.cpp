/*
 * Checks the text clean-up helpers. Preview normalization fixes line breaks and some spaces but
 * keeps layout characters. The whitespace test follows Unicode while excluding look-alikes.
 * Collapsing turns runs into single spaces. The extracted-text cap counts user-perceived
 * characters and records a note when it cuts.
 */
#include "Model/TextUtilities.h"

#include <gtest/gtest.h>

using namespace TextUtilities;

namespace {

// The diagnostic the cap appends when it has to shorten text.
const QString truncatedNote = QStringLiteral("Truncated: extracted text exceeded 4 MB cap");

QString repeated(const QString &character, qsizetype count)
{
    return character.repeated(count);
}

}

// Both CR LF and CR become LF, and three or more adjacent breaks shrink to one blank line. Runs of
// tabs, no-break spaces, NUL, U+2007 and U+202F become one space. The ends are trimmed of all
// Unicode whitespace, so text made only of whitespace becomes empty.
TEST(TextUtilities, PreviewTextFollowsItsRules)
{
    const struct {
        QString input;
        QString expected;
    } cases[] = {
        {u"a\r\nb\rc"_qs, u"a\nb\nc"_qs},
        {u"a\n\n\n\nb"_qs, u"a\n\nb"_qs},
        {u"a\r\n\r\n\r\nb"_qs, u"a\n\nb"_qs},
        {u"\u00A0\u00A0x\t\ty"_qs, u"x y"_qs},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), u"a b"_qs},
        {QStringLiteral("a ") + QChar(0) + QStringLiteral("\u2007\u202F b"), u"a b"_qs},
        // Other spaces may carry layout and stay; so does a line of spaces between breaks.
        {u"a\u2003\u2003b"_qs, u"a\u2003\u2003b"_qs},
        {u"a\n \n \nb"_qs, u"a\n \n \nb"_qs},
        {u"a\f\f\vb"_qs, u"a\f\f\vb"_qs},
        {u" \n\t\r\n \u2028\u3000\u0085"_qs, QString()},
        {u"\u3000 text \u2029"_qs, u"text"_qs},
        {u"😀\r\n😀"_qs, u"😀\n😀"_qs},
        {QString(), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(normalizedPreviewText(c.input), c.expected) << c.input.toStdString();
}

// Zero-width space, byte order mark, soft hyphen and NUL are not whitespace. Collapsing joins each
// whitespace run, line breaks included, into one ASCII space and trims both ends, while a
// zero-width space inside a word stays.
TEST(TextUtilities, WhitespaceIsUnicodeWhitespace)
{
    for (char32_t space : {U' ', U'\t', U'\n', U'\v', U'\f', U'\r', U'\u0085', U'\u00A0', U'\u1680', U'\u2000',
                           U'\u200A', U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'})
        EXPECT_TRUE(isWhitespace(space)) << std::hex << static_cast<unsigned>(space);
    for (char32_t other : {U'a', U'\0', U'\u200B', U'\uFEFF', U'\U0001F600', U'\u00AD'})
        EXPECT_FALSE(isWhitespace(other)) << std::hex << static_cast<unsigned>(other);

    EXPECT_EQ(collapsedWhitespace(u"  engagement\u00A0\u00A0letter\u3000\n\tdraft  "_qs), u"engagement letter draft"_qs);
    EXPECT_EQ(collapsedWhitespace(u"\u2028 \u2029"_qs), QString());
    EXPECT_EQ(collapsedWhitespace(u"a\u200Bb 😀"_qs), u"a\u200Bb 😀"_qs);
}

// The limit is 4,194,304 characters (4 × 1024 × 1024). At exactly the limit, text and the caller's
// diagnostics pass through unchanged. One character more cuts the text to the limit and appends
// the truncation note after the existing notes.
TEST(TextUtilities, CapCountsUserPerceivedCharacters)
{
    const QStringList notes {QStringLiteral("first"), QStringLiteral("second")};
    const qsizetype limit = extractedTextCharacterLimit;
    ASSERT_EQ(limit, 4'194'304);

    const CappedText exact = cappedExtractedText(repeated(u"a"_qs, limit), notes);
    EXPECT_EQ(exact.text.size(), limit);
    EXPECT_EQ(exact.diagnostics, notes);

    const CappedText over = cappedExtractedText(repeated(u"a"_qs, limit + 1), notes);
    EXPECT_EQ(over.text.size(), limit);
    EXPECT_EQ(over.diagnostics, notes + QStringList {truncatedNote});

    // Emoji take two code units, a letter with a combining accent two, CR LF is one
    // character: all are counted once and never split.
    for (const QString &character : {u"😀"_qs, u"e\u0301"_qs, u"\r\n"_qs}) {
        // For a two-code-unit character, the uncut text holds limit × 2 code units. Cutting keeps
        // exactly `limit` whole characters, never half of one.
        SCOPED_TRACE(character.toStdString());
        const CappedText withinCap = cappedExtractedText(repeated(character, limit), {});
        EXPECT_EQ(withinCap.text.size(), limit * character.size());
        EXPECT_TRUE(withinCap.diagnostics.isEmpty());

        const CappedText cut = cappedExtractedText(repeated(character, limit + 1), {});
        EXPECT_EQ(cut.text, repeated(character, limit));
        EXPECT_EQ(cut.diagnostics, QStringList {truncatedNote});
    }
}
