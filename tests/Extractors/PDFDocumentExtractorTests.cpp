/*
 * Tests PDFDocumentExtractor, which reads each page's text layer and sends pages that need it to a
 * recogniser. It joins the pages into one text with a page map, and saves recognised pages as
 * checkpoints under a root folder so a later run can resume. The fixture copies each PDF into a
 * fresh temporary folder, so checkpoints never cross between tests. Most tests swap in
 * recordingRecognizer, whose shared RecognizerCalls list shows which page indices were sent, and
 * in what order, across runs of extractors sharing one root. The constructor arguments seen here
 * are an OCR page limit, an accurate-mode flag, the checkpoint root, a deferral check, progress
 * and page callbacks, and the recogniser. The last test checks the static merge of a text layer
 * with recognised text.
 */
#include "Common/TemporaryFolder.h"
#include "Extractors/OCRPageCheckpoints.h"
#include "Extractors/PDFDocumentExtractor.h"
#include "Extractors/PDFPage.h"
#include "Model/ExtractionError.h"
#include "Model/IndexedPageText.h"
#include "Model/OCRProgress.h"
#include "Model/PosixError.h"
#include "Support/CancellationError.h"
#include "Support/CancellationSource.h"
#include "Support/OCRWorkDeferred.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <gtest/gtest.h>

#include <mutex>

namespace {

QString fixture(const QString &name)
{
    return QStringLiteral(MAROVI_FIXTURES_DIR "/pdf/") + name;
}

// Lower-cases the text and splits it on runs of non-word characters, Unicode-aware, so "9:30"
// gives "9" and "30" and punctuation never decides a match.
QStringList words(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[^\\w]+"), QRegularExpression::UseUnicodePropertiesOption);
    return text.toLower().split(separators, Qt::SkipEmptyParts);
}

// A recogniser standing in for Tesseract where the test is about which pages are sent to
// it, not about what it reads.
struct RecognizerCalls {
    // Guards pages so that appends from recogniser calls on different threads never interleave.
    std::mutex mutex;
    QList<int> pages;
};

// Every copy of the returned function shares calls through the shared_ptr, so the test can still
// read the record after the extractor has copied the function. An answer of nullopt stands for a
// page in which nothing was recognised.
PDFDocumentExtractor::PageRecognizer recordingRecognizer(std::shared_ptr<RecognizerCalls> calls,
                                                        std::optional<QString> answer = QStringLiteral("Recognised text"))
{
    return [calls, answer](const PDFPage &page) {
        const std::lock_guard lock(calls->mutex);
        calls->pages.append(page.index());
        return answer;
    };
}

class PDFDocumentExtractorTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    // Checkpoint root inside the per-test folder, so it goes away with that folder.
    const QString root = folder.filePath(QStringLiteral("OCRCheckpoints"));

    // A copy, so every test has a revision of its own and checkpoints never leak between tests.
    QString copied(const QString &name) const
    {
        const QString path = folder.filePath(name);
        // QFile::copy does not overwrite, so copying the same name twice in one test fails here.
        EXPECT_TRUE(QFile::copy(fixture(name), path));
        return path;
    }
};

TEST_F(PDFDocumentExtractorTest, TextPagesWithPageMapProgressAndPageRecords)
{
    const QString path = copied(QStringLiteral("text-pages.pdf"));
    QList<OCRProgress> progress;
    QList<IndexedPageText> pages;
    const PDFDocumentExtractor extractor(
        1, true, root, {}, [&](const OCRProgress &report) { progress.append(report); },
        [&](const IndexedPageText &page) { pages.append(page); });

    const ExtractedDocument document = extractor.extract(path, CancellationToken());

    // Qt set "firm" with the fi ligature, which the text layer keeps, as pdftotext does.
    EXPECT_TRUE(document.text.startsWith(QStringLiteral("Engagement letter. The \uFB01rm will represent the client")));
    EXPECT_TRUE(document.text.endsWith(QStringLiteral("service of the summons and complaint.")));
    EXPECT_FALSE(document.text.contains(u'\n'));
    EXPECT_EQ(document.parserVersion, QStringLiteral("pdfkit-ocr-v1"));
    EXPECT_EQ(document.diagnostics, QStringList());
    EXPECT_FALSE(document.needsDeepOCR);
    // The checkpoint location is still reported even though nothing was recognised and no folder
    // is created.
    EXPECT_EQ(document.ocrCheckpoint, OCRPageCheckpoints::make(path, root, true));
    ASSERT_TRUE(document.pageMap);
    EXPECT_EQ(document.pageMap->totalPages, 2);
    ASSERT_EQ(pages.size(), 2);
    // Slicing the final text by the page map gives exactly the records sent to the page callback,
    // one per page.
    EXPECT_EQ(document.pageMap->pages(document.text), pages);
    // Page 1 starts one past page 0's length because pages are joined by a single separator, which
    // the newline check shows is not a newline.
    EXPECT_EQ(document.pageMap->spans.at(1).location, pages.at(0).text.size() + 1);
    EXPECT_TRUE(pages.at(0).complete && pages.at(1).complete);
    EXPECT_EQ(progress.first(), (OCRProgress {QStringLiteral("text-pages.pdf"), 0, 2}));
    EXPECT_EQ(progress.last(), (OCRProgress {QStringLiteral("text-pages.pdf"), 2, 2}));
    EXPECT_FALSE(QFileInfo::exists(root + u'/' + OCRPageCheckpoints::sourceFolderName(path)))
        << "a PDF with text layers saves no pages";
}

