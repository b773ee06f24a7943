#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <sqlite3.h>

#include <algorithm>
#include <utility>

// The upper-case types of the matches and how many of each, as SQLite's UPPER and
// COLLATE NOCASE have them (ASCII letters only, the other bytes as they are). There are
// only a few types, so a short list searched in turn serves better than hashing the type
// of every match.
class FileTypeTally {
public:
    void count(const char *text, int bytes)
    {
        for (auto &[name, count] : m_types) {
            if (name.size() == bytes && isUpperCaseOf(name, text)) {
                ++count;
                return;
            }
        }
        QByteArray name(text, bytes);
        for (char &byte : name)
            byte = upperCase(byte);
        m_types.append({name, 1});
    }

    // Counts `times` matches of a type already in upper case.
    void countUpperCase(const QByteArray &name, qint64 times)
    {
        for (auto &[known, count] : m_types) {
            if (known == name) {
                count += times;
                return;
            }
        }
        m_types.append({name, times});
    }

    // ORDER BY ... COLLATE NOCASE ASC.
    QList<std::pair<QString, qint64>> inTypeListOrder() const
    {
        QList<std::pair<QByteArray, qint64>> sorted = m_types;
        std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) {
            const QByteArray &nameA = a.first;
            const QByteArray &nameB = b.first;
            const int common
                = sqlite3_strnicmp(nameA.constData(), nameB.constData(), int(std::min(nameA.size(), nameB.size())));
            return common != 0 ? common < 0 : nameA.size() < nameB.size();
        });
        QList<std::pair<QString, qint64>> types;
        for (const auto &[name, count] : sorted)
            types.append({QString::fromUtf8(name), count});
        return types;
    }

    // Non-empty types with their counts: an empty file type is never counted.
    static QHash<QString, qint64> namedTypeCounts(const QList<std::pair<QString, qint64>> &types)
    {
        QHash<QString, qint64> counts;
        for (const auto &[type, count] : types) {
            if (!type.isEmpty())
                counts.insert(type, count);
        }
        return counts;
    }

private:
    static char upperCase(char byte) { return byte >= 'a' && byte <= 'z' ? char(byte - 'a' + 'A') : byte; }
    static bool isUpperCaseOf(const QByteArray &name, const char *text)
    {
        for (qsizetype i = 0; i < name.size(); ++i) {
            if (name[i] != upperCase(text[i]))
                return false;
        }
        return true;
    }

    QList<std::pair<QByteArray, qint64>> m_types;
};
