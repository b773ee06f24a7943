#pragma once

#include <QString>

#include <string>
#include <string_view>
#include <unordered_map>

// Looks for a phrase in stored UTF-8 text as foldSearchText compares them: letter case,
// diacritics and typographic quotation marks folded on both sides, every other
// character exact. The text is folded piece by piece and searched as it goes, so a
// phrase near the start of a long document is found after folding only that start.
// Plain ASCII only lowers its letters; a piece holding other characters (a name with
// an accent, a curly apostrophe) goes through ICU once and is then remembered, because
// documents repeat them. One object serves many texts, one at a time.
class FoldedTextSearch {
public:
    explicit FoldedTextSearch(const QString &phrase);

    // Whether foldSearchText(text) contains foldSearchText(phrase). Invalid UTF-8 reads
    // as QString::fromUtf8 reads it. An empty phrase is in every text.
    bool isFoundIn(std::string_view text);

    // The same question for a text that arrives in parts, so that a caller reading it
    // from storage can stop reading at the phrase: begin(), then feed() each part in
    // order until one answers true, else finish(). The parts may split the text
    // anywhere, even inside a character.
    void begin();
    bool feed(std::string_view part);
    bool finish();

private:
    // Folds text, which ends where folding may restart, onto what was folded before and
    // searches it; isEnd when nothing follows.
    bool foldAndSearch(std::string_view text, bool isEnd);
    void appendFoldedPiece(std::string_view piece);
    bool searchFolded();

    std::string m_phrase;
    // The bytes fed but not yet folded: those from the last place where folding may
    // restart.
    std::string m_unfolded;
    // The folded text not yet searched, after the last phrase length − 1 bytes of what
    // was, so that a phrase across two searches is still found.
    std::string m_folded;
    std::unordered_map<std::string, std::string> m_foldedPieces;
    std::string m_pieceKey;
};
