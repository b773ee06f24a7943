#include "Common/TemporaryFolder.h"

#include "Extractors/PlainTextDocumentExtractor.h"
#include "Model/ExtractionError.h"
#include "Model/PosixError.h"
#include "Support/CancellationError.h"
#include "Support/CancellationSource.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <optional>
#include <ostream>

#include <sys/stat.h>

namespace {

const QString unsupported = QStringLiteral("Unsupported text encoding or binary content");
const QString legacyNote = QStringLiteral("Decoded as Windows-1252 / Latin-1");
const QString truncatedNote = QStringLiteral("Truncated: first 2 MB indexed");
const QString sample = QStringLiteral("Café déjà vu, naïve “quotes” € 5");

QString fixture(const char *name)
{
    return QStringLiteral(MAROVI_FIXTURES_DIR "/text/") + QLatin1String(name);
}

ExtractedDocument extract(const QString &path, const PlainTextDocumentExtractor &extractor = PlainTextDocumentExtractor())
{
    return extractor.extract(path, CancellationToken());
}

// The message of the ExtractionError that extracting path raised, or nothing when it did not.
std::optional<QString> extractionFailure(const QString &path)
{
    try {
        extract(path);
    } catch (const ExtractionError &error) {
        return error.message();
    }
    return std::nullopt;
}

struct EncodedFile {
    const char *name;
    // Absent when the file must be refused as unsupported.
    std::optional<QString> text;
    QStringList notes;
};

void PrintTo(const EncodedFile &file, std::ostream *out)
{
    *out << file.name;
}

class PlainTextFixture : public testing::TestWithParam<EncodedFile> {};

} // namespace

TEST_P(PlainTextFixture, DecodesAsDesigned)
{
    const EncodedFile &file = GetParam();
    if (!file.text) {
        EXPECT_EQ(extractionFailure(fixture(file.name)), unsupported);
        return;
    }
    const ExtractedDocument document = extract(fixture(file.name));
    EXPECT_EQ(document.text, *file.text);
    EXPECT_EQ(document.diagnostics, file.notes);
    EXPECT_EQ(document.parserVersion, QStringLiteral("plaintext-v2"));
    EXPECT_FALSE(document.needsDeepOCR);
    EXPECT_FALSE(document.ocrCheckpoint);
    EXPECT_FALSE(document.pageMap);
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, PlainTextFixture,
    testing::Values(
        // Line breaks, the tab and the trailing blank line all fold into single spaces.
        EncodedFile {"utf8.txt", sample, {}}, EncodedFile {"utf8-bom.txt", sample, {}},
        EncodedFile {"utf16le-bom.txt", sample, {}}, EncodedFile {"utf16be-bom.txt", sample, {}},
        // FF FE 00 00 is the UTF-32 mark, not a UTF-16 one followed by a NUL.
        EncodedFile {"utf32le-bom.txt", sample, {}}, EncodedFile {"utf32be-bom.txt", sample, {}},
        // Without a mark, UTF-16 reads as UTF-8 (or a code page) holding NULs: binary.
        EncodedFile {"utf16le-no-bom.txt", std::nullopt, {}}, EncodedFile {"utf16be-no-bom.txt", std::nullopt, {}},
        EncodedFile {"latin1.txt", QStringLiteral("Café déjà vu, naïve ½ × 2"), {legacyNote}},
        EncodedFile {"windows1252.txt", QStringLiteral("Café “quotes” — € 5 …"), {legacyNote}},
        // Bytes Windows-1252 leaves undefined fall through to Latin-1's C1 controls.
        EncodedFile {"windows1252-undefined.txt", QStringLiteral("Café \u0081\u008D\u008F\u0090\u009D end"),
                     {legacyNote}},
        // A mark is believed: its encoding failing refuses the file, with no code-page guess.
        EncodedFile {"utf16le-bom-lone-surrogate.txt", std::nullopt, {}},
        EncodedFile {"binary.bin", std::nullopt, {}}, EncodedFile {"empty.txt", QString(), {}}),
    [](const testing::TestParamInfo<EncodedFile> &info) {
        std::string name = info.param.name;
        for (char &character : name) {
            if (!std::isalnum(static_cast<unsigned char>(character)))
                character = '_';
        }
        return name;
    });

TEST(PlainTextDocumentExtractor, ReadsAtMostTheSizeLimitAndSaysWhenItCut)
{
    const TemporaryFolder folder;
    const qint64 limit = PlainTextDocumentExtractor::standardMaxFileSize;

    const ExtractedDocument exact = extract(folder.write(QStringLiteral("exact.txt"), QByteArray(limit, 'a')));
    EXPECT_EQ(exact.text.size(), limit);
    EXPECT_TRUE(exact.diagnostics.isEmpty());

    const ExtractedDocument over = extract(folder.write(QStringLiteral("over.txt"), QByteArray(limit, 'a') + 'b'));
    EXPECT_EQ(over.text, QString(limit, u'a'));
    EXPECT_EQ(over.diagnostics, QStringList {truncatedNote});

    // The limit falls between the two bytes of "é": the cut character is dropped, and the
    // text is still UTF-8, not a code-page guess.
    const ExtractedDocument cut = extract(
        folder.write(QStringLiteral("cut.txt"), QByteArray(limit - 1, 'a') + QByteArray("\xC3\xA9 tail")));
    EXPECT_EQ(cut.text, QString(limit - 1, u'a'));
    EXPECT_EQ(cut.diagnostics, QStringList {truncatedNote});

    // A long Latin-1 file is cut and guessed, and says both, in that order.
    const ExtractedDocument legacy = extract(folder.write(QStringLiteral("legacy.txt"), QByteArray(limit + 10, '\xE9')));
    EXPECT_EQ(legacy.text, QString(limit, u'é'));
    EXPECT_EQ(legacy.diagnostics, (QStringList {truncatedNote, legacyNote}));
}

