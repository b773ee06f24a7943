#pragma once

#include <QList>
#include <QStringView>

#include <optional>

// The sender and the recipients at the head of a message file's stored text. The
// extractors of .eml, .emlx and Outlook message files begin it with the lines "Subject: ",
// "From: ", "To: ", "Cc: " and "Date: ", each only when the message has the field and
// always in this order, then the body; indexing joins the lines with single spaces, so
// nothing but the labels marks where a value ends.
//
// A value runs to the next label of a later field. A sender or recipient value that holds
// addresses (in angle brackets, or a word with "@") also ends where its address list
// ends: whatever follows an address and is no list separator is the body, and so is every
// label after it. A value without addresses (Outlook's database gives names alone) counts
// only when a later label bounds it, as nothing else tells it from the body. A subject
// that holds a later label itself ("Save the Date: June") hides the fields after it: the
// reading errs towards finding too little, never towards the body.
struct MessageFileHeader {
    QStringView sender;
    // The To and Cc values, in that order.
    QList<QStringView> recipients;

    // Views into storedText. Empty when the text does not begin with a label.
    static MessageFileHeader of(QStringView storedText);
    // The same read from the first characters of a stored text alone, when they tell it
    // whatever follows them; nothing when a longer head is needed. A header's values and the
    // labels that end them are all that is read, so a head of a few hundred characters
    // usually does.
    static std::optional<MessageFileHeader> ofHead(QStringView head);
};
