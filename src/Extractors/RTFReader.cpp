#include "Extractors/RTFReader.h"

#include "Extractors/MIMECharset.h"
#include "Model/ExtractionError.h"
#include "Model/PosixError.h"
#include "Support/CancellationToken.h"
#include "Support/FileDescriptor.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>
#include <utility>

#include <unistd.h>

namespace {

// One megabyte; readFile reads into one buffer of this size, so memory for input stays the same
// whatever the file's length.
constexpr qsizetype readChunkSize = 1'048'576;

// Control words are at most 32 letters long; longer runs are cut, which can never make
// them equal a word this reader knows.
constexpr qsizetype longestControlWord = 32;
// Parameters are 16- or 32-bit numbers; digits beyond these are read and ignored.
constexpr qint64 parameterCeiling = 1'000'000'000;
// Pending 8-bit text is decoded at the latest here, at a byte that cannot continue a
// double-byte character (every lead byte is at least 0x81, every trail byte at least 0x40).
constexpr qsizetype pendingBytesFlushSize = 65'536;
// Past this many pending bytes the run is decoded whatever its last byte is, so a run that never
// reaches a byte below 0x40 cannot grow without bound.
constexpr qsizetype pendingBytesHardLimit = 1'048'576;

// Destinations whose content is no text of the document, whether or not they carry \*.
constexpr std::array<std::string_view, 38> skippedDestinations {
    "aftnsep", "aftnsepc", "bkmkend", "bkmkstart", "colorschememapping", "colortbl", "datafield", "datastore",
    "defchp", "defpap", "docvar", "filetbl", "fldinst", "fontemb", "fontfile", "ftnsep", "ftnsepc", "generator",
    "info", "latentstyles", "listoverridetable", "listpicture", "listtable", "nonshppict", "objclass", "objdata",
    "objname", "pgdsctbl", "pict", "pn", "private", "revtbl", "rsidtbl", "stylesheet", "tc", "template",
    "themedata", "xmlnstbl",
};

bool isLetter(unsigned char byte)
{
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}

bool isDigit(unsigned char byte)
{
    return byte >= '0' && byte <= '9';
}

// -1 marks a byte that is no hex digit; step then reads that byte as ordinary input.
int hexValue(unsigned char byte)
{
    if (isDigit(byte))
        return byte - '0';
    if (byte >= 'a' && byte <= 'f')
        return byte - 'a' + 10;
    if (byte >= 'A' && byte <= 'F')
        return byte - 'A' + 10;
    return -1;
}

// The Windows code page of a font's \fcharset; 0 for the sets that mean "the document's".
int codePageOfCharset(qint64 charset)
{
    // For example \fcharset128 gives 932, which codePageName turns into windows-932; \fcharset0 or
    // any unlisted value gives 0, which fontTableWord does not store, so that font falls back to
    // the document's code page.
    switch (charset) {
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 254: return 437;
    case 255: return 850;
    default: return 0;
    }
}

QByteArray codePageName(int codePage)
{
    // The listed pages get an ibm- prefix and every other number a windows- prefix, e.g. 850 gives
    // ibm-850 and 1252 gives windows-1252.
    switch (codePage) {
    case 10000: return QByteArrayLiteral("macintosh");
    case 65001: return QByteArrayLiteral("UTF-8");
    case 437:
    case 850:
    case 852:
    case 860:
    case 862:
    case 863:
    case 864:
    case 865:
    case 866:
    case 869: return "ibm-" + QByteArray::number(codePage);
    default: return "windows-" + QByteArray::number(codePage);
    }
}

QString decodeBytes(QByteArrayView bytes, int codePage)
{
    // A run of bytes all below 0x80 is taken as Latin-1 directly, with no charset lookup.
    if (std::all_of(bytes.begin(), bytes.end(), [](char byte) { return static_cast<unsigned char>(byte) < 0x80; }))
        return QString::fromLatin1(bytes);
    // A code page nobody knows, or bytes it does not define, still give readable text.
    if (std::optional<QString> text = MIMECharset::decode(bytes, codePageName(codePage)))
        return *text;
    return MIMECharset::decodeGuessing(bytes);
}

qsizetype readChunk(int descriptor, QByteArray &buffer)
{
    for (;;) {
        // A read interrupted by a signal before any byte arrived (EINTR) is retried; any other
        // failure becomes a PosixError. A count of 0 means end of file.
        const ssize_t count = ::read(descriptor, buffer.data(), size_t(buffer.size()));
        if (count >= 0)
            return count;
        if (errno != EINTR)
            throw PosixError::fromErrno(errno);
    }
}

} // namespace