TEST_F(PDFDocumentExtractorTest, ThinTextLayerIsRecognisedOnlyUnderAnImage)
{
    // Pages: 40 visible characters; 39 without an image; 39 with one.
    const QString path = copied(QStringLiteral("text-thresholds.pdf"));
    auto calls = std::make_shared<RecognizerCalls>();
    // With a limit of 5 the OCR limit cannot be what skips pages 0 and 1; only the text thresholds
    // can.
    const PDFDocumentExtractor extractor(5, true, root, {}, {}, {}, recordingRecognizer(calls));

    const ExtractedDocument document = extractor.extract(path, CancellationToken());

    EXPECT_EQ(calls->pages, QList<int> {2});
    EXPECT_EQ(document.diagnostics, QStringList {QStringLiteral("OCR: 1 page (accurate)")});
    const QList<IndexedPageText> pages = document.pageMap->pages(document.text);
    // The recognised text is added after the page's own layer rather than replacing it.
    EXPECT_EQ(pages.at(2).text, QStringLiteral("CASE 2024 CV 118 ORDER GRANTING MOTION NO 7 OF 12 Recognised text"));
}

TEST_F(PDFDocumentExtractorTest, OCRLimitLeavesPagesForDeepOCRAndResumesFromTheCheckpoint)
{
    const QString path = copied(QStringLiteral("image-pages.pdf"));
    auto calls = std::make_shared<RecognizerCalls>();
    const PDFDocumentExtractor extractor(1, true, root, {}, {}, {}, recordingRecognizer(calls));

    const ExtractedDocument first = extractor.extract(path, CancellationToken());
    EXPECT_EQ(calls->pages, QList<int> {0});
    EXPECT_EQ(first.text, QStringLiteral("Recognised text"));
    EXPECT_EQ(first.diagnostics, (QStringList {QStringLiteral("OCR: 1 page (accurate)"),
                                               QStringLiteral("OCR limited to 1 page: 4 image pages awaiting deep OCR")}));
    EXPECT_TRUE(first.needsDeepOCR);
    // Every page still gets a span. Each of the four unread pages sits at offset 15, the end of
    // the 15-character recognised text, with length 0 and marked incomplete.
    ASSERT_EQ(first.pageMap->spans.size(), 5);
    for (qsizetype page = 1; page < 5; ++page)
        EXPECT_EQ(first.pageMap->spans.at(page), (DocumentPageMap::Span {page, 15, 0, false}));

    // The saved page costs nothing against the limit, so the next run reads page 1.
    const ExtractedDocument second = extractor.extract(path, CancellationToken());
    // Only page 1 is sent this time. The diagnostics count both pages recognised so far, and one
    // fewer image page is left waiting.
    EXPECT_EQ(calls->pages, (QList<int> {0, 1}));
    EXPECT_EQ(second.diagnostics, (QStringList {QStringLiteral("OCR: 2 pages (accurate)"),
                                                QStringLiteral("OCR limited to 1 page: 3 image pages awaiting deep OCR")}));

    // unlimitedOCRPages lifts the limit. With pages 0 and 1 already checkpointed, only pages 2 to
    // 4 reach the recogniser.
    const PDFDocumentExtractor deep(PDFDocumentExtractor::unlimitedOCRPages, true, root, {}, {}, {},
                                    recordingRecognizer(calls));
    const ExtractedDocument finished = deep.extract(path, CancellationToken());
    EXPECT_EQ(calls->pages, (QList<int> {0, 1, 2, 3, 4}));
    EXPECT_FALSE(finished.needsDeepOCR);
    EXPECT_EQ(finished.diagnostics, QStringList {QStringLiteral("OCR: 5 pages (accurate)")});
    EXPECT_EQ(finished.pageMap->completedPages(), 5);
}

