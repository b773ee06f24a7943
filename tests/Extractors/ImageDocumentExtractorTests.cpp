/*
 * Exercises ImageDocumentExtractor, which reads PNG, JPEG, TIFF and HEIC files. It either defers
 * them for background OCR or recognises each frame, saving each frame's text as a checkpoint under
 * root and passing it to a page callback. The fixture gives each test its own temporary folder and
 * checkpoint root. Helpers copy fixtures, write multi-page TIFFs and forge PNG headers that
 * declare any size. A recording recogniser notes each frame and returns a constant answer. Tests
 * cover format detection by content, size and pixel limits, frame preparation, checkpoint reuse,
 * the text cap, and how deferral, cancellation and callback failures propagate.
 */
#include "Common/TemporaryFolder.h"
#include "Extractors/ImageDocumentExtractor.h"
#include "Extractors/OCRPageCheckpoints.h"
#include "Model/ExtractionError.h"
#include "Model/IndexedPageText.h"
#include "Model/OCRProgress.h"
#include "Model/PosixError.h"
#include "Model/TextUtilities.h"
#include "Support/CancellationError.h"
#include "Support/CancellationSource.h"
#include "Support/OCRWorkDeferred.h"
#include "TiffTestImage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QtEndian>

#include <gtest/gtest.h>

#include <zlib.h>

#include <sys/stat.h>

