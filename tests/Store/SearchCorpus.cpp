/*
 * Builds a deterministic corpus of document upserts for search tests. Each index picks a person,
 * place, topic, file type and date from fixed tables, fills three sentence templates with them and
 * stores the text through upsertOf under a path in the fixed archive root. Indices cycle at
 * different rates, so combinations vary without any randomness.
 */
#include "SearchCorpus.h"

#include "DocumentFixtures.h"

#include <QDateTime>
#include <QStringList>

#include <array>

namespace SearchCorpus {

namespace {

const std::array<const char *, 10> people {"Zoë Müller", "José Álvarez", "Łukasz Wójcik", "Søren Ågård",
                                           "Amélie Poulain", "Nguyễn Văn An", "François Dubois",
                                           "Björn Ångström", "Dmitri Ivanov", "Ingrid Bergman"};
const std::array<const char *, 6> places {"Zürich", "São Paulo", "Kraków", "Malmö", "Reykjavík", "Leeds"};
const std::array<const char *, 5> topics {"Invoice", "Lease agreement", "Meeting minutes", "Insurance claim",
                                          "Quarterly report"};
const std::array<const char *, 4> types {"pdf", "docx", "txt", "md"};
// Templates hold {person}, {place}, {topic} and {date} placeholders that documents() replaces.
const std::array<const char *, 6> sentences {
    "{person} wrote from {place} about the {topic} that Hofstädter & Søn prepared on {date}.",
    "Please find enclosed the {topic} for {person}, signed in {place} on {date}.",
    "The office in {place} confirmed receipt of the {topic} on {date}; {person} will follow up next week.",
    "Hofstädter & Søn thanks {person} for the meeting in {place} on {date}.",
    "A copy of the {topic} was archived in {place} for {person} on {date}.",
    "Payment terms for the {topic} remain thirty days, as agreed with {person} on {date}.",
};

} // namespace

QString rootPath()
{
    return QStringLiteral("/srv/archive");
}

// Document i is dated i days before newest, so index 0 is the most recent. For example, i = 8
// takes person 8, place 2, topic 1, sentences 2, 4 and 0, type pdf, number 100008 and size 1296.
QList<IndexPersistenceOperation> documents(int count, double newest)
{
    QList<IndexPersistenceOperation> operations;
    operations.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString person = QString::fromUtf8(people[static_cast<size_t>(i) % people.size()]);
        // Places change every three documents and topics every seven, so neighbouring documents
        // share them while the person changes each time.
        const QString place = QString::fromUtf8(places[static_cast<size_t>(i / 3) % places.size()]);
        const QString topic = QString::fromUtf8(topics[static_cast<size_t>(i / 7) % topics.size()]);
        const double modifiedAt = newest - i * secondsPerDay;
        // The date is formatted in UTC, so the text does not depend on the machine's time zone.
        const QString date = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(modifiedAt), Qt::UTC)
                                 .toString(QStringLiteral("d MMMM yyyy"));
        QStringList text;
        // Stepping by two through six templates keeps the parity of i: even documents use
        // templates 0, 2 and 4, odd ones 1, 3 and 5.
        for (size_t s = 0; s < 3; ++s) {
            text.append(QString::fromUtf8(sentences[(static_cast<size_t>(i) + s * 2) % sentences.size()])
                            .replace(QStringLiteral("{person}"), person)
                            .replace(QStringLiteral("{place}"), place)
                            .replace(QStringLiteral("{topic}"), topic.toLower())
                            .replace(QStringLiteral("{date}"), date));
        }
        if (text.filter(QStringLiteral("Hofstädter")).isEmpty())
            text.append(QStringLiteral("Hofstädter & Søn, %1.").arg(place));

        // Every 500th document, index 0 included, gets a statement file name instead of the topic,
        // person and type pattern.
        const QString fileName = i % 500 == 0
            ? QStringLiteral("Hofstädter & Søn statement %1.pdf").arg(100000 + i)
            : QStringLiteral("%1 %2 %3.%4")
                  .arg(topic, person, QString::number(100000 + i),
                       QString::fromUtf8(types[static_cast<size_t>(i) % types.size()]));
        DocumentRecord document
            = documentAt(rootPath(), rootPath() + QLatin1Char('/') + place + QLatin1Char('/') + fileName);
        document.modifiedAt = modifiedAt;
        // Sizes stay between 1000 and 5999 bytes.
        document.size = 1000 + (i * 37) % 5000;
        operations.append(upsertOf(document, text.join(QLatin1Char(' '))));
    }
    return operations;
}

}