TEST(PlainTextDocumentExtractor, FilesThatCannotBeReadFailWithThePlatformsError)
{
    const TemporaryFolder folder;
    const struct {
        QString path;
        int code;
    } cases[] = {
        {folder.filePath(QStringLiteral("missing.txt")), ENOENT},
        {folder.path(), EISDIR},
    };
    for (const auto &unreadable : cases) {
        try {
            extract(unreadable.path);
            ADD_FAILURE() << "expected a failure for " << unreadable.path.toStdString();
        } catch (const PosixError &error) {
            EXPECT_EQ(error.code(), unreadable.code) << unreadable.path.toStdString();
        }
    }
}

// A file swapped for a FIFO after the scan saw it must not hold a background thread until
// some writer appears: with nobody writing it reads as empty.
TEST(PlainTextDocumentExtractor, AFifoWithoutWriterReadsAsEmptyInsteadOfBlocking)
{
    const TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("pipe.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    const ExtractedDocument document = extract(path);
    EXPECT_TRUE(document.text.isEmpty());
    EXPECT_TRUE(document.diagnostics.isEmpty());
}

TEST(PlainTextDocumentExtractor, ACancelledExtractionReadsNothing)
{
    CancellationSource source;
    source.cancel();
    EXPECT_THROW(PlainTextDocumentExtractor().extract(fixture("missing.txt"), source.token()), CancellationError);
}

namespace {

struct DecodeCase {
    const char *label;
    QByteArray bytes;
    bool truncated;
    // Absent when decoding must fail.
    std::optional<QString> text;
    std::optional<QString> note;
};

void PrintTo(const DecodeCase &example, std::ostream *out)
{
    *out << example.label;
}

class PlainTextDecode : public testing::TestWithParam<DecodeCase> {};

} // namespace

TEST_P(PlainTextDecode, FollowsMarkThenUtf8ThenCodePages)
{
    const DecodeCase &example = GetParam();
    if (!example.text) {
        try {
            PlainTextDocumentExtractor::decode(example.bytes, example.truncated);
            FAIL() << "expected a failure";
        } catch (const ExtractionError &error) {
            EXPECT_EQ(error.message(), unsupported);
        }
        return;
    }
    const PlainTextDocumentExtractor::DecodedText decoded =
        PlainTextDocumentExtractor::decode(example.bytes, example.truncated);
    EXPECT_EQ(decoded.text, *example.text);
    EXPECT_EQ(decoded.note, example.note);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, PlainTextDecode,
    testing::Values(
        DecodeCase {"utf32_mark_wins_over_utf16", QByteArray("\xFF\xFE\x00\x00" "A\x00\x00\x00", 8), false,
                    QStringLiteral("A"), std::nullopt},
        DecodeCase {"utf16_surrogate_pair", QByteArray("\xFE\xFF\xD8\x3D\xDE\x00", 6), false,
                    QStringLiteral("😀"), std::nullopt},
        // The cut repair drops up to three bytes, enough for a UTF-32 unit cut short.
        DecodeCase {"utf32_cut_three_bytes_in", QByteArray("\xFF\xFE\x00\x00" "A\x00\x00\x00" "B\x00\x00", 11), true,
                    QStringLiteral("A"), std::nullopt},
        DecodeCase {"utf16_cut_between_surrogates", QByteArray("\xFE\xFF\x00\x41\xD8\x3D", 6), true,
                    QStringLiteral("A"), std::nullopt},
        DecodeCase {"utf16_odd_length_not_cut", QByteArray("\xFE\xFF\x00\x41\x00", 5), false, std::nullopt,
                    std::nullopt},
        DecodeCase {"utf8_cut_inside_four_bytes", QByteArray("ok\xF0\x9F\x98", 5), true, QStringLiteral("ok"),
                    std::nullopt},
        // The same bytes not cut at a limit are no UTF-8; Windows-1252 reads them.
        DecodeCase {"utf8_broken_not_cut", QByteArray("ok\xF0\x9F\x98", 5), false, QStringLiteral("ok\u00F0\u0178\u02DC"),
                    legacyNote},
        // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8 either.
        DecodeCase {"utf8_overlong", QByteArray("\xC0\xAF", 2), false, QStringLiteral("\u00C0\u00AF"), legacyNote},
        DecodeCase {"utf8_encoded_surrogate", QByteArray("\xED\xA0\x80", 3), false, QStringLiteral("\u00ED\u00A0\u20AC"),
                    legacyNote},
        DecodeCase {"utf8_above_unicode_falls_to_latin1", QByteArray("\xF4\x90\x80\x80", 4), false,
                    QStringLiteral("ô\u0090\u0080\u0080"), legacyNote},
        DecodeCase {"utf8_mark_then_invalid", QByteArray("\xEF\xBB\xBF\xFF" "abcd", 8), true, std::nullopt, std::nullopt},
        DecodeCase {"nul_in_utf8", QByteArray("a\x00" "b", 3), false, std::nullopt, std::nullopt},
        DecodeCase {"nul_in_code_page_text", QByteArray("\xE9\x00", 2), false, std::nullopt, std::nullopt},
        DecodeCase {"nul_in_utf16", QByteArray("\xFF\xFE\x41\x00\x00\x00", 6), false, std::nullopt, std::nullopt}),
    [](const testing::TestParamInfo<DecodeCase> &info) { return std::string(info.param.label); });
