/*
 * Tests MailPreviewText on one fully filled letter. render must give the header lines, an empty
 * line and the body, and must drop or fill in what the message lacks. dateText must format the
 * receipt time by locale and time zone.
 */
#include "Model/MailMessage.h"
#include "Store/MailPreviewText.h"

#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// 14 March 2024, 09:05 UTC.
constexpr double received = 1'710'407'100;

const QTimeZone berlin("Europe/Berlin");

// The baseline message, with every field set and non-ASCII text in most of them; each case of
// LeavesOutWhatTheMessageLacks changes it in one way.
MailMessage letter()
{
    MailMessage message;
    message.accountId = QStringLiteral("acc-1");
    message.graphMessageId = QStringLiteral("AAMkAGI2TG93AAA=");
    message.subject = QStringLiteral("Überweisung für März");
    message.senderAddress = QStringLiteral("j.weiss@bank.example.de");
    message.senderName = QStringLiteral("Jürgen Weiß");
    message.recipientAddresses = QStringLiteral("lena@hofstaedter.example.de; søren@example.dk");
    message.bodyPreview = QStringLiteral("Die Überweisung ist eingegangen …");
    message.bodyContent =
        QStringLiteral("Sehr geehrte Frau Hofstädter,\n\ndie Überweisung über 1.250 € ist eingegangen.");
    message.receivedAt = received;
    message.folderName = QStringLiteral("Posteingang");
    return message;
}

TEST(MailPreviewText, ShowsTheHeaderLinesAnEmptyLineAndTheBody)
{
    EXPECT_EQ(MailPreviewText::render(letter(), QLocale(QLocale::German, QLocale::Germany), berlin),
              QStringLiteral("From: Jürgen Weiß <j.weiss@bank.example.de>\n"
                             "To: lena@hofstaedter.example.de; søren@example.dk\n"
                             "Subject: Überweisung für März\n"
                             "Date: 14.03.2024, 10:05\n"
                             "Folder: Posteingang\n"
                             "\n"
                             "Sehr geehrte Frau Hofstädter,\n\ndie Überweisung über 1.250 € ist eingegangen."));
}

TEST(MailPreviewText, LeavesOutWhatTheMessageLacks)
{
    // Each case clears fields of the baseline and checks a single line of the output; line is an
    // index into the output split on newlines.
    struct Case {
        const char *name;
        void (*change)(MailMessage &);
        int line;
        QString expected;
    };
    // With everything present the lines are From (0), To (1), Subject (2), Date (3), Folder (4),
    // the empty line (5) and the body (6). So the no-recipients case finds Subject at index 1
    // because the whole To line goes, while the no-sender case keeps an empty From line and,
    // without bodyContent, the body preview takes index 6.
    const Case cases[] = {
        {"no sender name", [](MailMessage &m) { m.senderName.clear(); }, 0,
         QStringLiteral("From: j.weiss@bank.example.de")},
        {"no sender address", [](MailMessage &m) { m.senderAddress.clear(); }, 0, QStringLiteral("From: Jürgen Weiß")},
        {"no sender", [](MailMessage &m) {
             m.senderName.clear();
             m.senderAddress.clear();
         },
         0, QStringLiteral("From: ")},
        {"no recipients", [](MailMessage &m) { m.recipientAddresses.clear(); }, 1,
         QStringLiteral("Subject: Überweisung für März")},
        {"no subject", [](MailMessage &m) { m.subject.clear(); }, 2, QStringLiteral("Subject: (No subject)")},
        {"no body", [](MailMessage &m) { m.bodyContent.clear(); }, 6,
         QStringLiteral("Die Überweisung ist eingegangen …")},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        MailMessage message = letter();
        testCase.change(message);
        const QStringList lines =
            MailPreviewText::render(message, QLocale(QLocale::German, QLocale::Germany), berlin).split(u'\n');
        // Stops the test when the output is too short, instead of indexing past the list.
        ASSERT_GT(lines.size(), testCase.line);
        EXPECT_EQ(lines[testCase.line], testCase.expected);
    }
}

TEST(MailPreviewText, DatesFollowTheLocaleAndTheZone)
{
    // The same instant, 09:05 UTC, shows as 10:05 in Berlin (one hour ahead in mid-March), 5:05 in
    // New York (four hours behind once its summer time has begun) and 18:05 in Tokyo (nine ahead);
    // the expected US text has a narrow no-break space, not a plain space, before AM.
    EXPECT_EQ(MailPreviewText::dateText(received, QLocale(QLocale::German, QLocale::Germany), berlin),
              QStringLiteral("14.03.2024, 10:05"));
    // The medium date style names the month; the short time style has no seconds.
    EXPECT_EQ(MailPreviewText::dateText(received, QLocale(QLocale::English, QLocale::UnitedStates),
                                        QTimeZone("America/New_York")),
              QStringLiteral("Mar 14, 2024, 5:05\u202FAM"));
    EXPECT_EQ(MailPreviewText::dateText(received, QLocale(QLocale::Japanese, QLocale::Japan), QTimeZone("Asia/Tokyo")),
              QStringLiteral("2024/03/14 18:05"));
}

}
