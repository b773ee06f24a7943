/*
 * Tests OOXMLTextCollector driven by XMLEventParser. They cover which WordprocessingML elements
 * contribute text, and which separators paragraphs, tabs, breaks and table cells add. They also
 * cover how malformed XML and entity declarations are handled, and how the character cap stops
 * collection. collect runs one parse and bundles the collector's text and truncation flag with the
 * parser's result and error message, and body wraps a fragment in a document and body element.
 */
#include "Extractors/OOXMLTextCollector.h"
#include "Extractors/XMLEventParser.h"

#include "Common/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace {

struct Collected {
    QString text;
    bool parsed = false;
    bool truncated = false;
    std::optional<QString> error;
};

// parse returns false both for malformed input and when collection stops at the cap. Only the
// malformed case leaves an error.
Collected collect(const QByteArray &xml)
{
    OOXMLTextCollector collector;
    XMLEventParser parser;
    const bool parsed = parser.parse(xml, collector);
    std::optional<QString> error;
    if (parser.error())
        error = parser.error()->message();
    return {collector.text(), parsed, collector.isTruncated(), error};
}

QByteArray body(const QByteArray &content)
{
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
           R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)"
           + content + "</w:body></w:document>";
}

}

TEST(OOXMLTextCollectorTest, GathersTextElementsWithTheSeparatorsTheMarkupAsksFor)
{
    struct Case {
        const char *what;
        QByteArray content;
        QString expected;
    };
    // In the table case each paragraph ends in a line feed, each cell end adds a tab and the row
    // end adds a line feed, giving "x\n", "\t", "y\n", "\t", "\n". The local-name cases show that
    // the last non-empty part between colons is compared, so x:y:t and w:t:: count as text and t:x
    // does not. Fragments with no paragraph get no line feed.
    const Case cases[] = {
        {"adjacent text elements join", "<w:p><w:r><w:t>ab</w:t><w:t>cd</w:t></w:r></w:p>", "abcd\n"},
        {"paragraphs end in line feeds", "<w:p><w:r><w:t>one</w:t></w:r></w:p><w:p><w:r><w:t>two</w:t></w:r></w:p>",
         "one\ntwo\n"},
        {"tab, break and carriage return",
         "<w:p><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:br/><w:t>c</w:t><w:cr/><w:t>d</w:t></w:r></w:p>",
         "a\tb\nc\nd\n"},
        {"table cells and rows",
         "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>x</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>y</w:t></w:r></w:p></w:tc>"
         "</w:tr></w:tbl>",
         "x\n\ty\n\t\n"},
        {"deleted text and field instructions are left out",
         "<w:p><w:del><w:r><w:delText>gone</w:delText></w:r></w:del><w:r><w:instrText>PAGE</w:instrText>"
         "<w:t>kept</w:t></w:r></w:p>",
         "kept\n"},
        {"local names: any prefix, several colons, none",
         "<x:y:t>1</x:y:t><a:t>2</a:t><t>3</t><w:t::>4</w:t::><t:x>no</t:x>", "1234"},
        {"a name of colons only is no element of interest", "<w:p><::>x</::><w:t>a</w:t></w:p>", "a\n"},
        {"preserved spaces, references and non-ASCII text",
         "<w:t xml:space=\"preserve\"> a &amp; b &#x263A; </w:t><w:t>Grüße</w:t>", QString::fromUtf8(" a & b ☺ Grüße")},
    };
    for (const Case &testCase : cases) {
        // Every fragment is wrapped in a full document, and no case comes near the cap.
        const Collected result = collect(body(testCase.content));
        EXPECT_TRUE(result.parsed) << testCase.what;
        EXPECT_EQ(result.text, testCase.expected) << testCase.what;
        EXPECT_FALSE(result.truncated) << testCase.what;
    }
}

TEST(OOXMLTextCollectorTest, ReportsTheParsersErrorForMalformedXML)
{
    const Collected result = collect(body("<w:p><w:t>open</w:p>"));
    EXPECT_FALSE(result.parsed);
    ASSERT_TRUE(result.error);
    EXPECT_TRUE(result.error->startsWith("Malformed document XML (line 1: ")) << result.error->toStdString();
    // Empty input is not a document and fails to parse.
    EXPECT_FALSE(collect("").parsed);
}

