#pragma once

#include <QStringView>

#include <vector>

// Where the user-perceived characters (extended grapheme clusters, by ICU's rules) of one
// text begin, as one bit per code unit, so that a walk over a long mail body can ask "is a
// character boundary here?" anywhere without keeping a view per character.
class GraphemeBoundaries {
public:
    explicit GraphemeBoundaries(QStringView text);

    // True at 0, at the text's size and between any two characters.
    bool isBoundary(qsizetype offset) const { return m_boundaries[size_t(offset)]; }
    // The start of the character after the one at offset (offset must be a boundary
    // before the text's end).
    qsizetype next(qsizetype offset) const;
    // The start of the character before offset (offset must be a boundary after 0).
    qsizetype previous(qsizetype offset) const;
    // True when offset begins a character made of exactly one code unit.
    bool isSingleUnit(qsizetype offset) const
    {
        return offset + 1 < qsizetype(m_boundaries.size()) && m_boundaries[size_t(offset + 1)];
    }

private:
    std::vector<bool> m_boundaries;
};
