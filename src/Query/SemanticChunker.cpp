#include "Query/SemanticChunker.h"

#include "Model/TextUtilities.h"
#include "Query/GraphemeClusters.h"

#include <QCryptographicHash>

#include <array>
#include <optional>
#include <span>
#include <vector>

namespace {

using Characters = std::vector<QStringView>;

bool isLineFeed(QStringView character)
{
    return character == u"\n" || character == u"\r\n";
}

// The sentence and line ends in order of preference, for when no paragraph end qualifies.
enum class Mark { fullStop, exclamation, question, lineFeed, space };

bool matches(QStringView character, Mark mark)
{
    switch (mark) {
    case Mark::fullStop:
        return character == u".";
    case Mark::exclamation:
        return character == u"!";
    case Mark::question:
        return character == u"?";
    case Mark::lineFeed:
        return isLineFeed(character);
    case Mark::space:
        return character == u" ";
    }
    return false;
}

// Constants with nothing to destroy: a search may still chunk texts on a thread of its own
// after main() has returned.
using Boundary = std::span<const Mark>;

constexpr Mark fullStopSpace[] {Mark::fullStop, Mark::space};
constexpr Mark exclamationSpace[] {Mark::exclamation, Mark::space};
constexpr Mark questionSpace[] {Mark::question, Mark::space};
constexpr Mark fullStopLineFeed[] {Mark::fullStop, Mark::lineFeed};
constexpr Mark lineFeedAlone[] {Mark::lineFeed};
constexpr Mark twoLineFeeds[] {Mark::lineFeed, Mark::lineFeed};

constexpr std::array<Boundary, 5> sentenceBoundaries {
    Boundary(fullStopSpace), Boundary(exclamationSpace), Boundary(questionSpace), Boundary(fullStopLineFeed),
    Boundary(lineFeedAlone),
};
constexpr Boundary paragraphBoundary(twoLineFeeds);

QStringView trimmed(QStringView text)
{
    // Every white-space character lies in the Basic Multilingual Plane, so looking at
    // single code units never splits one.
    while (!text.isEmpty() && TextUtilities::isWhitespace(text.front().unicode()))
        text = text.sliced(1);
    while (!text.isEmpty() && TextUtilities::isWhitespace(text.back().unicode()))
        text.chop(1);
    return text;
}

// The characters [start, end) of the text they were split from, trimmed.
QString passageText(const Characters &characters, size_t start, size_t end)
{
    if (start >= end)
        return QString();
    const QChar *first = characters[start].data();
    const QChar *last = characters[end - 1].data() + characters[end - 1].size();
    return trimmed(QStringView(first, last - first)).toString();
}

// The start of the last occurrence of boundary that lies wholly within the cut window of
// the remainder beginning at start.
std::optional<size_t> lastOccurrence(const Characters &characters, size_t start, Boundary boundary)
{
    const size_t windowStart = start + SemanticChunker::earliestCut;
    const size_t windowEnd = start + SemanticChunker::maximumPassageLength;
    for (size_t position = windowEnd - boundary.size() + 1; position-- > windowStart;) {
        bool found = true;
        for (size_t i = 0; i < boundary.size() && found; ++i)
            found = matches(characters[position + i], boundary[i]);
        if (found)
            return position;
    }
    return std::nullopt;
}

struct Chunk {
    QString passage;
    // Where the unconsumed rest of the text begins.
    size_t rest;
};

Chunk takeChunk(const Characters &characters, size_t start)
{
    const size_t end = characters.size();
    if (end - start <= size_t(SemanticChunker::maximumPassageLength))
        return {passageText(characters, start, end), end};

    if (const std::optional<size_t> paragraph = lastOccurrence(characters, start, paragraphBoundary))
        return {passageText(characters, start, *paragraph), *paragraph + paragraphBoundary.size()};

    std::optional<size_t> bestStart;
    size_t bestLength = 0;
    for (const Boundary boundary : sentenceBoundaries) {
        const std::optional<size_t> found = lastOccurrence(characters, start, boundary);
        // Strictly later only: at an equal start the boundary earlier in the list stays.
        if (found && (!bestStart || *found > *bestStart)) {
            bestStart = found;
            bestLength = boundary.size();
        }
    }
    if (bestStart) {
        // The boundary stays with the passage, so a sentence keeps its closing punctuation.
        const size_t cut = *bestStart + bestLength;
        return {passageText(characters, start, cut), cut};
    }

    const size_t hardCut = start + SemanticChunker::maximumPassageLength;
    return {passageText(characters, start, hardCut), hardCut};
}

}

namespace SemanticChunker {

QStringList chunks(const QString &original)
{
    const QString text = trimmed(original).toString();
    if (text.isEmpty())
        return {};
    const Characters characters = GraphemeClusters::split(text);

    QStringList passages;
    size_t position = 0;
    while (passages.size() < leadingPassages && position < characters.size()) {
        const Chunk chunk = takeChunk(characters, position);
        if (!chunk.passage.isEmpty())
            passages.append(chunk.passage);
        position = chunk.rest;
    }

    if (passages.size() == leadingPassages && position < characters.size()) {
        const size_t remaining = characters.size() - position;
        const size_t maximum = size_t(maximumPassageLength);
        const size_t middle = remaining <= maximum ? position : position + (remaining - maximum) / 2;
        const Chunk chunk = takeChunk(characters, middle);
        if (!chunk.passage.isEmpty())
            passages.append(chunk.passage);
    }
    return passages;
}

QString textHash(const QString &passage)
{
    constexpr qsizetype hashBytes = 8;
    return QString::fromLatin1(
        QCryptographicHash::hash(passage.toUtf8(), QCryptographicHash::Sha256).left(hashBytes).toHex());
}

}