namespace {

// The words the notice fixtures should contain; they are compared word by word rather than as a
// string, because recognition output varies.
const QString noticeText = QStringLiteral(
    "ORDER TO SHOW CAUSE. The defendant shall appear on April 22 at 10:00 in Room 12 and explain why the "
    "injunction should not issue.");

QString fixture(const QString &name)
{
    return QStringLiteral(MAROVI_FIXTURES_DIR "/images/") + name;
}

QStringList words(const QString &text)
{
    // Lower-cases the text and splits it on runs of non-word characters, with Unicode awareness;
    // the static pattern is compiled only once.
    static const QRegularExpression separators(QStringLiteral("[^\\w]+"), QRegularExpression::UseUnicodePropertiesOption);
    return text.toLower().split(separators, Qt::SkipEmptyParts);
}

// The share of the expected words found, in tenths of a percent.
qsizetype permilleFound(const QString &expected, const QString &text)
{
    // Repeated expected words count each time. For example, 18 of 20 wanted words found gives 18 ×
    // 1000 / 20 = 900, the threshold used below. Integer division rounds down.
    const QStringList wanted = words(expected);
    const QStringList found = words(text);
    const qsizetype right
        = std::count_if(wanted.begin(), wanted.end(), [&](const QString &word) { return found.contains(word); });
    return right * 1000 / wanted.size();
}

void appendBigEndian(QByteArray &bytes, quint32 value)
{
    // PNG stores chunk lengths and CRCs big-endian.
    const quint32 big = qToBigEndian(value);
    bytes.append(reinterpret_cast<const char *>(&big), sizeof big);
}

QByteArray pngChunk(const char *type, const QByteArray &data)
{
    // A chunk holds the length of its data only, then the type and the data, then a CRC-32
    // computed over type and data but not over the length.
    QByteArray chunk;
    appendBigEndian(chunk, quint32(data.size()));
    const QByteArray typed = QByteArray(type, 4) + data;
    chunk.append(typed);
    appendBigEndian(chunk, quint32(crc32(0, reinterpret_cast<const Bytef *>(typed.constData()), uInt(typed.size()))));
    return chunk;
}

// A PNG whose header declares any size, followed by a few bytes of pixel data: enough for
// a reader of the header, far too little for a decoder.
QByteArray pngDeclaring(quint32 width, quint32 height)
{
    QByteArray header;
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    header.append("\x08\x00\x00\x00\x00", 5); // 8-bit grey, deflate, no filter, no interlace
    // Signature, then the IHDR chunk with the forged size, a short IDAT chunk and an empty IEND
    // chunk, so the structure reads as a complete PNG.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header)
        + pngChunk("IDAT", QByteArray("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9)) + pngChunk("IEND", {});
}

QImage page(QSize size, QColor colour = Qt::white)
{
    QImage image(size, QImage::Format_Grayscale8);
    image.fill(colour);
    // Multiplied by 0.0254, as at the dotsPerMeterX check below, 11811 dots per metre gives about
    // 300 per inch, the value the scaled strip halves.
    image.setDotsPerMeterX(11811);
    image.setDotsPerMeterY(11811);
    return image;
}

// A recogniser standing in for Tesseract where the test is about which frames reach it and
// in what shape, not about what it reads.
struct RecognizerCalls {
    // Sizes are kept apart from the frames so that a test can compare them with a QList<QSize>
    // directly; the frames keep their pixels for inspection.
    QList<QSize> frameSizes;
    QList<QImage> frames;
};

ImageDocumentExtractor::FrameRecognizer recordingRecognizer(std::shared_ptr<RecognizerCalls> calls,
                                                           QString answer = QStringLiteral("Recognised\ntext"))
{
    // The shared_ptr lets the test read the calls after the extractor's copy of this function has
    // run. The default answer contains a newline, so the per-frame record can be told apart from
    // the collapsed document text.
    return [calls, answer](const QImage &frame) {
        calls->frameSizes.append(frame.size());
        calls->frames.append(frame);
        return answer;
    };
}

// Returns "(no error)" on success; exceptions other than ExtractionError, such as PosixError,
// escape to the caller.
std::string sentenceOf(const std::function<void()> &work)
{
    try {
        work();
    } catch (const ExtractionError &error) {
        return error.message().toStdString();
    }
    return "(no error)";
}

class ImageDocumentExtractorTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    // Declared after folder, so it is initialised after it; the checkpoint root lies inside the
    // test's own temporary folder.
    const QString root = folder.filePath(QStringLiteral("OCRCheckpoints"));

    // A copy, so every test has a revision of its own and checkpoints never leak between tests.
    QString copied(const QString &name, const QString &as = {}) const
    {
        const QString path = folder.filePath(as.isEmpty() ? name : as);
        EXPECT_TRUE(QFile::copy(fixture(name), path));
        return path;
    }

    QString tiff(const QString &name, const QList<TiffTestImage::Page> &pages) const
    {
        // Each page gives an image, a size to declare (an empty QSize leaves the image's own) and
        // an orientation tag value, as the tests below use them.
        return folder.write(name, TiffTestImage::write(pages));
    }
};

TEST_F(ImageDocumentExtractorTest, PrintedTextIsRecognisedInEveryFormat)
{
    for (const QString &name : {QStringLiteral("notice.png"), QStringLiteral("notice.jpg"), QStringLiteral("notice.heic")}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = copied(name);
        QList<IndexedPageText> frames;
        // No recogniser is passed, so the extractor's own runs; the fifth argument collects each
        // frame's record.
        const ImageDocumentExtractor extractor(true, root, {}, {}, [&](const IndexedPageText &frame) { frames.append(frame); });

        const ExtractedDocument document = extractor.extract(path, CancellationToken());

        // At least 90% of the expected words must be found.
        EXPECT_GE(permilleFound(noticeText, document.text), 900) << document.text.toStdString();
        EXPECT_EQ(document.parserVersion, QStringLiteral("image-ocr-v1"));
        EXPECT_EQ(document.diagnostics, QStringList {QStringLiteral("Image OCR (accurate)")});
        EXPECT_FALSE(document.needsDeepOCR);
        // make with the same path, root and flag gives a value equal to the checkpoint the
        // document reports.
        EXPECT_EQ(document.ocrCheckpoint, OCRPageCheckpoints::make(path, root, true));
        ASSERT_EQ(frames.size(), 1);
        // The record keeps the recogniser's lines; the stored text is one line.
        EXPECT_TRUE(frames.at(0).text.contains(u'\n'));
        EXPECT_FALSE(document.text.contains(u'\n'));
        // The saved checkpoint text for frame 0 equals, newlines included, what the page callback
        // received.
        EXPECT_EQ(OCRPageCheckpoints::text(*document.ocrCheckpoint, 0), frames.at(0).text);
        ASSERT_TRUE(document.pageMap);
        EXPECT_EQ(document.pageMap->totalPages, 1);
        // One complete span covers the whole text of the single frame.
        EXPECT_EQ(document.pageMap->spans, (QList<DocumentPageMap::Span> {{0, 0, document.text.size(), true}}));
    }
}

TEST_F(ImageDocumentExtractorTest, EveryFrameOfAMultiPageTIFFIsOnePageInOrder)
{
    const QString path = copied(QStringLiteral("three-pages.tif"));
    QList<OCRProgress> progress;
    QList<IndexedPageText> frames;
    const ImageDocumentExtractor extractor(
        true, root, {}, [&](const OCRProgress &report) { progress.append(report); },
        [&](const IndexedPageText &frame) { frames.append(frame); });

    const ExtractedDocument document = extractor.extract(path, CancellationToken());

    EXPECT_EQ(document.diagnostics, QStringList {QStringLiteral("Image OCR (accurate)")});
    ASSERT_EQ(frames.size(), 3);
    // Each page of the fixture holds one word found on no other page, which shows the order.
    const char *const keywords[] = {"harbour", "monthly", "springfield"};
    for (int index = 0; index < 3; ++index) {
        EXPECT_EQ(frames.at(index).page, index);
        EXPECT_EQ(frames.at(index).totalPages, 3);
        EXPECT_TRUE(words(frames.at(index).text).contains(QLatin1String(keywords[index]))) << frames.at(index).text.toStdString();
    }
    ASSERT_EQ(document.pageMap->spans.size(), 3);
    EXPECT_EQ(document.pageMap->completedPages(), 3);
    // The page text stored in the document is the frame's record with its whitespace collapsed.
    EXPECT_EQ(document.pageMap->pages(document.text).at(2).text, TextUtilities::collapsedWhitespace(frames.at(2).text));
    // Progress names the file without its folder, starts at 0 of 3 and ends at 3 of 3.
    EXPECT_EQ(progress.first(), (OCRProgress {QStringLiteral("three-pages.tif"), 0, 3}));
    EXPECT_EQ(progress.last(), (OCRProgress {QStringLiteral("three-pages.tif"), 3, 3}));
}

TEST_F(ImageDocumentExtractorTest, DeferringModeOnlyChecksTheImage)
{
    const QString path = copied(QStringLiteral("notice.png"));
    auto calls = std::make_shared<RecognizerCalls>();
    // With OCR off, the image is checked, but the recogniser is never called and no checkpoint
    // folder is created.
    const ImageDocumentExtractor extractor(false, root, {}, {}, {}, recordingRecognizer(calls));

    const ExtractedDocument document = extractor.extract(path, CancellationToken());

    EXPECT_EQ(document, (ExtractedDocument {
                            .text = QString(),
                            .parserVersion = QStringLiteral("image-ocr-v1"),
                            .diagnostics = {QStringLiteral("Image text awaiting background OCR")},
                            .needsDeepOCR = true,
                            .ocrCheckpoint = std::nullopt,
                            .pageMap = std::nullopt,
                        }));
    EXPECT_TRUE(calls->frames.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_EQ(extractor.supportedExtensions(),
              (QSet<QString> {"jpg", "jpeg", "png", "tif", "tiff", "heic"}));
}

// Declared sizes are judged from the header alone: none of these files holds the pixels it
// declares, so a decoder that trusted the header would allocate gigabytes.
TEST_F(ImageDocumentExtractorTest, PixelLimitsAreInclusiveAndTestedBeforeDecoding)
{
    // The cases allow each side up to 40,000 pixels and an area up to 100,000,000 pixels. 40,000 ×
    // 2,500 = 100,000,000 is accepted and 10,001 × 10,000 = 100,010,000 is refused. 40,001 × 1 is
    // refused despite its tiny area, and a zero side is refused.
    const struct {
        quint32 width;
        quint32 height;
        bool accepted;
    } cases[] = {
        {1, 1, true},
        {40'000, 2'500, true},
        {2'500, 40'000, true},
        {10'000, 10'000, true},
        {40'001, 1, false},
        {1, 40'001, false},
        {10'001, 10'000, false},
        {40'000, 40'000, false},
        {0, 10, false},
    };
    const ImageDocumentExtractor deferring(false, root);
    auto calls = std::make_shared<RecognizerCalls>();
    const ImageDocumentExtractor recognising(true, root, {}, {}, {}, recordingRecognizer(calls));
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testing::Message() << testCase.width << " x " << testCase.height);
        const QString path = folder.write(QStringLiteral("declared-%1x%2.png").arg(testCase.width).arg(testCase.height),
                                          pngDeclaring(testCase.width, testCase.height));
        const std::string expected
            = testCase.accepted ? "(no error)" : "Image is invalid or exceeds the 100 megapixel OCR limit";
        // Deferring mode judges only the header. The recogniser runs only for refused cases, since
        // the accepted files hold far too little pixel data to decode.
        EXPECT_EQ(sentenceOf([&] { deferring.extract(path, CancellationToken()); }), expected);
        if (!testCase.accepted) {
            EXPECT_EQ(sentenceOf([&] { recognising.extract(path, CancellationToken()); }), expected);
        }
    }
    // No refused file reached the recogniser.
    EXPECT_TRUE(calls->frames.isEmpty());

    // A first page within the limits does not vouch for the next one.
    const QString path = tiff(QStringLiteral("lying-second-page.tif"),
                              {{page({40, 20}), QSize(), 1}, {page({40, 20}), QSize(50'000, 50'000), 1}});
    EXPECT_EQ(sentenceOf([&] { recognising.extract(path, CancellationToken()); }),
              "Image is invalid or exceeds the 100 megapixel OCR limit");
    // The first frame is recognised and saved before the second page's size is checked and
    // refused.
    EXPECT_EQ(calls->frameSizes, QList<QSize> {QSize(40, 20)});
    EXPECT_EQ(OCRPageCheckpoints::text(OCRPageCheckpoints::make(path, root, true), 0), QStringLiteral("Recognised\ntext"))
        << "the frame read before the failure stays saved";
}

TEST_F(ImageDocumentExtractorTest, FileSizeLimitIsInclusiveInBothModes)
{
    const QString path = copied(QStringLiteral("notice.png"));
    QFile file(path);
    // Bytes after the end of a PNG are ignored by its readers; the file stays sparse.
    ASSERT_TRUE(file.resize(ImageDocumentExtractor::maximumFileSize));
    EXPECT_EQ(sentenceOf([&] { ImageDocumentExtractor(false, root).extract(path, CancellationToken()); }), "(no error)");

    ASSERT_TRUE(file.resize(ImageDocumentExtractor::maximumFileSize + 1));
    // One byte more is refused in both modes, with the same sentence.
    for (const bool performOCR : {false, true})
        EXPECT_EQ(sentenceOf([&] { ImageDocumentExtractor(performOCR, root).extract(path, CancellationToken()); }),
                  "Image exceeds the 100 MB OCR limit");
}

TEST_F(ImageDocumentExtractorTest, BadFilesFailWithTheirSentenceWithoutSavingAnything)
{
    // Each fixture is read once; a failed open gives an empty array, which the ASSERT below
    // catches for the PNG.
    const QByteArray png = [] {
        QFile file(fixture(QStringLiteral("notice.png")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    const QByteArray jpeg = [] {
        QFile file(fixture(QStringLiteral("notice.jpg")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    ASSERT_FALSE(png.isEmpty());
    // A directory and a FIFO carrying a .png name must both be refused with the invalid-image
    // sentence.
    QDir(folder.path()).mkdir(QStringLiteral("folder.png"));
    const QString fifo = folder.filePath(QStringLiteral("pipe.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // An empty file has its own sentence. Twenty bytes end inside the IHDR chunk, so the header is
    // refused before decoding. Half a PNG passes the header check but fails to decode its frame.
    // Half a HEIC, and a GIF under a .png name, are refused at the header stage.
    const struct {
        QString path;
        const char *sentence;
    } cases[] = {
        {folder.write(QStringLiteral("empty.png"), {}), "Image file is empty"},
        {folder.write(QStringLiteral("text.png"), "Not an image at all, only words.\n"),
         "Image is invalid or exceeds the 100 megapixel OCR limit"},
        {folder.write(QStringLiteral("header-only.png"), png.left(20)),
         "Image is invalid or exceeds the 100 megapixel OCR limit"},
        {folder.write(QStringLiteral("truncated.png"), png.left(png.size() / 2)), "Could not decode image frame"},
        {folder.write(QStringLiteral("truncated.heic"), [] {
             QFile file(fixture(QStringLiteral("notice.heic")));
             return file.open(QIODevice::ReadOnly) ? file.read(file.size() / 2) : QByteArray();
         }()),
         "Image is invalid or exceeds the 100 megapixel OCR limit"},
        {folder.write(QStringLiteral("gif.png"), QByteArray("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14)),
         "Image is invalid or exceeds the 100 megapixel OCR limit"},
        {folder.filePath(QStringLiteral("folder.png")), "Image is invalid or exceeds the 100 megapixel OCR limit"},
        {fifo, "Image is invalid or exceeds the 100 megapixel OCR limit"},
    };
    auto calls = std::make_shared<RecognizerCalls>();
    const ImageDocumentExtractor extractor(true, root, {}, {}, {}, recordingRecognizer(calls));
    for (const auto &testCase : cases)
        EXPECT_EQ(sentenceOf([&] { extractor.extract(testCase.path, CancellationToken()); }), testCase.sentence)
            << testCase.path.toStdString();
    EXPECT_TRUE(calls->frames.isEmpty());
    // The truncated PNG failed after its header passed, yet no checkpoint folder was made for it.
    EXPECT_FALSE(QFileInfo::exists(root + u'/' + OCRPageCheckpoints::sourceFolderName(folder.filePath(QStringLiteral("truncated.png")))));
    // A missing file throws PosixError rather than ExtractionError, so sentenceOf could not catch
    // it.
    EXPECT_THROW(extractor.extract(folder.filePath(QStringLiteral("missing.png")), CancellationToken()), PosixError);

    // libjpeg fills the missing lines of a cut-off JPEG with grey, as photo viewers show
    // it, so what arrived is still read.
    const QString cutJPEG = folder.write(QStringLiteral("truncated.jpg"), jpeg.left(jpeg.size() / 2));
    EXPECT_EQ(sentenceOf([&] { extractor.extract(cutJPEG, CancellationToken()); }), "(no error)");
    // This is the first frame recorded. The cut JPEG still arrives at its full 1350 × 600 size.
    EXPECT_EQ(calls->frameSizes, QList<QSize> {QSize(1350, 600)});
}

TEST_F(ImageDocumentExtractorTest, ContentDecidesTheFormatWhateverTheExtension)
{
    auto calls = std::make_shared<RecognizerCalls>();
    const ImageDocumentExtractor extractor(true, root, {}, {}, {}, recordingRecognizer(calls));
    // Each fixture is copied under an extension that belongs to another format; all must be read
    // without error.
    for (const auto &[name, as] : {std::pair {"notice.png", "notice.jpg"}, std::pair {"notice.jpg", "notice.tif"},
                                   std::pair {"notice.heic", "notice.png"}, std::pair {"three-pages.tif", "pages.heic"}})
        EXPECT_EQ(sentenceOf([&] { extractor.extract(copied(QString::fromLatin1(name), QString::fromLatin1(as)), CancellationToken()); }),
                  "(no error)")
            << name << " named " << as;
    // The three notices arrive at 1350 × 600, then the three pages of the TIFF named .heic at 1350
    // × 450, in order.
    EXPECT_EQ(calls->frameSizes, (QList<QSize> {{1350, 600}, {1350, 600}, {1350, 600}, {1350, 450}, {1350, 450},
                                                {1350, 450}}));
}

TEST_F(ImageDocumentExtractorTest, FramesReachTheRecogniserUprightScaledAndOnWhite)
{
    auto calls = std::make_shared<RecognizerCalls>();
    const ImageDocumentExtractor extractor(true, root, {}, {}, {}, recordingRecognizer(calls));

    // Stored lying on its side, turned upright by its orientation tag; and a long strip,
    // scaled down to 2,500 pixels on its longest side.
    extractor.extract(tiff(QStringLiteral("turned.tif"), {{page({60, 20}), QSize(), 6}, {page({5000, 100}), QSize(), 1}}),
                      CancellationToken());
    ASSERT_EQ(calls->frames.size(), 2);
    EXPECT_EQ(calls->frameSizes, (QList<QSize> {{20, 60}, {2500, 50}}));
    // The dots per inch fall from about 300 to 150, so the physical size stays the same.
    EXPECT_EQ(qRound(calls->frames.at(1).dotsPerMeterX() * 0.0254), 150) << "half the pixels over the same inches";

    // Black text on a transparent background stays black on white.
    QImage transparent(40, 20, QImage::Format_ARGB32);
    transparent.fill(Qt::transparent);
    transparent.setPixelColor(5, 5, Qt::black);
    const QString path = folder.filePath(QStringLiteral("transparent.png"));
    ASSERT_TRUE(transparent.save(path, "png"));
    extractor.extract(path, CancellationToken());
    // The last recorded frame is the transparent image's.
    const QImage flattened = calls->frames.last();
    EXPECT_FALSE(flattened.hasAlphaChannel());
    EXPECT_EQ(flattened.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(flattened.pixelColor(5, 5), QColor(Qt::black));
}

TEST_F(ImageDocumentExtractorTest, SavedFramesAreNeverRecognisedAgainEvenWhenEmpty)
{
    const QString path = tiff(QStringLiteral("blank.tif"), {{page({40, 20}), QSize(), 1}, {page({40, 20}), QSize(), 1}});
    auto calls = std::make_shared<RecognizerCalls>();
    // The recogniser answers an empty string for both blank pages.
    const ImageDocumentExtractor extractor(true, root, {}, {}, {}, recordingRecognizer(calls, QString()));

    const ExtractedDocument first = extractor.extract(path, CancellationToken());
    EXPECT_EQ(calls->frames.size(), 2);
    EXPECT_EQ(first.text, QString());
    EXPECT_EQ(first.diagnostics, QStringList {QStringLiteral("Image OCR (accurate)")});
    // Frame 1's empty text is still saved, unlike an unsaved frame, for which text gives nullopt.
    EXPECT_EQ(OCRPageCheckpoints::text(*first.ocrCheckpoint, 1), QString());

    // The second run recognises nothing new: the count stays at 2 and the document is equal to the
    // first.
    const ExtractedDocument second = extractor.extract(path, CancellationToken());
    EXPECT_EQ(calls->frames.size(), 2);
    EXPECT_EQ(second, first);
}

TEST_F(ImageDocumentExtractorTest, TextLimitCutsAFrameAndStopsTheLoop)
{
    const QString path = tiff(QStringLiteral("four.tif"), QList<TiffTestImage::Page>(4, {page({8, 8}), QSize(), 1}));
    auto calls = std::make_shared<RecognizerCalls>();
    // "word\n" repeated 800,000 times gives 4,000,000 characters per frame.
    const ImageDocumentExtractor extractor(true, root, {}, {}, {},
                                           recordingRecognizer(calls, QStringLiteral("word\n").repeated(800'000)));

    const ExtractedDocument document = extractor.extract(path, CancellationToken());

    // The first frame's 4,000,000 characters fit; the second is cut to what remains of the
    // budget after one separator; the third finds nothing left.
    EXPECT_EQ(calls->frames.size(), 2);
    EXPECT_EQ(document.diagnostics, (QStringList {QStringLiteral("Image OCR (accurate)"),
                                                  QStringLiteral("Truncated: extracted text limit reached")}));
    ASSERT_EQ(document.pageMap->spans.size(), 2);
    EXPECT_TRUE(document.pageMap->spans.at(0).complete);
    EXPECT_FALSE(document.pageMap->spans.at(1).complete);
    // totalPages stays at 4, though only 2 frames were read.
    EXPECT_EQ(document.pageMap->totalPages, 4);
    // 4,194,304 is 4 × 1,024 × 1,024 characters.
    EXPECT_LE(document.text.size(), 4'194'304);
}

TEST_F(ImageDocumentExtractorTest, DeferralCancellationAndCallbackFailuresPassThrough)
{
    const QString path = copied(QStringLiteral("three-pages.tif"));
    auto calls = std::make_shared<RecognizerCalls>();
    QList<OCRProgress> progress;
    // The third argument returns true, so after one progress report of 0 of 3 the run throws
    // OCRWorkDeferred instead of recognising.
    const ImageDocumentExtractor deferring(true, root, [] { return true; },
                                          [&](const OCRProgress &report) { progress.append(report); });
    EXPECT_THROW(deferring.extract(path, CancellationToken()), OCRWorkDeferred);
    EXPECT_EQ(progress, QList<OCRProgress> {(OCRProgress {QStringLiteral("three-pages.tif"), 0, 3})});

    CancellationSource cancelled;
    cancelled.cancel();
    // Even with OCR off, a cancelled token stops the run.
    EXPECT_THROW(ImageDocumentExtractor(false, root).extract(path, cancelled.token()), CancellationError);

    // Cancelled while a frame is being recognised: that frame is not saved.
    CancellationSource midway;
    // The recogniser cancels the token itself, so the check made after recognition drops this
    // frame.
    const ImageDocumentExtractor cancelling(true, root, {}, {}, {}, [&](const QImage &) {
        midway.cancel();
        return QStringLiteral("late");
    });
    EXPECT_THROW(cancelling.extract(path, midway.token()), CancellationError);
    // nullopt shows that nothing was saved for frame 0, so the next case starts that frame afresh
    // under the same root.
    EXPECT_EQ(OCRPageCheckpoints::text(OCRPageCheckpoints::make(path, root, true), 0), std::nullopt);

    // A page that cannot be sent ends the run, but the frame was saved before it was sent.
    const ImageDocumentExtractor failingPages(
        true, root, {}, {}, [](const IndexedPageText &) { throw ExtractionError(QStringLiteral("The page could not be sent.")); },
        recordingRecognizer(calls));
    EXPECT_THROW(failingPages.extract(path, CancellationToken()), ExtractionError);
    EXPECT_EQ(calls->frames.size(), 1);
    // The frame's text was saved before the page callback threw.
    EXPECT_EQ(OCRPageCheckpoints::text(OCRPageCheckpoints::make(path, root, true), 0), QStringLiteral("Recognised\ntext"));
}

}
