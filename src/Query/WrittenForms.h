#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

// The words of a text that the full-text index holds as one given term, as they are
// written there: what a term nobody types ("databas") stands for ("database",
// "databases"). Any thread.
namespace WrittenForms {

struct Form {
    QString word;
    qint64 count = 0;

    friend bool operator==(const Form &, const Form &) = default;
};

// The lower-case forms of the term in the UTF-8 text, each with how often it occurs
// there, in order of first occurrence. A text cut short (`whole` false) may end inside a
// word, which is left out.
QList<Form> of(QByteArrayView term, QByteArrayView text, bool whole);

// The form nearest to the typed word; among equals the more frequent, then the earlier.
std::optional<QString> nearest(const QString &typedWord, const QList<Form> &forms);

}