std::optional<IndexTextBuilder> RTFReader::readFile(const QString &path, const CancellationToken &token)
{
    const FileDescriptor file = FileDescriptor::openForReading(QFile::encodeName(path));
    QByteArray buffer(readChunkSize, Qt::Uninitialized);
    RTFReader reader;
    bool atStart = true;
    // Stops as soon as the outermost group closes or the text is full, so the rest of a large file
    // is never read.
    while (!reader.isComplete()) {
        token.throwIfCancelled();
        const qsizetype count = readChunk(file.get(), buffer);
        // End of file. An empty file gets here at once and gives an empty builder; a truncated one
        // keeps the text read so far.
        if (count == 0)
            break;
        const QByteArrayView chunk(buffer.constData(), count);
        // Only the first chunk is checked: a file not beginning like RTF gives no result instead
        // of junk text.
        if (atStart && !hasSignature(chunk))
            return std::nullopt;
        atStart = false;
        reader.read(chunk);
    }
    return std::move(reader.finish());
}

bool RTFReader::hasSignature(QByteArrayView bytes)
{
    qsizetype start = 0;
    // Skips spaces and the controls from tab to carriage return before looking for the signature.
    while (start < bytes.size() && (bytes[start] == ' ' || (bytes[start] >= '\t' && bytes[start] <= '\r')))
        ++start;
    return bytes.sliced(start).startsWith("{\\rtf");
}

RTFReader::RTFReader(qsizetype unitLimit)
    : m_output(unitLimit)
{
}

void RTFReader::read(QByteArrayView bytes)
{
    qsizetype index = 0;
    // Bytes after the document completes are not looked at. \bin data is skipped here in bulk
    // rather than a step at a time, and m_binaryRemaining carries an unfinished run into the next
    // call.
    while (index < bytes.size() && !isComplete()) {
        if (m_lexer == Lexer::binary) {
            const qint64 skipped = std::min<qint64>(m_binaryRemaining, bytes.size() - index);
            index += skipped;
            m_binaryRemaining -= skipped;
            if (m_binaryRemaining == 0)
                m_lexer = Lexer::text;
            continue;
        }
        step(static_cast<unsigned char>(bytes[index++]));
    }
}

IndexTextBuilder &RTFReader::finish()
{
    // A control word still open at the end has no delimiter; a space is passed because it belongs
    // to the word and starts no new token. Then pending bytes are decoded and a lone high
    // surrogate is written as U+FFFD.
    if (m_lexer == Lexer::controlWord && !m_complete)
        endControlWord(' ');
    m_lexer = Lexer::text;
    flushBytes();
    flushSurrogate();
    return m_output;
}

