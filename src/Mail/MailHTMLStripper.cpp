#include "Mail/MailHTMLStripper.h"

#include "Mail/GraphemeBoundaries.h"
#include "Model/TextUtilities.h"

#include <QHash>
#include <QSet>

#include <limits>
#include <optional>
#include <utility>

namespace MailHTMLStripper {
namespace {

// Opening tags that start a new line.
const QSet<QString> &openingLineBreakTags()
{
    static const QSet<QString> tags {
        QStringLiteral("br"), QStringLiteral("p"),  QStringLiteral("div"), QStringLiteral("li"),
        QStringLiteral("ul"), QStringLiteral("ol"), QStringLiteral("tr"),  QStringLiteral("table"),
        QStringLiteral("h1"), QStringLiteral("h2"), QStringLiteral("h3"),  QStringLiteral("h4"),
        QStringLiteral("h5"), QStringLiteral("h6"), QStringLiteral("blockquote"), QStringLiteral("hr"),
        QStringLiteral("pre"),
    };
    return tags;
}

// Closing tags that start a new line: a div, list item or row breaks only where it opens.
const QSet<QString> &closingLineBreakTags()
{
    static const QSet<QString> tags {
        QStringLiteral("p"),  QStringLiteral("ul"), QStringLiteral("ol"), QStringLiteral("table"),
        QStringLiteral("h1"), QStringLiteral("h2"), QStringLiteral("h3"), QStringLiteral("h4"),
        QStringLiteral("h5"), QStringLiteral("h6"), QStringLiteral("blockquote"), QStringLiteral("pre"),
    };
    return tags;
}

// The references mail bodies actually use; "nbsp" is a plain space, so it folds with the
// white space around it.
const QHash<QString, QString> &namedEntities()
{
    static const QHash<QString, QString> entities {
        {QStringLiteral("amp"), QStringLiteral("&")},         {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},          {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},        {QStringLiteral("nbsp"), QStringLiteral(" ")},
        {QStringLiteral("ndash"), QStringLiteral("\u2013")},  {QStringLiteral("mdash"), QStringLiteral("\u2014")},
        {QStringLiteral("lsquo"), QStringLiteral("\u2018")},  {QStringLiteral("rsquo"), QStringLiteral("\u2019")},
        {QStringLiteral("ldquo"), QStringLiteral("\u201C")},  {QStringLiteral("rdquo"), QStringLiteral("\u201D")},
        {QStringLiteral("hellip"), QStringLiteral("\u2026")}, {QStringLiteral("copy"), QStringLiteral("\u00A9")},
        {QStringLiteral("reg"), QStringLiteral("\u00AE")},    {QStringLiteral("trade"), QStringLiteral("\u2122")},
        {QStringLiteral("eacute"), QStringLiteral("\u00E9")}, {QStringLiteral("egrave"), QStringLiteral("\u00E8")},
        {QStringLiteral("agrave"), QStringLiteral("\u00E0")}, {QStringLiteral("uuml"), QStringLiteral("\u00FC")},
        {QStringLiteral("ouml"), QStringLiteral("\u00F6")},   {QStringLiteral("auml"), QStringLiteral("\u00E4")},
        {QStringLiteral("szlig"), QStringLiteral("\u00DF")},  {QStringLiteral("ccedil"), QStringLiteral("\u00E7")},
        {QStringLiteral("euro"), QStringLiteral("\u20AC")},   {QStringLiteral("pound"), QStringLiteral("\u00A3")},
        {QStringLiteral("bull"), QStringLiteral("\u2022")},   {QStringLiteral("middot"), QStringLiteral("\u00B7")},
        {QStringLiteral("laquo"), QStringLiteral("\u00AB")},  {QStringLiteral("raquo"), QStringLiteral("\u00BB")},
    };
    return entities;
}

// An entity body is at most this many characters, so "&" is looked past for ";" no further
// than one more.
constexpr qsizetype longestEntityBody = 10;

char16_t asciiLower(char16_t unit)
{
    return unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit;
}

bool isLineBreak(char16_t unit)
{
    return unit == u'\n' || unit == u'\r';
}

// A text and the boundaries of its characters. Positions are code-unit offsets that fall on
// character boundaries; a character "is" an ASCII one only when it is that single code unit,
// so "<" followed by a combining mark never opens a tag.
class Characters {
public:
    explicit Characters(QStringView text) : m_text(text), m_boundaries(text) {}