TEST_F(PDFDocumentExtractorTest, PageWithoutRecognisedTextIsSavedEmptyAndNotRecognisedAgain)
{
    const QString path = copied(QStringLiteral("image-pages.pdf"));
    auto calls = std::make_shared<RecognizerCalls>();
    // This run uses fast mode (false) with a recogniser that finds nothing. No "OCR:" line is
    // reported, yet page 0 is saved as empty text in a checkpoint folder ending in -fast-v1, kept
    // apart from the accurate-mode folder.
    const PDFDocumentExtractor fast(1, false, root, {}, {}, {}, recordingRecognizer(calls, std::nullopt));

    const ExtractedDocument first = fast.extract(path, CancellationToken());
    EXPECT_EQ(first.diagnostics, QStringList {QStringLiteral("OCR limited to 1 page: 4 image pages awaiting deep OCR")});
    EXPECT_EQ(OCRPageCheckpoints::text(*first.ocrCheckpoint, 0), QString());
    EXPECT_TRUE(first.ocrCheckpoint->directory.path().endsWith(QStringLiteral("-fast-v1")));

    // The empty checkpoint counts as done, so the second run sends page 1 rather than page 0
    // again, and page 0's span is complete.
    const ExtractedDocument second = fast.extract(path, CancellationToken());
    EXPECT_EQ(calls->pages, (QList<int> {0, 1}));
    EXPECT_TRUE(second.pageMap->spans.at(0).complete);
}

TEST_F(PDFDocumentExtractorTest, ScannedPageIsReadByTesseract)
{
    const QString path = copied(QStringLiteral("scanned-page.pdf"));
    // No recogniser is passed, so the extractor's own one reads the scan.
    const PDFDocumentExtractor extractor(1, true, root);

    const ExtractedDocument document = extractor.extract(path, CancellationToken());

    const QStringList expected = words(QStringLiteral(
        "NOTICE OF HEARING The motion to compel discovery will be heard on March 14 at 9:30 in Courtroom 4B. "
        "Counsel shall file any opposition seven days before the hearing."));
    const QStringList found = words(document.text);
    // Recognition may miss a word or two, so at least nine in ten expected words must appear:
    // right × 10 ≥ size × 9, so for 20 expected words, 18 must be found.
    const qsizetype right = std::count_if(expected.begin(), expected.end(),
                                          [&](const QString &word) { return found.contains(word); });
    EXPECT_GE(right * 10, expected.size() * 9) << document.text.toStdString();
    EXPECT_EQ(document.diagnostics, QStringList {QStringLiteral("OCR: 1 page (accurate)")});
    // With a single page, the document text equals that page's checkpointed text.
    EXPECT_EQ(OCRPageCheckpoints::text(*document.ocrCheckpoint, 0), document.text);
}

TEST_F(PDFDocumentExtractorTest, UnreadableFilesFailWithTheirSentence)
{
    const struct {
        const char *fixture;
        const char *sentence;
    } cases[] = {
        {"not-a-pdf.pdf", "Unable to open PDF"},
        {"truncated.pdf", "Unable to open PDF"},
        {"encrypted.pdf", "Password-protected PDF; unlock a copy before indexing"},
    };
    auto calls = std::make_shared<RecognizerCalls>();
    const PDFDocumentExtractor extractor(1, true, root, {}, {}, {}, recordingRecognizer(calls));
    // Each failure must leave no checkpoint folder and never reach the recogniser. A missing file
    // fails earlier, with PosixError rather than ExtractionError.
    for (const auto &testCase : cases) {
        const QString path = copied(QString::fromLatin1(testCase.fixture));
        try {
            extractor.extract(path, CancellationToken());
            ADD_FAILURE() << testCase.fixture << " was extracted";
        } catch (const ExtractionError &error) {
            EXPECT_EQ(error.message(), QString::fromLatin1(testCase.sentence)) << testCase.fixture;
        }
        EXPECT_FALSE(QFileInfo::exists(root + u'/' + OCRPageCheckpoints::sourceFolderName(path))) << testCase.fixture;
    }
    EXPECT_TRUE(calls->pages.isEmpty());
    EXPECT_THROW(extractor.extract(folder.filePath(QStringLiteral("missing.pdf")), CancellationToken()), PosixError);
}