void RTFReader::step(unsigned char byte)
{
    switch (m_lexer) {
    case Lexer::text:
        if (byte == '{')
            openGroup();
        else if (byte == '}')
            closeGroup();
        else if (byte == '\\')
            m_lexer = Lexer::escape;
        else if (byte != '\r' && byte != '\n')
            textByte(byte);
        return;
    case Lexer::escape:
        if (isLetter(byte)) {
            // A new control word; name, sign and parameter are reset so the previous word's values
            // cannot carry into this one.
            m_word = QByteArray(1, char(byte));
            m_negative = false;
            m_hasParameter = false;
            m_parameter = 0;
            m_lexer = Lexer::controlWord;
        } else if (byte == '\'') {
            m_lexer = Lexer::hexFirst;
        } else {
            m_lexer = Lexer::text;
            controlSymbol(byte);
        }
        return;
    case Lexer::controlWord:
        // Letters after a sign or a digit end the word, e.g. in \f2abc the word ends at 'a', which
        // endControlWord then reads as text.
        if (isLetter(byte) && !m_negative && !m_hasParameter) {
            if (m_word.size() < longestControlWord)
                m_word.append(char(byte));
        } else if (byte == '-' && !m_negative && !m_hasParameter) {
            m_negative = true;
        } else if (isDigit(byte)) {
            m_hasParameter = true;
            if (m_parameter < parameterCeiling)
                m_parameter = m_parameter * 10 + (byte - '0');
        } else {
            endControlWord(byte);
        }
        return;
    case Lexer::hexFirst:
        if (const int value = hexValue(byte); value >= 0) {
            m_hexHigh = value;
            m_lexer = Lexer::hexSecond;
        } else {
            // A broken escape: the byte is read as if the escape were not there.
            m_lexer = Lexer::text;
            step(byte);
        }
        return;
    // A non-hex second digit drops the escape and reads the byte anew, e.g. \'4z yields only 'z'.
    case Lexer::hexSecond:
        m_lexer = Lexer::text;
        if (const int value = hexValue(byte); value >= 0)
            textByte(static_cast<unsigned char>(m_hexHigh * 16 + value));
        else
            step(byte);
        return;
    // Reached only when endControlWord passes back a \bin delimiter other than a space: that byte
    // is the first byte of the data.
    case Lexer::binary:
        if (--m_binaryRemaining == 0)
            m_lexer = Lexer::text;
        return;
    }
}

void RTFReader::endControlWord(unsigned char delimiter)
{
    // Digits accumulate unsigned; the sign is applied only here.
    const qint64 parameter = m_negative ? -m_parameter : m_parameter;
    m_lexer = Lexer::text;
    if (m_word == "bin") {
        // Binary data is skipped wherever it stands; its length may reach past the end.
        takeGroupStart();
        // \bin without a parameter, or with a negative one, skips nothing.
        m_binaryRemaining = m_hasParameter ? std::max<qint64>(0, parameter) : 0;
        if (m_binaryRemaining > 0)
            m_lexer = Lexer::binary;
    } else {
        // The clamp to plus or minus 1,000,000,000 keeps the narrowing to int from overflowing.
        controlWord(m_word, m_hasParameter, int(std::clamp<qint64>(parameter, -parameterCeiling, parameterCeiling)));
    }
    // A space ends the word and belongs to it; any other byte is the next token.
    if (delimiter != ' ')
        step(delimiter);
}

