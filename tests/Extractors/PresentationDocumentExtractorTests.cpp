/*
 * Tests for the presentation extractor, run against a checked-in deck and against small archives
 * built in a temporary folder with ZipTestArchive. Built decks put every part but the
 * content-types entry in stored form, and slide() gives each part one text run. The tests check
 * reading order (slides before notes, numbers by value), parts that must never be parsed, and
 * archives that are skipped with a reason rather than failing. They also check ZIP, XML, POSIX and
 * cancellation errors, the file-size and text-cap limits, and the memory one oversized non-archive
 * costs.
 */
#include "Extractors/OOXMLTextCollector.h"
#include "Extractors/PresentationDocumentExtractor.h"
#include "Extractors/XMLParseError.h"
#include "Extractors/ZIPError.h"
#include "Model/ExtractionError.h"
#include "Model/PosixError.h"
#include "Support/CancellationError.h"
#include "Support/CancellationSource.h"

#include "Common/TemporaryFolder.h"
#include "PeakResidentMemory.h"
#include "ZipTestArchive.h"

#include <QFile>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The diagnostic expected once the collector's character cap stops the reading.
const QString truncatedNote = QStringLiteral("Truncated: extracted text limit reached");

QString fixture(const char *name)
{
    return QStringLiteral(MAROVI_FIXTURES_DIR "/pptx/") + QLatin1String(name);
}

// A new extractor per call, so no state carries from one case to the next.
ExtractedDocument extract(const QString &path, const CancellationToken &token = CancellationToken())
{
    return PresentationDocumentExtractor().extract(path, token);
}

// One paragraph holding one run. Notes parts in these tests reuse this slide shape, and their text
// is still expected in the output.
QByteArray slide(const QByteArray &text)
{
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
           R"(<p:sld xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
           R"(xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"><p:cSld><p:spTree><p:sp><p:txBody>)"
           "<a:p><a:r><a:t>"
        + text + "</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
}

// Parts stored, not deflated: repetitive test content would exceed the reader's
// compression-ratio limit.
QString presentation(const TemporaryFolder &folder, const std::vector<std::pair<QByteArray, QByteArray>> &parts)
{
    std::vector<ZipTestArchive::Entry> entries;
    // Always the first entry, and the only deflated one, so every built archive holds one
    // compressed entry.
    entries.push_back(ZipTestArchive::deflated("[Content_Types].xml", "<Types/>"));
    for (const auto &[name, content] : parts)
        entries.push_back(ZipTestArchive::stored(name, content));
    return folder.write("deck.pptx", ZipTestArchive::build(entries));
}

// The whole document expected for an archive that is declined: empty text, the parser version, and
// the reason as its only diagnostic. Whole documents are compared with ==.
ExtractedDocument skipped(const QString &note)
{
    ExtractedDocument document;
    document.parserVersion = QStringLiteral("pptx-zip-v3");
    document.diagnostics = {note};
    return document;
}

}

TEST(PresentationDocumentExtractorTest, ReadsADeckWrittenByLibreOfficeSlidesFirstThenNotes)
{
    const ExtractedDocument document = extract(fixture("deck.pptx"));
    EXPECT_EQ(document.text, QString::fromUtf8("Launch plan First point Café opening cell-one cell-two Questions → Zoë "
                                               "note-one note-two"));
    EXPECT_EQ(document.parserVersion, "pptx-zip-v3");
    EXPECT_TRUE(document.diagnostics.isEmpty());
    EXPECT_FALSE(document.needsDeepOCR);
    EXPECT_FALSE(document.ocrCheckpoint);
    EXPECT_FALSE(document.pageMap);
    EXPECT_EQ(PresentationDocumentExtractor().supportedExtensions(), QSet<QString>{"pptx"});
}

TEST(PresentationDocumentExtractorTest, OrdersSlidesAndNotesByNameWithNumbersByValue)
{
    std::vector<std::pair<QByteArray, QByteArray>> parts;
    for (int number : {3, 1, 2})
        parts.emplace_back("ppt/notesSlides/notesSlide" + QByteArray::number(number) + ".xml",
                           slide("n" + QByteArray::number(number)));
    // Listed out of order on purpose. The expected "s1 s2 … s12" is numeric order; sorting the
    // names as plain strings would put slide10 before slide2.
    for (int number : {12, 10, 2, 11, 1, 9, 3, 4, 5, 6, 7, 8})
        parts.emplace_back("ppt/slides/slide" + QByteArray::number(number) + ".xml",
                           slide("s" + QByteArray::number(number)));
    // Never read: relationship parts, layouts, masters, the notes master.
    parts.emplace_back("ppt/slides/_rels/slide1.xml.rels", "<broken");
    // "<broken" is not well-formed XML, so reading any of these parts would throw, and getting the
    // expected text shows they were skipped.
    parts.emplace_back("ppt/slideLayouts/slideLayout1.xml", "<broken");
    parts.emplace_back("ppt/slideMasters/slideMaster1.xml", "<broken");
    parts.emplace_back("ppt/notesMasters/notesMaster1.xml", "<broken");
    const TemporaryFolder folder;
    EXPECT_EQ(extract(presentation(folder, parts)).text, "s1 s2 s3 s4 s5 s6 s7 s8 s9 s10 s11 s12 n1 n2 n3");
}

