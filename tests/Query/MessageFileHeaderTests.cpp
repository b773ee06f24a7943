/*
 * Checks, through a table of cases, that MessageFileHeader::of reads the sender and the recipient
 * values from a flattened message text and stops where the body begins. Each HeaderCase pairs a
 * text with the sender and recipients it should give. The test turns the header's string views
 * into owned strings before comparing them. The cases cover a missing date, bare names bounded
 * only by a later label, a subject that holds a label, words before the first label, and empty
 * input.
 */
#include "Query/MessageFileHeader.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct HeaderCase {
    const char *text;
    // nullopt means the header's sender view is null. A present empty string means a sender label
    // was found with no value, as in "Subject: From: To:".
    std::optional<QString> sender;
    // One entry per recipient label, in the order the labels appear, with commas kept inside an
    // entry: the first case gives its To value and its Cc value as two strings.
    QStringList recipients;
};

// Lets gtest show a failing case by its text rather than by the struct's raw bytes.
void PrintTo(const HeaderCase &headerCase, std::ostream *out)
{
    *out << headerCase.text;
}

class HeaderTable : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderTable, ReadsTheSenderAndRecipientsAndNothingOfTheBody)
{
    const QString text = QString::fromUtf8(GetParam().text);
    const MessageFileHeader header = MessageFileHeader::of(text);
    // Mapping a null view to nullopt keeps "no sender" apart from "sender label with an empty
    // value".
    EXPECT_EQ(header.sender.isNull() ? std::nullopt : std::optional(header.sender.toString()), GetParam().sender);
    QStringList recipients;
    // The views point into text, so each is copied while text is still alive.
    for (const QStringView recipient : header.recipients)
        recipients.append(recipient.toString());
    EXPECT_EQ(recipients, GetParam().recipients);
}

INSTANTIATE_TEST_SUITE_P(
    StoredTexts, HeaderTable,
    ::testing::Values(
        HeaderCase {"Subject: Eyes From: Jane Dawson <jane@example.com> To: Bob <bob@example.com>, carol@example.com "
                    "Cc: \"Marsh, Dan\" <dan@example.com> Date: Mon, 1 Jan 2024 09:00:00 +0000 Hello Bob, Smith wrote",
                    QStringLiteral("Jane Dawson <jane@example.com>"),
                    {QStringLiteral("Bob <bob@example.com>, carol@example.com"),
                     QStringLiteral("\"Marsh, Dan\" <dan@example.com>")}},
        // Without a date the list's end is the body's start: the quoted header is body.
        HeaderCase {"From: alice@example.com (Alice) To: Bob <bob@example.com> Thanks. -----Original Message----- "
                    "From: Dawson Sent: Monday To: Alice Cc: Erin",
                    QStringLiteral("alice@example.com (Alice)"),
                    {QStringLiteral("Bob <bob@example.com>")}},
        HeaderCase {"To: bob@example.com meeting notes, from Dawson", std::nullopt,
                    {QStringLiteral("bob@example.com")}},
        // Outlook's database gives names alone: a later label bounds them, nothing else does.
        HeaderCase {"Subject: Figures From: Jane Dawson To: Bob Smith; Carol Jones Date: 3 Jan 2024 at 10:00 Owls",
                    QStringLiteral("Jane Dawson"),
                    {QStringLiteral("Bob Smith; Carol Jones")}},
        HeaderCase {"Subject: Figures From: Jane Dawson Owls are watching", std::nullopt, {}},
        HeaderCase {"Subject: From: To: bob@example.com Date: x", QString(), {QStringLiteral("bob@example.com")}},
        HeaderCase {"From: \"a@example.com\" <a@example.com> Reply-To: b@example.com Bcc: Dawson To: c@example.com",
                    QStringLiteral("\"a@example.com\" <a@example.com>"),
                    {}},
        HeaderCase {"From: a@example.com <a@example.com> To: c@example.com",
                    QStringLiteral("a@example.com <a@example.com>"),
                    {QStringLiteral("c@example.com")}},
        // A subject that holds a label hides what follows rather than reading the body.
        HeaderCase {"Subject: Save the Date: June From: Jane <jane@example.com> Date: x", std::nullopt, {}},
        HeaderCase {"Notes From: Dawson <dawson@example.com> To: Bob <bob@example.com>", std::nullopt, {}},
        HeaderCase {"", std::nullopt, {}}));

}
