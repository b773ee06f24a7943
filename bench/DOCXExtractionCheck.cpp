// Checks the Word extractor against LibreOffice's readings of the same files, by hand (not
// part of the test run):
//
//   marovi-docx-check [--verbose] FILE.docx...
//
// Beside each NAME.docx, NAME.txt is LibreOffice's plain-text export of it and NAME.fodt
// its flat OpenDocument export (bench/make-docx-check-corpus.py writes all three).
//   - Body: every word of NAME.txt must come back in the extractor's text, in the same
//     order. Two kinds of words in that export are not text of the document but numbers
//     LibreOffice computes, and are counted apart when they find no match: note citations
//     (taken in order from NAME.fodt; "word1" is the word and citation 1) and list labels
//     ("1.", "a)", a letter used as a bullet) at the start of a line.
//   - Stories: every word of the headers, footers, footnotes, endnotes and comments that
//     LibreOffice read from the file (NAME.fodt) must come back after the body. Page
//     numbers and counts are left out: LibreOffice computes them again.
// Words are runs of letters, marks and numbers in NFC; in scripts written without spaces
// every letter is a word. One line per file, then a total; the exit status is 1 when any
// word is missing.
#include "Extractors/DOCXDocumentExtractor.h"
#include "Extractors/XMLEventHandler.h"
#include "Extractors/XMLEventParser.h"
#include "Model/ExtractedDocument.h"
#include "Support/CancellationToken.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <cstdio>
#include <exception>
#include <vector>

namespace {

struct Word {
    QString text;
    // The first word of its line in LibreOffice's text export.
    bool startsLine = false;
};

bool isUnspacedScript(QChar::Script script)
{
    switch (script) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Thai:
    case QChar::Script_Lao:
    case QChar::Script_Khmer:
    case QChar::Script_Myanmar:
        return true;
    default:
        return false;
    }
}

std::vector<Word> wordsOf(const QString &text)
{
    std::vector<Word> words;
    QString current;
    bool lineStart = true;
    bool currentStartsLine = false;
    const auto finish = [&] {
        if (!current.isEmpty())
            words.push_back({current, currentStartsLine});
        current.clear();
    };
    const QList<uint> codePoints = text.normalized(QString::NormalizationForm_C).toUcs4();
    for (const uint codePoint : codePoints) {
        const bool inWord = QChar::isLetterOrNumber(codePoint) || QChar::isMark(codePoint);
        if (!inWord) {
            finish();
            if (codePoint == u'\n')
                lineStart = true;
            else if (!QChar::isSpace(codePoint))
                lineStart = false;
            continue;
        }
        const bool alone = QChar::isLetter(codePoint) && isUnspacedScript(QChar::script(codePoint));
        if (alone)
            finish();
        if (current.isEmpty())
            currentStartsLine = lineStart;
        lineStart = false;
        current.append(QString::fromUcs4(reinterpret_cast<const char32_t *>(&codePoint), 1));
        if (alone)
            finish();
    }
    finish();
    return words;
}

QStringList plainWords(const QString &text)
{
    QStringList result;
    for (const Word &word : wordsOf(text))
        result.append(word.text);
    return result;
}

// What LibreOffice read from the .docx into its flat OpenDocument export: the text of the
// headers, footers, notes and comments, and the note citations of the body in order.
class StoryCollector final : public XMLEventHandler {
public:
    QString stories;
    QStringList citations;

    void didStartElement(QByteArrayView name, XMLEventParser &) override
    {
        if (isStory(name))
            ++m_storyDepth;
        else if (isSkipped(name))
            ++m_skippedDepth;
        else if (name == "text:note-citation")
            m_inCitation = true;
        else if (name == "text:s" || name == "text:tab" || name == "text:line-break")
            stories.append(u' ');
    }

    void didEndElement(QByteArrayView name, XMLEventParser &) override
    {
        if (isStory(name)) {
            --m_storyDepth;
            stories.append(u'\n');
        } else if (isSkipped(name)) {
            --m_skippedDepth;
        } else if (name == "text:note-citation") {
            m_inCitation = false;
            citations.append(m_citation);
            m_citation.clear();
        } else if (name == "text:p" || name == "text:h") {
            stories.append(u'\n');
        }
    }

