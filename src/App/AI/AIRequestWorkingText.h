#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The AI request parser's working text: a request from which each step removes what it
// understood, so that later steps, and in the end the content terms, see only the rest.
// A match counts only when it begins outside quotes, that is after an even number of
// quote characters; a phrase the person quoted is never taken apart.
class AIRequestWorkingText {
public:
    explicit AIRequestWorkingText(QString text)
        : m_text(std::move(text))
    {
    }

    const QString &text() const { return m_text; }
    void setText(QString text) { m_text = std::move(text); }

    // The consuming match: for every match of `pattern` outside quotes, in order, the
    // text of capture group `group` as matched (not trimmed, case kept; nothing for a
    // group that took no part); every such match is then replaced by one space.
    QStringList take(const QString &pattern, int group);
    // Every match of `pattern` outside quotes replaced by what `replacement` makes of it.
    void replaceOutsideQuotes(const QString &pattern, const std::function<QString(const QString &)> &replacement);

private:
    QString m_text;
};