void RTFReader::controlWord(const QByteArray &name, bool hasParameter, int parameter)
{
    // Read before takeGroupStart, which clears the mark.
    const bool ignorable = m_ignorableMark;
    const bool first = takeGroupStart();
    // Words before the first brace or after the last have no group state and are dropped.
    if (m_groups.empty())
        return;
    GroupState &state = m_groups.back();
    if (first) {
        // Notes are text wherever they stand; some writers mark them ignorable all the same.
        if (ignorable && name == "footnote") {
            // A \*\footnote group takes its parent's destination: text in body text, skipped
            // inside a skipped destination.
            state.destination = m_groups.size() > 1 ? m_groups[m_groups.size() - 2].destination : Destination::text;
            return;
        }
        if (name == "fonttbl") {
            state.destination = Destination::fontTable;
            return;
        }
        // Destination names count only as a group's first token; elsewhere the same word falls
        // through to the checks below.
        if (std::find(skippedDestinations.begin(), skippedDestinations.end(), std::string_view(name.constData()))
            != skippedDestinations.end()) {
            state.destination = Destination::skipped;
            return;
        }
    }
    if (state.destination == Destination::fontTable) {
        fontTableWord(name, parameter);
        return;
    }
    if (state.destination == Destination::skipped || skipsFallbackCharacter())
        return;

    if (name == "uc") {
        state.unicodeFallbackLength = std::max(0, parameter);
    } else if (name == "u") {
        if (!hasParameter)
            return;
        const int unit = parameter < 0 ? parameter + 65'536 : parameter;
        appendUnit(unit >= 0 && unit <= 0xFFFF ? char16_t(unit) : u'\uFFFD');
        // The next unicodeFallbackLength characters are the fallback written for readers without
        // Unicode and are dropped; a brace ends the count early.
        m_fallbackRemaining = state.unicodeFallbackLength;
    } else if (name == "f") {
        state.font = parameter;
    } else if (name == "ansi") {
        m_documentCodePage = 1252;
    } else if (name == "ansicpg") {
        // A parameter of 0 or less leaves the document code page as it was.
        if (parameter > 0)
            m_documentCodePage = parameter;
    } else if (name == "mac") {
        m_documentCodePage = 10000;
    } else if (name == "pc") {
        m_documentCodePage = 437;
    } else if (name == "pca") {
        m_documentCodePage = 850;
    } else if (name == "deff") {
        m_defaultFont = parameter;
    } else if (name == "par" || name == "line" || name == "lbr" || name == "tab" || name == "cell" || name == "row"
               || name == "nestcell" || name == "nestrow" || name == "sect" || name == "page" || name == "column"
               || name == "emspace" || name == "enspace" || name == "qmspace") {
        // Each of these only keeps words apart; none adds a character of its own.
        appendSpace();
    } else if (name == "emdash") {
        appendUnit(u'\u2014');
    } else if (name == "endash") {
        appendUnit(u'\u2013');
    } else if (name == "bullet") {
        appendUnit(u'\u2022');
    } else if (name == "lquote") {
        appendUnit(u'\u2018');
    } else if (name == "rquote") {
        appendUnit(u'\u2019');
    } else if (name == "ldblquote") {
        appendUnit(u'\u201C');
    } else if (name == "rdblquote") {
        appendUnit(u'\u201D');
    }
}

// m_fontTableFont holds the last \fN seen in the table, so a later \fcharset or \cpg applies to
// that font; a \cpg after \fcharset in one entry replaces it, as insert overwrites.
void RTFReader::fontTableWord(const QByteArray &name, int parameter)
{
    if (name == "f") {
        m_fontTableFont = parameter;
    } else if (name == "fcharset") {
        if (const int codePage = codePageOfCharset(parameter))
            m_fontCodePages.insert(m_fontTableFont, codePage);
    } else if (name == "cpg") {
        if (parameter > 0)
            m_fontCodePages.insert(m_fontTableFont, parameter);
    }
}

void RTFReader::controlSymbol(unsigned char symbol)
{
    const bool first = takeGroupStart();
    // \* counts only as a group's first token. m_groupStart is set again so the word after it
    // still counts as the first, now seen with m_ignorableMark set.
    if (symbol == '*') {
        // An ignorable destination: skipped unless the word that follows names one this
        // reader keeps, which that word then decides.
        if (first && !m_groups.empty()) {
            m_groups.back().destination = Destination::skipped;
            m_groupStart = true;
            m_ignorableMark = true;
        }
        return;
    }
    if (!isTextDestination() || skipsFallbackCharacter())
        return;
    switch (symbol) {
    case '\\':
    case '{':
    case '}':
        // Passed to appendByte so they join the pending 8-bit text in order.
        appendByte(symbol);
        break;
    case '~':
        appendUnit(u'\u00A0');
        break;
    case '_':
        appendUnit(u'\u2011');
        break;
    case '\r':
    case '\n':
    case '\t':
        appendSpace();
        break;
    default:
        // Optional hyphens, index subentries, formula marks: no text.
        break;
    }
}

void RTFReader::openGroup()
{
    flushBytes();
    m_fallbackRemaining = 0;
    if (qsizetype(m_groups.size()) >= maximumGroupDepth)
        throw ExtractionError(QStringLiteral("RTF groups are nested too deeply to read"));
    // The new group starts as a copy of its parent; the outermost starts from the GroupState
    // defaults.
    m_groups.push_back(m_groups.empty() ? GroupState() : m_groups.back());
    m_groupStart = true;
    m_ignorableMark = false;
}

