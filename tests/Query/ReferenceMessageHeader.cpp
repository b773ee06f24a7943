#include "ReferenceMessageHeader.h"

#include "Query/SearchTextFolding.h"

#include <algorithm>
#include <array>
#include <optional>

// The reading below is kept exactly as the search first wrote it, over a whole text and
// folding each value at every comparison; the search's answers are held to it.
namespace {

enum Field { subject, from, to, cc, date, fieldCount };

constexpr std::array<QStringView, fieldCount> labels {u"Subject: ", u"From: ", u"To: ", u"Cc: ", u"Date: "};

struct NextLabel {
    Field field;
    // Where the value before the label ends, and where the label's own value begins.
    qsizetype valueEnd;
    qsizetype nextValueStart;
};

// The first label of a field after `field` from valueStart on, the value's start being
// after a label. The space before a label is the line break the text had; after an empty
// value it is the one that ends the previous label.
std::optional<NextLabel> nextLabel(QStringView text, qsizetype valueStart, Field field)
{
    std::optional<NextLabel> next;
    qsizetype nextAt = text.size();
    for (int later = field + 1; later < fieldCount; ++later) {
        const QStringView label = labels[std::size_t(later)];
        for (qsizetype at = text.indexOf(label, valueStart); at >= 0 && at < nextAt;
             at = text.indexOf(label, at + 1)) {
            if (text[at - 1] == u' ') {
                next = NextLabel {Field(later), std::max(valueStart, at - 1), at + label.size()};
                nextAt = at;
                break;
            }
        }
    }
    return next;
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
            return list;
        }
        index = following;
    }
    return list;
}

bool valueHolds(QStringView value, const QString &term)
{
    return !value.isNull() && foldSearchText(value.toString()).contains(term);
}

}

MessageFileHeader ReferenceMessageHeader::of(QStringView text)
{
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
        bool goesOn = next.has_value();
        if (*field != subject) {
            const QStringView region = text.sliced(valueStart, (next ? next->valueEnd : text.size()) - valueStart);
            const AddressList list = addressList(region);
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

bool ReferenceMessageHeader::holds(QStringView text, bool sender, const QString &term)
{
    const QString folded = foldSearchText(term);
    const MessageFileHeader header = of(text);
    return sender ? valueHolds(header.sender, folded)
                  : std::any_of(header.recipients.cbegin(), header.recipients.cend(),
                                [&](QStringView recipient) { return valueHolds(recipient, folded); });
}
