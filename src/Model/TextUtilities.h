#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// Text rules shared by the extractors, the search model and the previews. Everything here
// is stateless, linear in the text and safe on any thread.
namespace TextUtilities {

// Extracted text keeps at most this many user-perceived characters (grapheme clusters),
// so an emoji or a letter with its accents counts once however many code units it takes.
inline constexpr qsizetype extractedTextCharacterLimit = 4'194'304;

struct CappedText {
    QString text;
    QStringList diagnostics;
};

// Unicode white space (the White_Space property: ASCII blanks and controls \t..\r, NEL,
// no-break and every other Zs space, line and paragraph separators). The one test every
// white-space rule of the system uses: a rule that only knows ASCII would leave no-break
// and ideographic spaces inside words and keys.
bool isWhitespace(char32_t character);

// Every run of white space made one space, and none at either end: the shared normaliser
// for user text (queries, names, labels).
QString collapsedWhitespace(QStringView text);

// The index's one-line form of extracted text: NUL becomes a space, then every run of
// white space one space, none at either end.
QString normalizedIndexText(QString text);

// Text for the plain-text preview: NUL becomes a space; CR LF and lone CR become LF; runs of
// spaces, tabs, no-break, figure and narrow no-break spaces become one space (other spaces
// stay, as they may carry layout); three or more line feeds in a row become two, so at most
// one empty line separates paragraphs; white space is trimmed from both ends.
QString normalizedPreviewText(QStringView text);

// The text cut to its first extractedTextCharacterLimit characters when it is longer, with
// "Truncated: extracted text exceeded 4 MB cap" appended as the last note; otherwise both
// unchanged. Only the kept part of a long text is walked, so the cost does not grow with
// what lies beyond the cap.
CappedText cappedExtractedText(QString text, QStringList diagnostics);

}
