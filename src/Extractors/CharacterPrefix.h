#pragma once

#include <QStringView>

// The longest start of a text that holds at most a given number of user-perceived
// characters (extended grapheme clusters), for the limits that count characters: an
// emoji or a letter with its accents counts once however many code units it takes.
struct CharacterPrefix {
    // Code units of the prefix.
    qsizetype units = 0;
    // Characters in it: the limit, or fewer when the whole text is shorter.
    qint64 characters = 0;

    static CharacterPrefix of(QStringView text, qint64 limit);
};
