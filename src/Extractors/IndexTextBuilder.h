#pragma once

#include "Model/TextUtilities.h"

#include <QString>
#include <QStringList>
#include <QStringView>

// The index's one-line form of a document, built while a reader walks it: NUL counts as
// white space, every run of white space becomes one space and none stands at either end.
// Readers of formats whose text size nothing bounds (RTF, HTML) write here instead of
// gathering the raw text first, so padding costs nothing and reading can stop once more
// text is held than the index keeps.
class IndexTextBuilder {
public:
    // Four code units per character is far more than any real text needs, so a builder
    // that fills up still holds more characters than the extracted-text cap keeps.
    static constexpr qsizetype standardUnitLimit = 4 * TextUtilities::extractedTextCharacterLimit;

    explicit IndexTextBuilder(qsizetype unitLimit = standardUnitLimit);

    // Dropped from the point where the builder is full.
    void append(QStringView text);
    // A boundary the markup asks for (a paragraph, a cell, a line break): the words on
    // either side stay apart.
    void appendSpace();

    // The limit was reached; what follows is dropped.
    bool isFull() const { return m_text.size() >= m_unitLimit; }
    qsizetype size() const { return m_text.size(); }

    // The text cut to the extracted-text cap with its note, after the given notes. When
    // the builder filled up yet the cap cut nothing (a text of unusually long characters),
    // "Truncated: extracted text limit reached" says that text was left out all the same.
    TextUtilities::CappedText takeCapped(QStringList diagnostics);

private:
    QString m_text;
    bool m_pendingSpace = false;
    qsizetype m_unitLimit;
};