void RTFReader::closeGroup()
{
    flushBytes();
    m_fallbackRemaining = 0;
    // A } right after { uses up the group-start flag, so an empty group names no destination. A
    // stray } with no group open is ignored.
    takeGroupStart();
    if (m_groups.empty())
        return;
    m_groups.pop_back();
    // Closing the outermost group completes the document, so read and readFile stop.
    if (m_groups.empty())
        m_complete = true;
}

void RTFReader::textByte(unsigned char byte)
{
    takeGroupStart();
    if (!isTextDestination() || skipsFallbackCharacter())
        return;
    // Bytes below 0x20 other than tab, raw or from \'hh, are dropped.
    if (byte == '\t')
        appendSpace();
    else if (byte >= 0x20)
        appendByte(byte);
}

bool RTFReader::takeGroupStart()
{
    m_ignorableMark = false;
    return std::exchange(m_groupStart, false);
}

bool RTFReader::skipsFallbackCharacter()
{
    if (m_fallbackRemaining == 0)
        return false;
    --m_fallbackRemaining;
    return true;
}

bool RTFReader::isTextDestination() const
{
    return !m_groups.empty() && m_groups.back().destination == Destination::text;
}

int RTFReader::currentCodePage() const
{
    // Callers reach this only with a group open, after isTextDestination. Font -1 means none
    // chosen, so \deff's font is used; a font with no recorded code page uses the document's, e.g.
    // \ansicpg1251 with \f1 whose table entry had \fcharset128 gives 932.
    const int font = m_groups.back().font >= 0 ? m_groups.back().font : m_defaultFont;
    return m_fontCodePages.value(font, m_documentCodePage);
}

void RTFReader::appendByte(unsigned char byte)
{
    const int codePage = currentCodePage();
    // A change of code page decodes the earlier bytes on their own first; a held high surrogate is
    // written as U+FFFD, since bytes break the pair.
    if (!m_pendingBytes.isEmpty() && codePage != m_pendingCodePage)
        flushBytes();
    flushSurrogate();
    m_pendingCodePage = codePage;
    m_pendingBytes.append(char(byte));
    const qsizetype pending = m_pendingBytes.size();
    // After 65,536 bytes a flush waits for a byte below 0x40, which cannot be a trail byte; the
    // hard limit forces one anyway.
    if ((pending >= pendingBytesFlushSize && byte < 0x40) || pending >= pendingBytesHardLimit)
        flushBytes();
}

void RTFReader::appendUnit(char16_t unit)
{
    flushBytes();
    if (QChar::isHighSurrogate(unit)) {
        flushSurrogate();
        m_pendingHighSurrogate = unit;
        return;
    }
    if (QChar::isLowSurrogate(unit)) {
        if (m_pendingHighSurrogate == 0) {
            m_output.append(u"\uFFFD");
            return;
        }
        const char16_t pair[2] {std::exchange(m_pendingHighSurrogate, 0), unit};
        m_output.append(QStringView(pair, 2));
        return;
    }
    flushSurrogate();
    m_output.append(QStringView(&unit, 1));
}

void RTFReader::appendSpace()
{
    flushBytes();
    flushSurrogate();
    m_output.appendSpace();
}

void RTFReader::flushBytes()
{
    if (m_pendingBytes.isEmpty())
        return;
    // Decoding happens only here, on the whole pending run at once, so a double-byte character
    // split across read calls still decodes whole.
    const QString text = decodeBytes(m_pendingBytes, m_pendingCodePage);
    m_pendingBytes.clear();
    m_output.append(text);
}

void RTFReader::flushSurrogate()
{
    if (m_pendingHighSurrogate != 0) {
        m_pendingHighSurrogate = 0;
        m_output.append(u"\uFFFD");
    }
}
