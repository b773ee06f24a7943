#pragma once

#include "Extractors/XMLEventHandler.h"

#include <QString>

#include <memory>

struct UBreakIterator;

// Gathers the text of Office Open XML parts (Word bodies, headers, notes; slides): the
// content of every `t` element, a tab for `tab` and cell ends, a line feed for `br`, `cr`
// and paragraph and row ends. Elements are matched by local name, so w:t, a:t and t are
// alike, and text outside `t` (deleted revisions, field instructions) is left out.
//
// The text is capped at textCharacterLimit user-perceived characters, separators
// included: reaching the cap (exactly reaching it counts) marks the text truncated and
// aborts the parse, so a huge part costs no more than its first characters. One
// collector gathers the parts of one document in turn.
class OOXMLTextCollector final : public XMLEventHandler {
public:
    static constexpr qint64 textCharacterLimit = 4'194'304;

    const QString &text() const { return m_text; }
    bool isTruncated() const { return m_isTruncated; }

    void didStartElement(QByteArrayView name, XMLEventParser &parser) override;
    void didEndElement(QByteArrayView name, XMLEventParser &parser) override;
    void foundCharacters(QByteArrayView characters, XMLEventParser &parser) override;

private:
    // The parser hands over character data in pieces of its own choosing (it splits
    // where ASCII ends, for one), which would cut "e" from its combining accent and count
    // them as two characters. So the text of an element is gathered first and appended
    // as one piece at the next element event, or once it grows this long.
    static constexpr qsizetype pendingTextFlushSize = 65'536;

    struct PrefixLength {
        qsizetype units;
        qint64 characters;
    };
    struct BreakIteratorCloser {
        void operator()(UBreakIterator *iterator) const;
    };

    void flushPendingText(XMLEventParser &parser);
    void append(QStringView piece, XMLEventParser &parser);
    // The longest prefix of text with at most `limit` user-perceived characters.
    PrefixLength prefixOfCharacters(QStringView text, qint64 limit);

    QString m_text;
    bool m_isTruncated = false;
    // Characters appended so far: the sum of each piece's own count, so a mark that
    // would join the previous piece's last character still counts once here.
    qint64 m_textLength = 0;
    bool m_inText = false;
    QString m_pendingText;
    std::unique_ptr<UBreakIterator, BreakIteratorCloser> m_characters;
};
