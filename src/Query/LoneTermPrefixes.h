#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// FTS5 gathers the doclists of every term that begins with a prefix phrase ("court*",
// "\"court\" *") into one before it walks them, which costs several times a walk of one
// term's doclist, even when the index holds no term but one that begins so. That term's
// own phrase matches the same rows, with the same instances at the same places, so its
// ranks, passages and excerpts are the same too. This writes each such prefix phrase of
// an FTS5 expression without its star.
namespace LoneTermPrefixes {

// `beginsOthers(term)`: whether the index holds a term other than `term` that begins with
// it. Asked once per prefix phrase that is one word (see PrefixStems::prefixTerm).
QString rewritten(const QString &expression, const std::function<bool(const QByteArray &term)> &beginsOthers);

}
