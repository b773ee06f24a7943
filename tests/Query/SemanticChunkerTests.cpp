#include "Query/SemanticChunker.h"

#include "Model/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// n characters without any boundary, each telling its position apart from its neighbours.
QString plain(qsizetype n, qsizetype offset = 0)
{
    QString text;
    text.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        text.append(QChar(u'a' + char16_t((offset + i) % 26)));
    return text;
}

TEST(SemanticChunker, WhiteSpaceAloneHasNoPassages)
{
    EXPECT_TRUE(SemanticChunker::chunks(QString()).isEmpty());
    EXPECT_TRUE(SemanticChunker::chunks(QStringLiteral(" \n\t\r\n\u00a0\u2028\u3000\u0085 ")).isEmpty());
}

TEST(SemanticChunker, TakesAtMostFourteenHundredCharactersWhole)
{
    const QString whole = plain(1400);
    EXPECT_EQ(SemanticChunker::chunks(QStringLiteral("\n  ") + whole + QStringLiteral(" \u3000\n")),
              QStringList{whole});
    EXPECT_EQ(SemanticChunker::chunks(plain(1401)), (QStringList{plain(1400), plain(1, 1400)}));
}

TEST(SemanticChunker, CountsUserPerceivedCharacters)
{
    QString accented;
    for (int i = 0; i < 1400; ++i)
        accented += QStringLiteral("e\u0301");
    EXPECT_EQ(SemanticChunker::chunks(accented), QStringList{accented});
    EXPECT_EQ(SemanticChunker::chunks(accented + QStringLiteral("\U0001F600")).size(), 2);
}

TEST(SemanticChunker, CutsTheFirstPassageAtTheBoundaryTheDesignPrefers)
{
    struct Case {
        const char *name;
        QString text;
        QString firstPassage;
    };
    // A paragraph end at 800 wins over a later sentence end.
    const QString paragraph = plain(800) + QStringLiteral("\n\n") + plain(498, 802) + QStringLiteral(". ")
        + plain(600, 1302);
    // Of a full stop at 900 and a question mark at 1100, the later one.
    const QString question = plain(900) + QStringLiteral(". ") + plain(198, 902) + QStringLiteral("? ")
        + plain(600, 1102);
    // A boundary starting at 699 lies before the window; one at exactly 700 is inside it.
    const QString early = plain(699) + QStringLiteral(". ") + plain(1000, 701);
    const QString atWindowStart = plain(700) + QStringLiteral("! ") + plain(1000, 702);
    // The space of ". " at 1399 would be the 1401st character; the line feed of ".\n" at
    // 1398 is the 1400th.
    const QString late = plain(1399) + QStringLiteral(". ") + plain(100, 1401);
    const QString lastInWindow = plain(1398) + QStringLiteral(".\n") + plain(100, 1400);
    // A lone line feed counts when nothing better lies in the window.
    const QString line = plain(1000) + QStringLiteral("\n") + plain(1000, 1001);
    // Windows line ends cut where Unix ones would.
    const QString windowsParagraph = plain(800) + QStringLiteral("\r\n\r\n") + plain(1000, 802);
    const Case cases[] = {
        {"paragraph", paragraph, plain(800)},
        {"later sentence end", question, question.left(1101)},
        {"before the window", early, early.left(1400)},
        {"at the window start", atWindowStart, plain(700) + QStringLiteral("!")},
        {"past the window", late, late.left(1400)},
        {"last in the window", lastInWindow, plain(1398) + QStringLiteral(".")},
        {"line feed", line, plain(1000)},
        {"windows paragraph", windowsParagraph, plain(800)},
    };
    for (const Case &c : cases) {
        const QStringList passages = SemanticChunker::chunks(c.text);
        ASSERT_FALSE(passages.isEmpty()) << c.name;
        EXPECT_EQ(passages.first(), c.firstPassage) << c.name;
    }
    EXPECT_EQ(SemanticChunker::chunks(paragraph).value(1), paragraph.mid(802));
}

TEST(SemanticChunker, TakesThreeLeadingPassagesAndOneFromTheMiddleOfTheRest)
{
    const QString text = plain(10'000);
    EXPECT_EQ(SemanticChunker::chunks(text),
              (QStringList{text.mid(0, 1400), text.mid(1400, 1400), text.mid(2800, 1400), text.mid(6400, 1400)}));

    const QString shortRest = plain(4500);
    EXPECT_EQ(SemanticChunker::chunks(shortRest).value(3), shortRest.mid(4200));

    const QString three = plain(3000);
    EXPECT_EQ(SemanticChunker::chunks(three), (QStringList{three.mid(0, 1400), three.mid(1400, 1400), three.mid(2800)}));
}

TEST(SemanticChunker, SkipsAPassageThatTrimsToNothing)
{
    const QString text = plain(998) + QStringLiteral(". ") + QString(1500, u' ') + QStringLiteral("word");
    EXPECT_EQ(SemanticChunker::chunks(text), (QStringList{plain(998) + QStringLiteral("."), QStringLiteral("word")}));
}

TEST(SemanticChunker, HashesThePassageTextExactly)
{
    EXPECT_EQ(SemanticChunker::textHash(QStringLiteral("abc")), QStringLiteral("ba7816bf8f01cfea"));
    EXPECT_NE(SemanticChunker::textHash(QStringLiteral("abd")), QStringLiteral("ba7816bf8f01cfea"));
    EXPECT_NE(SemanticChunker::textHash(QStringLiteral("abc ")), QStringLiteral("ba7816bf8f01cfea"));
    EXPECT_EQ(SemanticChunker::textHash(QString()).size(), 16);
    // UTF-8 bytes, not UTF-16 units: "é" hashes as C3 A9.
    EXPECT_EQ(SemanticChunker::textHash(QStringLiteral("\u00e9")),
              SemanticChunker::textHash(QString::fromUtf8("\xc3\xa9")));
    EXPECT_NE(SemanticChunker::textHash(QStringLiteral("\u00e9")), SemanticChunker::textHash(QStringLiteral("e\u0301")));
}

}