    qsizetype count() const { return m_text.size(); }
    qsizetype next(qsizetype position) const { return m_boundaries.next(position); }
    qsizetype previous(qsizetype position) const { return m_boundaries.previous(position); }
    QStringView at(qsizetype position) const { return m_text.sliced(position, next(position) - position); }

    bool is(qsizetype position, char16_t ascii) const
    {
        return position < count() && m_text[position] == ascii && m_boundaries.isSingleUnit(position);
    }

    // A character is white space when its first code point is.
    bool isWhitespace(qsizetype position) const
    {
        // Every White_Space code point lies in the Basic Multilingual Plane.
        return position < count() && TextUtilities::isWhitespace(m_text[position].unicode());
    }

    // The ASCII pattern at position, letter case ignored, one character per pattern unit.
    bool matches(QLatin1StringView pattern, qsizetype position) const
    {
        for (qsizetype k = 0; k < pattern.size(); ++k) {
            const qsizetype at = position + k;
            if (at >= count() || !m_boundaries.isSingleUnit(at)
                || asciiLower(m_text[at].unicode()) != char16_t(pattern[k].unicode()))
                return false;
        }
        return true;
    }

    // "<" and the name, followed by ">", "/", white space or the end.
    bool matchesTagOpen(QLatin1StringView name, qsizetype position) const
    {
        if (!is(position, u'<') || !matches(name, position + 1))
            return false;
        const qsizetype after = position + 1 + name.size();
        return after == count() || is(after, u'>') || is(after, u'/') || isWhitespace(after);
    }

    // Just past the first terminator that starts after position, or the end.
    qsizetype skipBlock(qsizetype position, QLatin1StringView terminator) const
    {
        for (qsizetype at = next(position); at < count(); at = next(at)) {
            if (matches(terminator, at))
                return at + terminator.size();
        }
        return count();
    }

    // Just past the first ">" from the character before position on, or the end.
    qsizetype skipPastTagClose(qsizetype position) const
    {
        const std::optional<qsizetype> close = find(u'>', position > 0 ? previous(position) : 0);
        return close ? *close + 1 : count();
    }

