#include "Extractors/DOCXDocumentExtractor.h"
#include "Support/CancellationToken.h"

#include "Extractors/ZipTestArchive.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <stdexcept>

namespace {

constexpr qsizetype fiveMegabytes = 5 * 1024 * 1024;

enum class Content { latinText, latinTextBesidePicture, cyrillicText };

// Words drawn from a vocabulary of a few thousand, so the XML compresses about as well
// as a real document's (roughly 8:1), far from the reader's ratio limit. Cyrillic text
// takes the collector's path for characters beyond Latin.
QByteArray paragraphs(qsizetype xmlBytes, Content content)
{
    static const char *const latin[] = {"con", "tract", "ing", "re", "port", "al", "de", "fer", "ment", "pro",
                                        "vi", "sion", "ter", "min", "ate", "sum", "ma", "ry", "an", "nu"};
    static const char *const cyrillic[] = {"про", "ект", "до", "ку", "мент", "ра", "бо", "та", "ни", "ем",
                                           "сло", "во", "ре", "ше", "ние", "от", "чёт", "за", "ви", "ли"};
    const char *const *syllables = content == Content::cyrillicText ? cyrillic : latin;
    QByteArray xml;
    xml.reserve(xmlBytes + 4096);
    quint32 state = 2024;
    const auto next = [&state](quint32 range) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % range;
    };
    while (xml.size() < xmlBytes) {
        xml += "<w:p><w:pPr><w:pStyle w:val=\"Body\"/></w:pPr><w:r><w:rPr><w:lang w:val=\"en-GB\"/></w:rPr><w:t "
               "xml:space=\"preserve\">";
        for (quint32 word = 0, words = 20 + next(60); word < words; ++word) {
            for (quint32 piece = 0, pieces = 1 + next(3); piece < pieces; ++piece)
                xml += syllables[next(std::size(latin))];
            xml += next(12) == 0 ? ", " : " ";
        }
        xml += "</w:t></w:r></w:p>";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document "
           "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
        + xml + "</w:body></w:document>";
}

QByteArray noise(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = 7;
    for (char &byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = char(state >> 24);
    }
    return bytes;
}

// A .docx of about five megabytes: either all text (its body far beyond the text cap), or
// a short text beside a picture that makes up the rest, as most large Word files are.
QString writeDocument(const QTemporaryDir &folder, Content content)
{
    const bool withPicture = content == Content::latinTextBesidePicture;
    const QByteArray header = "<w:hdr xmlns:w=\"urn:w\"><w:p><w:r><w:t>Header</w:t></w:r></w:p></w:hdr>";
    std::vector<ZipTestArchive::Entry> entries{ZipTestArchive::deflated("word/header1.xml", header),
                                               ZipTestArchive::deflated("word/footer1.xml", header)};
    if (withPicture) {
        entries.push_back(ZipTestArchive::deflated("word/document.xml", paragraphs(2 * 1024 * 1024, content)));
        const qsizetype rest = fiveMegabytes - entries.back().data.size();
        entries.push_back(ZipTestArchive::stored("word/media/image1.png", noise(rest)));
    } else {
        // Eight to one, then trimmed to five megabytes of archive.
        const ZipTestArchive::Entry body =
            ZipTestArchive::deflated("word/document.xml", paragraphs(8 * fiveMegabytes, content));
        const double scale = double(fiveMegabytes) / double(body.data.size());
        entries.push_back(ZipTestArchive::deflated("word/document.xml",
                                                   paragraphs(qsizetype(8 * fiveMegabytes * scale), content)));
    }
    const QString path = folder.filePath(QStringLiteral("document.docx"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(ZipTestArchive::build(entries)) < 0)
        throw std::runtime_error("cannot write the benchmark document");
    return path;
}

void BM_DOCXExtraction(benchmark::State &state)
{
    const QTemporaryDir folder;
    const QString path = writeDocument(folder, Content(state.range(0)));
    const DOCXDocumentExtractor extractor;
    qsizetype characters = 0;
    for (auto _ : state) {
        const ExtractedDocument document = extractor.extract(path, CancellationToken());
        characters = document.text.size();
        benchmark::DoNotOptimize(document);
    }
    state.counters["archiveMB"] = double(QFile(path).size()) / (1024 * 1024);
    state.counters["textChars"] = double(characters);
}

}

// 0: five megabytes of text; 1: two megabytes of XML beside a picture; 2: five megabytes
// of Cyrillic text.
BENCHMARK(BM_DOCXExtraction)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
