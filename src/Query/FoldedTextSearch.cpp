#include "Query/FoldedTextSearch.h"

#include "Query/SearchTextFolding.h"

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Folded bytes gathered between two searches: few enough that a phrase near the start
// is found after little folding, enough that each search costs little.
constexpr std::size_t searchStep = 16 * 1024;
// Longer pieces (a paragraph of a script written without ASCII spaces) rarely repeat.
constexpr std::size_t longestRememberedPiece = 64;
constexpr std::size_t mostRememberedPieces = 4096;

bool isAscii(char byte)
{
    return static_cast<unsigned char>(byte) < 0x80;
}

std::string foldedUtf8(const QString &text)
{
    const QByteArray folded = foldSearchText(text).toUtf8();
    return std::string(folded.constData(), std::size_t(folded.size()));
}

std::string foldedUtf8(std::string_view text)
{
    return foldedUtf8(QString::fromUtf8(text.data(), qsizetype(text.size())));
}

constexpr std::uint64_t highBits = 0x8080808080808080;

// Eight ASCII bytes at once with their letters lowered: a byte's high bit is free, so
// adding to it flags the bytes at or past "A" and those past "Z" without a carry into
// the next byte, and an upper-case letter gains 0x20.
std::uint64_t asciiLowered(std::uint64_t bytes)
{
    const std::uint64_t atLeastA = bytes + 0x3F3F3F3F3F3F3F3F;
    const std::uint64_t pastZ = bytes + 0x2525252525252525;
    return bytes | ((atLeastA & ~pastZ & highBits) >> 2);
}

// How many of the text's first bytes are ASCII.
std::size_t asciiPrefixLength(std::string_view text)
{
    std::size_t length = 0;
    for (; length + sizeof(std::uint64_t) <= text.size(); length += sizeof(std::uint64_t)) {
        std::uint64_t bytes;
        std::memcpy(&bytes, text.data() + length, sizeof bytes);
        if (bytes & highBits)
            break;
    }
    while (length < text.size() && isAscii(text[length]))
        ++length;
    return length;
}

void appendAsciiLowered(std::string &into, std::string_view ascii)
{
    const std::size_t start = into.size();
    into.resize(start + ascii.size());
    char *out = into.data() + start;
    std::size_t done = 0;
    for (; done + sizeof(std::uint64_t) <= ascii.size(); done += sizeof(std::uint64_t)) {
        std::uint64_t bytes;
        std::memcpy(&bytes, ascii.data() + done, sizeof bytes);
        bytes = asciiLowered(bytes);
        std::memcpy(out + done, &bytes, sizeof bytes);
    }
    for (; done < ascii.size(); ++done) {
        const char byte = ascii[done];
        out[done] = byte >= 'A' && byte <= 'Z' ? char(byte + ('a' - 'A')) : byte;
    }
}

}

FoldedTextSearch::FoldedTextSearch(const QString &phrase)
    : m_phrase(foldedUtf8(phrase))
{
}

bool FoldedTextSearch::isFoundIn(std::string_view text)
{
    if (m_phrase.empty())
        return true;
    m_folded.clear();
    return foldAndSearch(text, true);
}

void FoldedTextSearch::begin()
{
    m_folded.clear();
    m_unfolded.clear();
}

bool FoldedTextSearch::feed(std::string_view part)
{
    if (m_phrase.empty())
        return true;
    // Folding may restart before any ASCII byte: the pieces split there, and no
    // character's bytes lie on both sides. The bytes from the last one on wait for the
    // next part, which may carry on a character or the marks after it. Only the new part
    // is looked through: what waits already holds no ASCII byte after its first.
    const std::size_t waiting = m_unfolded.size();
    m_unfolded.append(part);
    std::size_t restart = m_unfolded.size();
    while (restart > waiting && !isAscii(m_unfolded[restart - 1]))
        --restart;
    if (restart == waiting)
        return false;
    --restart;
    const bool found = foldAndSearch(std::string_view(m_unfolded).substr(0, restart), false);
    m_unfolded.erase(0, restart);
    return found;
}

bool FoldedTextSearch::finish()
{
    if (m_phrase.empty())
        return true;
    const bool found = foldAndSearch(m_unfolded, true);
    m_unfolded.clear();
    return found;
}

bool FoldedTextSearch::foldAndSearch(std::string_view text, bool isEnd)
{
    // The pieces split before every ASCII character, as foldCaseAndDiacritics explains:
    // a run of plain ASCII, then one piece of the ASCII byte before other characters
    // together with them.
    const std::size_t size = text.size();
    std::size_t at = 0;
    while (at < size) {
        const std::size_t limit = std::min(size, at + searchStep);
        const std::size_t run = asciiPrefixLength(text.substr(at, limit - at));
        const bool reachedOther = at + run < size && !isAscii(text[at + run]);
        // The ASCII byte before other characters folds with them.
        const std::size_t pieceStart = reachedOther && run > 0 ? at + run - 1 : at + run;
        appendAsciiLowered(m_folded, text.substr(at, pieceStart - at));
        at += run;
        if (reachedOther) {
            while (at < size && !isAscii(text[at]))
                ++at;
            appendFoldedPiece(text.substr(pieceStart, at - pieceStart));
        }
        if (m_folded.size() >= searchStep && searchFolded())
            return true;
    }
    return (isEnd || m_folded.size() >= m_phrase.size()) && searchFolded();
}

void FoldedTextSearch::appendFoldedPiece(std::string_view piece)
{
    if (piece.size() > longestRememberedPiece) {
        m_folded += foldedUtf8(piece);
        return;
    }
    m_pieceKey.assign(piece);
    auto remembered = m_foldedPieces.find(m_pieceKey);
    if (remembered == m_foldedPieces.end()) {
        if (m_foldedPieces.size() >= mostRememberedPieces)
            m_foldedPieces.clear();
        remembered = m_foldedPieces.emplace(m_pieceKey, foldedUtf8(piece)).first;
    }
    m_folded += remembered->second;
}

bool FoldedTextSearch::searchFolded()
{
    // Folded UTF-8 is valid UTF-8, in which a byte match is a character match.
    if (memmem(m_folded.data(), m_folded.size(), m_phrase.data(), m_phrase.size()))
        return true;
    // Only the last phrase length − 1 bytes can still begin a match.
    const std::size_t kept = std::min(m_folded.size(), m_phrase.size() - 1);
    m_folded.erase(0, m_folded.size() - kept);
    return false;
}