TEST(OOXMLTextCollectorTest, ExpandsNoEntityAndFetchesNothing)
{
    QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">";
    // Nine levels, each entity being ten references to the level below, so &lol9; would expand to
    // 10^9 copies of "lol". The parse must fail instead, and no "lol" may reach the text.
    for (int level = 1; level <= 9; ++level) {
        laughs += "<!ENTITY lol" + QByteArray::number(level) + " \"";
        for (int copy = 0; copy < 10; ++copy)
            laughs += "&lol" + (level == 1 ? QByteArray() : QByteArray::number(level - 1)) + ";";
        laughs += "\">";
    }
    laughs += "]><w:document><w:t>before &lol9;</w:t></w:document>";
    const Collected bomb = collect(laughs);
    EXPECT_FALSE(bomb.parsed);
    EXPECT_TRUE(bomb.error);
    EXPECT_FALSE(bomb.text.contains("lol"));

    TemporaryFolder folder;
    const QString secret = folder.write("secret.txt", "SECRET-CONTENT");
    // Each document below points an entity, a parameter entity or the external subset at this file
    // or a network address. The secret must stay out of the text whether or not the parse
    // succeeds.
    const QString url = "file://" + secret;
    const QByteArray externalEntity = "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY x SYSTEM \"" + url.toUtf8()
        + "\">]><d><t>&x;</t></d>";
    const QByteArray parameterEntity = "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY % p SYSTEM \"" + url.toUtf8()
        + "\"> %p;]><d><t>visible</t></d>";
    const QByteArray externalSubset = "<?xml version=\"1.0\"?><!DOCTYPE d SYSTEM \"" + url.toUtf8()
        + "\"><d><t>&x;visible</t></d>";
    const QByteArray network = "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY x SYSTEM \"http://127.0.0.1:9/x\">]>"
                               "<d><t>&x;</t></d>";
    for (const QByteArray &document : {externalEntity, parameterEntity, externalSubset, network}) {
        const Collected result = collect(document);
        EXPECT_FALSE(result.text.contains("SECRET")) << document.toStdString();
    }
    // Documents whose text references an external entity fail to parse instead of silently
    // dropping it.
    EXPECT_FALSE(collect(externalEntity).parsed);
    EXPECT_FALSE(collect(network).parsed);
}

TEST(OOXMLTextCollectorTest, ReachingTheCapExactlyCountsAsTruncatedAndCutsNothing)
{
    // The text, separators included, reaches the cap at the paragraph's end.
    const qsizetype cap = OOXMLTextCollector::textCharacterLimit;
    // cap - 1 letters plus the paragraph's line feed make exactly cap characters, so the
    // truncation flag is set even though nothing was dropped.
    const Collected exact = collect(body("<w:p><w:t>" + QByteArray(cap - 1, 'a') + "</w:t></w:p>"));
    EXPECT_TRUE(exact.truncated);
    EXPECT_EQ(exact.text.size(), cap);
    EXPECT_TRUE(exact.text.endsWith("a\n"));
    EXPECT_FALSE(exact.error);
}

TEST(OOXMLTextCollectorTest, StopsAtTheCapWithoutSplittingACharacter)
{
    const qsizetype cap = OOXMLTextCollector::textCharacterLimit;
    // "e" + combining acute is one character of two code units.
    const QByteArray accented = QString::fromUtf16(u"e\u0301").toUtf8();
    // After cap - 2 letters, two accented characters fill the cap; the third and the later
    // paragraph are dropped. The cap counts characters, so the text is cap - 2 + 4 code units
    // long.
    const Collected result = collect(body("<w:p><w:t>" + QByteArray(cap - 2, 'a') + "</w:t><w:t>" + accented
                                          + accented + accented + "</w:t></w:p><w:p><w:t>later</w:t></w:p>"));
    EXPECT_TRUE(result.truncated);
    // Reaching the cap ends the parse early, which is reported as not parsed but with no error.
    EXPECT_FALSE(result.parsed);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.text.size(), cap - 2 + 4);
    EXPECT_TRUE(result.text.endsWith(QString::fromUtf16(u"ae\u0301e\u0301")));
}