TEST_F(PDFDocumentExtractorTest, DocumentWithoutPagesGivesAnEmptyResult)
{
    // A file with no pages and one with a bogus page count both give empty text, a page map of 0
    // pages and a single 0-of-0 progress report, and they still report a checkpoint location.
    for (const QString &name : {QStringLiteral("no-pages.pdf"), QStringLiteral("bogus-page-count.pdf")}) {
        const QString path = copied(name);
        QList<OCRProgress> progress;
        const PDFDocumentExtractor extractor(1, true, root, {}, [&](const OCRProgress &report) { progress.append(report); });

        const ExtractedDocument document = extractor.extract(path, CancellationToken());

        EXPECT_EQ(document.text, QString()) << name.toStdString();
        EXPECT_EQ(document.diagnostics, QStringList());
        EXPECT_FALSE(document.needsDeepOCR);
        EXPECT_EQ(document.pageMap, (DocumentPageMap {0, {}}));
        EXPECT_TRUE(document.ocrCheckpoint);
        EXPECT_EQ(progress, QList<OCRProgress> {(OCRProgress {name, 0, 0})});
    }
}

// Thousands of pages, each without text: every page gets a record, and only the first is
// recognised.
TEST_F(PDFDocumentExtractorTest, ManyEmptyPagesAreWalkedOneAtATime)
{
    constexpr int pageCount = 3000;
    const QString path = folder.filePath(QStringLiteral("many-pages.pdf"));
    {
        QPDF pdf;
        pdf.emptyPDF();
        for (int page = 0; page < pageCount; ++page)
            pdf.addPage(pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>")),
                        false);
        const QByteArray nativePath = QFile::encodeName(path);
        QPDFWriter writer(pdf, nativePath.constData());
        writer.write();
    }
    auto calls = std::make_shared<RecognizerCalls>();
    const PDFDocumentExtractor extractor(1, true, root, {}, {}, {}, recordingRecognizer(calls));

    const ExtractedDocument document = extractor.extract(path, CancellationToken());

    // With a limit of 1 only page 0 is recognised, yet each of the 3000 pages gets a span, and the
    // other 2999 are reported as awaiting deep OCR.
    EXPECT_EQ(calls->pages, QList<int> {0});
    EXPECT_EQ(document.pageMap->totalPages, pageCount);
    EXPECT_EQ(document.pageMap->spans.size(), pageCount);
    EXPECT_EQ(document.diagnostics.last(),
              QStringLiteral("OCR limited to 1 page: %1 image pages awaiting deep OCR").arg(pageCount - 1));
}