TEST(PresentationDocumentExtractorTest, AnArchiveWithoutSlidesIsSkippedWithTheReason)
{
    const TemporaryFolder folder;
    // A presentation part and a layout exist, but nothing under ppt/slides/, so the result is a
    // skip and not an error.
    EXPECT_EQ(extract(presentation(folder, {{"ppt/presentation.xml", "<p:presentation/>"},
                                            {"ppt/slideLayouts/slideLayout1.xml", slide("layout")}})),
              skipped("no slide entries found"));
}

TEST(PresentationDocumentExtractorTest, WhatIsNoArchiveTheReaderAcceptsFailsWithTheReadersReason)
{
    const TemporaryFolder folder;
    // A slide that declares far more than the reader allows makes the whole archive refused.
    ZipTestArchive::Entry bomb = ZipTestArchive::deflated("ppt/slides/slide1.xml", slide("x"));
    // A declared ratio of 101 to one, which the reader refuses as the third case below shows.
    bomb.uncompressedSize = bomb.compressedSize * 101;
    const struct {
        QString path;
        const char *reason;
    } cases[] = {
        {folder.write("text.pptx", "just some text with a .pptx name"), "Not a valid ZIP archive"},
        {folder.write("empty.pptx", {}), "Not a valid ZIP archive"},
        {folder.write("bomb.pptx", ZipTestArchive::build({bomb})), "ZIP entry declares an unreasonable uncompressed size"},
    };
    // Each case must throw ZIPError. ADD_FAILURE records a case that returns and lets the loop go
    // on to the rest.
    for (const auto &[path, reason] : cases) {
        try {
            extract(path);
            ADD_FAILURE() << "extracted " << path.toStdString();
        } catch (const ZIPError &error) {
            EXPECT_EQ(error.message(), QString::fromLatin1(reason)) << path.toStdString();
        }
    }
}

TEST(PresentationDocumentExtractorTest, SkipsAFileOverTheSizeLimitWithoutReadingIt)
{
    const TemporaryFolder folder;
    const QString path = folder.filePath("huge.pptx");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(PresentationDocumentExtractor::maximumFileSize + 1));
    }
    // Only one byte over the limit is enough to skip, while a missing file is no skip and throws
    // the platform's error.
    EXPECT_EQ(extract(path), skipped("skipped: file exceeds 500 MB limit"));
    EXPECT_THROW(extract(folder.filePath("missing.pptx")), PosixError);
}

TEST(PresentationDocumentExtractorTest, ALargeFileThatIsNoArchiveFailsWithoutBeingHeld)
{
    // The largest file read, sparse and without an end record: the reader looks at its
    // tail only, so it costs far less memory than its size.
    const TemporaryFolder folder;
    const QString path = folder.filePath("large.pptx");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(PresentationDocumentExtractor::maximumFileSize));
    }
    // The peak is a high-water mark, so the difference counts only what this call pushed above any
    // earlier peak, here under 64 MB for a 500 MB file.
    const qint64 peakBefore = peakResidentBytes();
    EXPECT_THROW(extract(path), ZIPError);
    EXPECT_LT(peakResidentBytes() - peakBefore, 64 * 1024 * 1024);
}

TEST(PresentationDocumentExtractorTest, AMalformedSlideFailsTheExtraction)
{
    const TemporaryFolder folder;
    EXPECT_THROW(extract(presentation(folder, {{"ppt/slides/slide1.xml", slide("fine")},
                                               {"ppt/notesSlides/notesSlide1.xml", "<p:notes><a:t>open</p:notes>"}})),
                 XMLParseError);

    // Nine entity levels, each naming the one below ten times, so &lol9; would expand to 10^9
    // copies of "lol". Throwing XMLParseError shows the expansion is refused.
    QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE p:sld [<!ENTITY lol \"lol\">";
    for (int level = 1; level <= 9; ++level) {
        laughs += "<!ENTITY lol" + QByteArray::number(level) + " \"";
        for (int copy = 0; copy < 10; ++copy)
            laughs += "&lol" + (level == 1 ? QByteArray() : QByteArray::number(level - 1)) + ";";
        laughs += "\">";
    }
    laughs += "]><p:sld><a:t>&lol9;</a:t></p:sld>";
    EXPECT_THROW(extract(presentation(folder, {{"ppt/slides/slide1.xml", laughs}})), XMLParseError);
}

TEST(PresentationDocumentExtractorTest, SlidesThatFillTheCapLeaveNoRoomForNotes)
{
    const TemporaryFolder folder;
    const qint64 half = OOXMLTextCollector::textCharacterLimit / 2;
    // Each slide's paragraph adds its line feed: together exactly the cap.
    const QString path = presentation(folder, {
        {"ppt/slides/slide1.xml", slide(QByteArray(half - 1, 'a'))},
        {"ppt/slides/slide2.xml", slide(QByteArray(half - 1, 'b'))},
        {"ppt/notesSlides/notesSlide1.xml", slide("unread")},
    });
    const ExtractedDocument document = extract(path);
    EXPECT_EQ(document.diagnostics, QStringList{truncatedNote});
    EXPECT_EQ(document.text, QString(half - 1, u'a') + u' ' + QString(half - 1, u'b'));
}

TEST(PresentationDocumentExtractorTest, HonoursCancellationBetweenParts)
{
    const CancellationSource source;
    // Cancelled before the call, so even a valid deck throws instead of returning text.
    source.cancel();
    EXPECT_THROW(extract(fixture("deck.pptx"), source.token()), CancellationError);
}
