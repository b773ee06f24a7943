#include "Query/MessageFileHeader.h"

#include <algorithm>
#include <array>
#include <optional>

namespace {

enum Field { subject, from, to, cc, date, fieldCount };

constexpr std::array<QStringView, fieldCount> labels {u"Subject: ", u"From: ", u"To: ", u"Cc: ", u"Date: "};

constexpr qsizetype longestLabel = 9;

struct NextLabel {
    Field field;
    // Where the value before the label ends, and where the label's own value begins.
    qsizetype valueEnd;
    qsizetype nextValueStart;
};

// The first label of a field after `field` from valueStart on, the value's start being
// after a label. The space before a label is the line break the text had; after an empty
// value it is the one that ends the previous label. The text is read only up to that
// label, and no label holds the start of another, so one found whole in a head of a text
// is the text's first one too.
std::optional<NextLabel> nextLabel(QStringView text, qsizetype valueStart, Field field)
{
    for (qsizetype at = valueStart; at < text.size(); ++at) {
        if (text[at - 1] != u' ')
            continue;
        for (int later = field + 1; later < fieldCount; ++later) {
            const QStringView label = labels[std::size_t(later)];
            if (text[at] == label.front() && text.sliced(at).startsWith(label))
                return NextLabel {Field(later), std::max(valueStart, at - 1), at + label.size()};
        }
    }
    return std::nullopt;
}

// The index after the comment that opens at `index`, nested comments and escapes included.
qsizetype afterComment(QStringView value, qsizetype index)
{
    int depth = 0;
    for (; index < value.size(); ++index) {
        const QChar character = value[index];
        if (character == u'\\') {
            ++index;
        } else if (character == u'(') {
            ++depth;
        } else if (character == u')' && --depth == 0) {
            return index + 1;
        }
    }
    return value.size();
}

// The index after the quoted string that opens at `index`.
qsizetype afterQuoted(QStringView value, qsizetype index)
{
    for (++index; index < value.size(); ++index) {
        if (value[index] == u'\\')
            ++index;
        else if (value[index] == u'"')
            return index + 1;
    }
    return value.size();
}

qsizetype afterSpaces(QStringView value, qsizetype index)
{
    while (index < value.size() && value[index] == u' ')
        ++index;
    return index;
}

bool isWordCharacter(QChar character)
{
    return character != u' ' && character != u',' && character != u';' && character != u'<' && character != u'"'
        && character != u'(';
}

struct AddressList {
    // After the last address and the comments that follow it; nothing without an address.
    std::optional<qsizetype> lastAddressEnd;
    // The list went on to the end of the value: no address was followed by anything but a
    // separator.
    bool reachesEnd = true;
    // Otherwise where what followed the last address starts: the list read nothing after it.
    qsizetype end = 0;
};

// The address list at the start of value, read as mail programs write one: mailboxes
// parted by "," (or ";"), each an address in angle brackets after a display name, or an
// address alone, a comment after either.
AddressList addressList(QStringView value)
{
    AddressList list;
    qsizetype index = 0;
    while (index < value.size()) {
        const QChar character = value[index];
        if (character == u' ' || character == u',' || character == u';') {
            ++index;
            continue;
        }
        if (character == u'"') {
            index = afterQuoted(value, index);
            continue;
        }
        if (character == u'(') {
            index = afterComment(value, index);
            continue;
        }
        qsizetype end = index;
        if (character == u'<') {
            const qsizetype close = value.indexOf(u'>', index);
            end = close < 0 ? value.size() : close + 1;
        } else {
            while (end < value.size() && isWordCharacter(value[end]))
                ++end;
            const bool address = value.sliced(index, end - index).contains(u'@');
            // An unquoted display name that looks like an address comes before the real one.
            const qsizetype following = afterSpaces(value, end);
            if (!address || (following < value.size() && value[following] == u'<')) {
                index = end;
                continue;
            }
        }
        qsizetype following = afterSpaces(value, end);
        while (following < value.size() && value[following] == u'(') {
            end = afterComment(value, following);
            following = afterSpaces(value, end);
        }
        list.lastAddressEnd = end;
        if (following < value.size() && value[following] != u',' && value[following] != u';') {
            list.reachesEnd = false;
            list.end = following;
            return list;
        }
        index = following;
    }
    return list;
}

}

namespace {

// The header of a whole text, or of a head of one when what follows the head cannot change
// it. A head's last characters (a character cut short, a label cut short) are not relied
// on, nor is a value read beyond where a later label could end it.
std::optional<MessageFileHeader> headerOf(QStringView text, bool whole)
{
    if (!whole && text.size() < 3 * longestLabel)
        return std::nullopt;
    MessageFileHeader header;
    std::optional<Field> field;
    qsizetype valueStart = 0;
    for (int candidate = 0; candidate < fieldCount && !field; ++candidate) {
        if (text.startsWith(labels[std::size_t(candidate)])) {
            field = Field(candidate);
            valueStart = labels[std::size_t(candidate)].size();
        }
    }
    while (field && *field != date) {
        const std::optional<NextLabel> next = nextLabel(text, valueStart, *field);
        // A head without the next label may have it right after its end.
        const bool settled = next || whole;
        if (!settled && *field == subject)
            return std::nullopt;
        bool goesOn = next.has_value();
        if (*field != subject) {
            const QStringView region = text.sliced(valueStart, (next ? next->valueEnd : text.size()) - valueStart);
            const AddressList list = addressList(region);
            // A label cut off at the head's end would end the value a label's length
            // before that end at the earliest: a list that ends before that ends the value.
            if (!settled && (list.reachesEnd || valueStart + list.end >= text.size() - 2 * longestLabel))
                return std::nullopt;
            QStringView value;
            if (list.reachesEnd && next) {
                value = region;
            } else if (list.lastAddressEnd) {
                value = region.first(*list.lastAddressEnd);
                goesOn = false;
            } else {
                return header;
            }
            if (*field == from)
                header.sender = value;
            else
                header.recipients.append(value);
        }
        if (!goesOn)
            break;
        field = next->field;
        valueStart = next->nextValueStart;
    }
    return header;
}

}

MessageFileHeader MessageFileHeader::of(QStringView text)
{
    return *headerOf(text, true);
}

std::optional<MessageFileHeader> MessageFileHeader::ofHead(QStringView head)
{
    return headerOf(head, false);
}