TEST_F(PDFDocumentExtractorTest, TextLimitStopsThePageLoop)
{
    const QString path = copied(QStringLiteral("image-pages.pdf"));
    // 400,000 repeats of "word " make 2,000,000 units, and the recogniser returns this same page
    // for every page it is sent.
    const QString longPage = QStringLiteral("word ").repeated(400'000);
    const PDFDocumentExtractor extractor(PDFDocumentExtractor::unlimitedOCRPages, true, root, {}, {}, {},
                                         [&](const PDFPage &) { return std::optional(longPage); });

    const ExtractedDocument document = extractor.extract(path, CancellationToken());

    // Two pages of 1,999,999 characters fit; the third is cut to what remains of the
    // budget (each page also costs one for its separator); then no more.
    EXPECT_EQ(document.diagnostics, (QStringList {QStringLiteral("OCR: 3 pages (accurate)"),
                                                  QStringLiteral("Truncated: extracted text limit reached")}));
    // The budget is 4,194,304. Two pages of 1,999,999 plus one separator each use 4,000,000, which
    // leaves 194,304 for page 2, so pages 3 and 4 are never added.
    ASSERT_EQ(document.pageMap->spans.size(), 3);
    EXPECT_FALSE(document.pageMap->spans.at(2).complete);
    EXPECT_EQ(document.text.size(), 4'194'304);
    EXPECT_EQ(document.pageMap->spans.at(2).length, 4'194'304 - 2 * 2'000'000);
}

// The limit counts characters, not UTF-16 units: pages of accented letters written as e
// + U+0301 take half again as many units as characters, so the first two pages overrun
// the limit in units yet fit whole in characters, and only the third is cut.
TEST_F(PDFDocumentExtractorTest, TextLimitCountsCharactersNotCodeUnits)
{
    const QString path = copied(QStringLiteral("image-pages.pdf"));
    // 1,399,999 characters in 2,099,999 units once normalised.
    const QString accentedPage = QStringLiteral("e\u0301 ").repeated(700'000);
    const PDFDocumentExtractor extractor(PDFDocumentExtractor::unlimitedOCRPages, true, root, {}, {}, {},
                                         [&](const PDFPage &) { return std::optional(accentedPage); });

    const ExtractedDocument document = extractor.extract(path, CancellationToken());

    EXPECT_EQ(document.diagnostics, (QStringList {QStringLiteral("OCR: 3 pages (accurate)"),
                                                  QStringLiteral("Truncated: extracted text limit reached")}));
    ASSERT_EQ(document.pageMap->spans.size(), 3);
    // Counted in units, the two pages with their separators would already take 4,200,000, past the
    // 4,194,304 budget, and page 1 rather than page 2 would have been cut.
    EXPECT_TRUE(document.pageMap->spans.at(0).complete);
    EXPECT_TRUE(document.pageMap->spans.at(1).complete);
    EXPECT_EQ(document.pageMap->spans.at(1).length, 2'099'999);
    EXPECT_FALSE(document.pageMap->spans.at(2).complete);
    // The third keeps the 1,394,304 characters the first two pages and their separators
    // left of the budget: 697,152 accented letters, each followed by a space, of which the
    // page map drops the last.
    EXPECT_EQ(document.pageMap->spans.at(2).length, 697'152 * 3 - 1);
}

TEST_F(PDFDocumentExtractorTest, DeferralCancellationAndCallbackFailuresPassThrough)
{
    const QString path = copied(QStringLiteral("image-pages.pdf"));
    QList<OCRProgress> progress;
    // A deferral check that returns true stops the run after the first progress report, 0 of 5, by
    // throwing OCRWorkDeferred.
    const PDFDocumentExtractor deferring(1, true, root, [] { return true; },
                                        [&](const OCRProgress &report) { progress.append(report); });
    EXPECT_THROW(deferring.extract(path, CancellationToken()), OCRWorkDeferred);
    EXPECT_EQ(progress, QList<OCRProgress> {(OCRProgress {QStringLiteral("image-pages.pdf"), 0, 5})});

    CancellationSource cancelled;
    cancelled.cancel();
    const PDFDocumentExtractor extractor(1, true, root);
    // A token cancelled before extraction starts makes extract throw CancellationError.
    EXPECT_THROW(extractor.extract(path, cancelled.token()), CancellationError);

    // Cancelled while a page is being recognised: that page is not saved.
    CancellationSource midway;
    const PDFDocumentExtractor cancelling(1, true, root, {}, {}, {}, [&](const PDFPage &) {
        midway.cancel();
        return std::optional(QStringLiteral("late"));
    });
    EXPECT_THROW(cancelling.extract(path, midway.token()), CancellationError);
    // make(path, root, true) names the accurate-mode checkpoint. Page 0 has no saved text there
    // because the cancellation came while it was being recognised.
    EXPECT_EQ(OCRPageCheckpoints::text(OCRPageCheckpoints::make(path, root, true), 0), std::nullopt);

    // An exception thrown by the page callback is not caught by the extractor; it leaves extract
    // as it was thrown.
    const PDFDocumentExtractor failingPages(1, true, root, {}, {}, [](const IndexedPageText &) {
        throw ExtractionError(QStringLiteral("The page could not be sent."));
    });
    EXPECT_THROW(failingPages.extract(copied(QStringLiteral("text-pages.pdf")), CancellationToken()), ExtractionError);
}

TEST(PDFSearchablePageText, MergesTextLayerAndRecognisedTextWithoutRepeatingWholePassages)
{
    // When one text holds the other as whole words, compared without regard to case, the
    // containing text is kept; otherwise both are joined by a newline. "cat" inside "concatenate"
    // and "snake_case" inside "snake_cases" are not whole words, since the underscore counts as a
    // word character. White space is collapsed and trimmed.
    const struct {
        const char *embedded;
        const char *recognized;
        const char *merged;
    } cases[] = {
        {"Invoice 42", "INVOICE 42 total", "INVOICE 42 total"},
        {"cat", "concatenate", "cat\nconcatenate"},
        {"Full page of text here", "text", "Full page of text here"},
        {"", "  recognised\tonly ", "recognised only"},
        {"(c) 2024", "Copyright (c) 2024 firm", "Copyright (c) 2024 firm"},
        {"snake_case", "snake_cases", "snake_case\nsnake_cases"},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(PDFDocumentExtractor::searchablePageText(QString::fromUtf8(testCase.embedded),
                                                           QString::fromUtf8(testCase.recognized)),
                  QString::fromUtf8(testCase.merged))
            << testCase.embedded << " + " << testCase.recognized;
    // NUL is white space to the index.
    EXPECT_EQ(PDFDocumentExtractor::searchablePageText(QStringLiteral(" layer") + QChar(u'\0') + QStringLiteral("only "),
                                                       QString()),
              QStringLiteral("layer only"));
}

}