    std::optional<qsizetype> find(char16_t ascii, qsizetype from) const
    {
        for (qsizetype at = from; at < count(); at = next(at)) {
            if (is(at, ascii))
                return at;
        }
        return std::nullopt;
    }

private:
    QStringView m_text;
    GraphemeBoundaries m_boundaries;
};

bool introducesLineBreak(QStringView tag)
{
    const bool closing = tag.startsWith(u'/');
    qsizetype start = 0;
    while (start < tag.size() && tag[start] == u'/')
        ++start;
    qsizetype end = start;
    while (end < tag.size() && tag[end] != u'/' && tag[end] != u'>' && !TextUtilities::isWhitespace(tag[end].unicode()))
        ++end;
    const QString name = tag.sliced(start, end - start).toString();
    return closing ? closingLineBreakTags().contains(name) : openingLineBreakTags().contains(name);
}

// The value of an ASCII digit or letter of base 16, -1 for anything else.
int digitValue(char16_t unit)
{
    if (unit >= u'0' && unit <= u'9')
        return unit - u'0';
    const char16_t lower = asciiLower(unit);
    return lower >= u'a' && lower <= u'f' ? lower - u'a' + 10 : -1;
}

// The digits after "#" or "#x": an optional "+", then at least one digit of the base, as an
// unsigned 32-bit number.
std::optional<char32_t> parseCodePoint(QStringView digits, int base)
{
    if (digits.startsWith(u'+'))
        digits = digits.sliced(1);
    if (digits.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (const QChar unit : digits) {
        const int digit = digitValue(unit.unicode());
        if (digit < 0 || digit >= base)
            return std::nullopt;
        value = value * quint64(base) + quint64(digit);
        if (value > std::numeric_limits<quint32>::max())
            return std::nullopt;
    }
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return std::nullopt;
    return char32_t(value);
}

std::optional<QString> decodeEntityBody(QStringView body)
{
    const QString lowered = body.toString().toLower();
    const auto named = namedEntities().constFind(lowered);
    if (named != namedEntities().constEnd())
        return *named;
    std::optional<char32_t> codePoint;
    if (body.startsWith(u"#x") || body.startsWith(u"#X"))
        codePoint = parseCodePoint(body.sliced(2), 16);
    else if (body.startsWith(u'#'))
        codePoint = parseCodePoint(body.sliced(1), 10);
    if (!codePoint)
        return std::nullopt;
    return QString::fromUcs4(&*codePoint, 1);
}

// The text of the reference at position (an "&") and where reading goes on; a literal "&"
// and the next position when there is no reference, so what follows is read as text.
std::pair<QString, qsizetype> decodeEntity(const Characters &html, qsizetype position)
{
    const std::pair<QString, qsizetype> literal {QStringLiteral("&"), position + 1};
    QString body;
    qsizetype at = position + 1;
    for (qsizetype read = 0; read <= longestEntityBody; ++read) {
        if (at >= html.count() || html.is(at, u'&') || html.is(at, u'<') || html.isWhitespace(at))
            return literal;
        if (html.is(at, u';')) {
            if (std::optional<QString> text = decodeEntityBody(body))
                return {std::move(*text), at + 1};
            return literal;
        }
        body += html.at(at);
        at = html.next(at);
    }
    return literal;
}

// Lines end at a lone LF or CR (a CR LF pair is one character, and white space); within a
// line every run of white space is one space, none at either end; a run of empty lines is
// one empty line; the text is trimmed.
QString collapseWhitespace(const QString &text)
{
    const Characters characters(text);
    QString result;
    result.reserve(text.size());
    QString line;
    bool pendingSpace = false;
    bool anyKept = false;
    bool lastKeptEmpty = false;
    const auto finishLine = [&] {
        if (!line.isEmpty() || !(anyKept && lastKeptEmpty)) {
            if (anyKept)
                result += u'\n';
            result += line;
            anyKept = true;
            lastKeptEmpty = line.isEmpty();
        }
        line.clear();
        pendingSpace = false;
    };
    for (qsizetype at = 0; at < characters.count(); at = characters.next(at)) {
        if (characters.is(at, u'\n') || characters.is(at, u'\r')) {
            finishLine();
        } else if (characters.isWhitespace(at)) {
            pendingSpace = !line.isEmpty();
        } else {
            if (pendingSpace)
                line += u' ';
            pendingSpace = false;
            line += characters.at(at);
        }
    }
    finishLine();

    qsizetype end = result.size();
    while (end > 0 && isLineBreak(result[end - 1].unicode()))
        --end;
    qsizetype start = 0;
    while (start < end && isLineBreak(result[start].unicode()))
        ++start;
    return result.sliced(start, end - start);
}

}

QString plainText(QStringView html)
{
    const Characters characters(html);
    QString output;
    output.reserve(html.size() / 2);
    qsizetype at = 0;
    while (at < characters.count()) {
        if (characters.is(at, u'<')) {
            if (characters.matches(QLatin1StringView("<!--"), at)) {
                at = characters.skipBlock(at, QLatin1StringView("-->"));
            } else if (characters.matchesTagOpen(QLatin1StringView("script"), at)) {
                at = characters.skipPastTagClose(characters.skipBlock(at, QLatin1StringView("</script")));
            } else if (characters.matchesTagOpen(QLatin1StringView("style"), at)) {
                at = characters.skipPastTagClose(characters.skipBlock(at, QLatin1StringView("</style")));
            } else if (const std::optional<qsizetype> close = characters.find(u'>', at)) {
                if (introducesLineBreak(html.sliced(at + 1, *close - at - 1).toString().toLower()))
                    output += u'\n';
                at = *close + 1;
            } else {
                // An unclosed "<" is text, and so is everything after it, undecoded.
                output += html.sliced(at);
                break;
            }
        } else if (characters.is(at, u'&')) {
            auto [text, next] = decodeEntity(characters, at);
            output += text;
            at = next;
        } else {
            const qsizetype next = characters.next(at);
            output += html.sliced(at, next - at);
            at = next;
        }
    }
    return collapseWhitespace(output);
}

}