    void foundCharacters(QByteArrayView characters, XMLEventParser &) override
    {
        if (m_inCitation)
            m_citation.append(QString::fromUtf8(characters));
        else if (m_storyDepth > 0 && m_skippedDepth == 0)
            stories.append(QString::fromUtf8(characters));
    }

private:
    static bool isStory(QByteArrayView name)
    {
        static const QSet<QByteArray> names{"style:header",      "style:header-left", "style:header-first",
                                            "style:footer",      "style:footer-left", "style:footer-first",
                                            "text:note-body",    "office:annotation"};
        return names.contains(name.toByteArray());
    }

    // Fields whose value LibreOffice computes on its own, a comment's author and date, and
    // the base64 data of pictures.
    static bool isSkipped(QByteArrayView name)
    {
        static const QSet<QByteArray> names{"text:page-number", "text:page-count", "dc:creator", "dc:date",
                                            "meta:creator-initials", "office:binary-data"};
        return names.contains(name.toByteArray());
    }

    int m_storyDepth = 0;
    int m_skippedDepth = 0;
    bool m_inCitation = false;
    QString m_citation;
};

QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return QString::fromUtf8(file.readAll());
}

bool isListLabel(const QString &word)
{
    static const QRegularExpression label(QStringLiteral("^([0-9]{1,3}|[ivxlcdm]{1,5}|[IVXLCDM]{1,5}|\\w)$"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    return label.match(word).hasMatch();
}

struct BodyResult {
    qsizetype words = 0;
    qsizetype matched = 0;
    qsizetype citations = 0;
    qsizetype labels = 0;
    QStringList missed;
    // Where in the extracted words the body's last match lies.
    qsizetype end = 0;
};

// Reference words are looked for in order, each a little way after the previous match;
// a word found further on must be followed there by the next two reference words too, so
// that a common word missing here does not pull the match ahead of the body.
BodyResult matchBody(const std::vector<Word> &reference, const QStringList &extracted, QStringList citations)
{
    constexpr qsizetype nearby = 8;
    constexpr qsizetype window = 400;
    BodyResult result;
    result.words = qsizetype(reference.size());
    qsizetype position = 0;
    const auto find = [&](qsizetype index, const QString &word) -> qsizetype {
        const qsizetype last = std::min(extracted.size(), position + window);
        for (qsizetype candidate = position; candidate < last; ++candidate) {
            if (extracted.at(candidate) != word)
                continue;
            if (candidate - position < nearby)
                return candidate;
            bool confirmed = true;
            for (qsizetype ahead = 1; ahead <= 2 && index + ahead < qsizetype(reference.size()); ++ahead) {
                if (candidate + ahead >= extracted.size()
                    || extracted.at(candidate + ahead) != reference[std::size_t(index + ahead)].text) {
                    confirmed = false;
                    break;
                }
            }
            if (confirmed)
                return candidate;
        }
        return -1;
    };

    // A word matched further on while the next reference word stands before that match
    // is out of order there (a list label "3" against the "3" of "Python 3").
    const auto findInOrder = [&](qsizetype index, const QString &word) -> qsizetype {
        const qsizetype found = find(index, word);
        if (found <= position || index + 1 >= qsizetype(reference.size()))
            return found;
        const QString &next = reference[std::size_t(index + 1)].text;
        for (qsizetype candidate = position; candidate < found; ++candidate) {
            if (extracted.at(candidate) == next)
                return -1;
        }
        return found;
    };

    for (qsizetype index = 0; index < qsizetype(reference.size()); ++index) {
        const Word &word = reference[std::size_t(index)];
        if (const qsizetype found = findInOrder(index, word.text); found >= 0) {
            position = found + 1;
            ++result.matched;
            continue;
        }
        // A citation that happened to match a word of the text stays pending, so the next
        // few are tried.
        bool cited = false;
        for (qsizetype pending = 0; pending < std::min<qsizetype>(citations.size(), 4) && !cited; ++pending) {
            const QString &citation = citations.at(pending);
            if (word.text == citation) {
                cited = true;
            } else if (word.text.endsWith(citation) && word.text.size() > citation.size()) {
                if (const qsizetype found = find(index, word.text.chopped(citation.size())); found >= 0) {
                    position = found + 1;
                    ++result.matched;
                    cited = true;
                }
            }
            if (cited) {
                citations.remove(0, pending + 1);
                ++result.citations;
            }
        }
        if (cited)
            continue;
        if (word.startsLine && isListLabel(word.text)) {
            ++result.labels;
            continue;
        }
        result.missed.append(word.text);
    }
    result.end = position;
    return result;
}

struct StoryResult {
    qsizetype words = 0;
    QStringList missing;
};

// Present anywhere after the body: a header shared by several sections is written once
// in the file but repeated by LibreOffice in each page style.
StoryResult matchStories(const QStringList &stories, const QStringList &extracted, qsizetype bodyEnd)
{
    const QSet<QString> after(extracted.begin() + std::min(bodyEnd, extracted.size()), extracted.end());
    StoryResult result;
    result.words = stories.size();
    for (const QString &word : stories) {
        if (!after.contains(word))
            result.missing.append(word);
    }
    return result;
}

QString sample(const QStringList &words)
{
    QStringList shown = words.mid(0, 12);
    if (words.size() > shown.size())
        shown.append(QStringLiteral("…"));
    return shown.join(u' ');
}

}

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QStringList files = application.arguments().mid(1);
    const bool verbose = files.removeAll(QStringLiteral("--verbose")) > 0;
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: marovi-docx-check [--verbose] FILE.docx...\n");
        return 2;
    }

    const DOCXDocumentExtractor extractor;
    BodyResult bodies;
    StoryResult stories;
    int failedFiles = 0;
    std::printf("%-34s %8s %8s %6s %6s %6s | %7s %7s %8s\n", "file", "body", "matched", "cites", "labels",
                "missed", "stories", "missing", "ms");
    for (const QString &file : files) {
        const QFileInfo info(file);
        const QString stem = info.path() + u'/' + info.completeBaseName();
        try {
            QElapsedTimer timer;
            timer.start();
            const ExtractedDocument document = extractor.extract(file, CancellationToken());
            const qint64 milliseconds = timer.elapsed();

            StoryCollector collector;
            XMLEventParser parser;
            if (!parser.parse(readText(stem + QStringLiteral(".fodt")).toUtf8(), collector))
                throw std::runtime_error("LibreOffice's flat export does not parse");
            const QStringList extracted = plainWords(document.text);
            const BodyResult body =
                matchBody(wordsOf(readText(stem + QStringLiteral(".txt"))), extracted, collector.citations);
            const StoryResult story = matchStories(plainWords(collector.stories), extracted, body.end);

            std::printf("%-34s %8lld %8lld %6lld %6lld %6lld | %7lld %7lld %8lld\n",
                        qPrintable(info.fileName().left(34)), qlonglong(body.words), qlonglong(body.matched),
                        qlonglong(body.citations), qlonglong(body.labels), qlonglong(body.missed.size()),
                        qlonglong(story.words), qlonglong(story.missing.size()), qlonglong(milliseconds));
            if (!body.missed.isEmpty())
                std::printf("    body words missing: %s\n",
                            qPrintable(verbose ? body.missed.join(u' ') : sample(body.missed)));
            if (!story.missing.isEmpty())
                std::printf("    story words missing: %s\n",
                            qPrintable(verbose ? story.missing.join(u' ') : sample(story.missing)));
            if (!body.missed.isEmpty() || !story.missing.isEmpty())
                ++failedFiles;
            bodies.words += body.words;
            bodies.matched += body.matched;
            bodies.citations += body.citations;
            bodies.labels += body.labels;
            bodies.missed += body.missed;
            stories.words += story.words;
            stories.missing += story.missing;
        } catch (const std::exception &error) {
            std::printf("%-34s failed: %s\n", qPrintable(info.fileName()), error.what());
            ++failedFiles;
        }
    }
    std::printf("%-34s %8lld %8lld %6lld %6lld %6lld | %7lld %7lld\n", "total", qlonglong(bodies.words),
                qlonglong(bodies.matched), qlonglong(bodies.citations), qlonglong(bodies.labels),
                qlonglong(bodies.missed.size()), qlonglong(stories.words), qlonglong(stories.missing.size()));
    std::printf("%lld files, %d with missing words\n", qlonglong(files.size()), failedFiles);
    return failedFiles == 0 ? 0 : 1;
}
