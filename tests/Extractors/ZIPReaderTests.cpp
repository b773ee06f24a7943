#include "Extractors/ZIPError.h"
#include "Extractors/ZIPReader.h"
#include "Model/PosixError.h"

#include "Common/TemporaryFolder.h"
#include "PeakResidentMemory.h"
#include "ZipTestArchive.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

using ZipTestArchive::build;
using ZipTestArchive::deflated;
using ZipTestArchive::Entry;
using ZipTestArchive::stored;

namespace {

const ZIPReader::NamePredicate acceptAll = [](const QString &) { return true; };

ZIPReader::Entries read(const QByteArray &archive, const ZIPReader::NamePredicate &accepts = acceptAll)
{
    const TemporaryFolder folder;
    return ZIPReader::entries(folder.write("archive.zip", archive), accepts);
}

std::optional<ZIPError::Kind> failureOf(const QByteArray &archive)
{
    try {
        read(archive);
    } catch (const ZIPError &error) {
        return error.kind();
    }
    return std::nullopt;
}

// A stored entry whose central record declares `uncompressed` bytes; its data is the
// `compressed` bytes actually present, so no test allocates what it declares.
Entry declaring(const QByteArray &name, quint32 compressed, quint32 uncompressed)
{
    Entry entry = stored(name, QByteArray(compressed, 'x'));
    entry.uncompressedSize = uncompressed;
    return entry;
}

// What reading a few small entries may add to the peak, generously: far below the size of
// the files the tests give the reader, which it would cost if it held them whole.
constexpr qint64 smallPeakGrowth = 64 * 1024 * 1024;

QByteArray endRecordOnly(quint16 entryCount, quint32 directoryOffset)
{
    ZipTestArchive::EndRecord end;
    end.entryCount = entryCount;
    end.directoryOffset = directoryOffset;
    return build({}, end);
}

}

TEST(ZIPReaderTest, ReturnsStoredAndDeflatedEntriesTheCallerAccepts)
{
    QByteArray body;
    for (int index = 0; index < 500; ++index)
        body += "<w:t>" + QByteArray::number(index * 7919 % 1013) + "</w:t>";
    const QByteArray archive = build({stored("mimetype", "application/zip"), deflated("word/document.xml", body),
                                      deflated("word/styles.xml", "<styles/>")});
    QStringList asked;
    const auto entries = read(archive, [&](const QString &name) {
        asked.append(name);
        return name != QLatin1String("word/styles.xml");
    });

    EXPECT_EQ(asked, QStringList({"mimetype", "word/document.xml", "word/styles.xml"}));
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.value("mimetype"), "application/zip");
    EXPECT_EQ(entries.value("word/document.xml"), body);
}

TEST(ZIPReaderTest, RefusesWhatIsNoArchive)
{
    EXPECT_EQ(failureOf(QByteArray(21, '\0')), ZIPError::Kind::invalidArchive);
    EXPECT_EQ(failureOf(QByteArray(4096, 'a')), ZIPError::Kind::invalidArchive);
    EXPECT_EQ(failureOf("PK\x05\x06"), ZIPError::Kind::invalidArchive);
    EXPECT_TRUE(read(endRecordOnly(0, 0)).isEmpty());
    try {
        read(QByteArray(30, 'z'));
        FAIL();
    } catch (const ZIPError &error) {
        EXPECT_EQ(error.message(), "Not a valid ZIP archive");
    }
}

TEST(ZIPReaderTest, FindsTheEndRecordBehindTheLongestComment)
{
    const std::vector<Entry> entries{stored("a.xml", "a")};
    EXPECT_EQ(read(build(entries, {std::nullopt, std::nullopt, QByteArray(65'535, 'c')})).size(), 1);
    EXPECT_EQ(failureOf(build(entries) + QByteArray(65'536, 'c')), ZIPError::Kind::invalidArchive);
}

TEST(ZIPReaderTest, TheEndRecordNearestTheEndWins)
{
    // The comment holds a second, complete end record that claims no entries.
    const QByteArray fakeEnd = endRecordOnly(0, 0);
    const QByteArray archive = build({stored("a.xml", "a")}, {std::nullopt, std::nullopt, fakeEnd});
    EXPECT_TRUE(read(archive).isEmpty());
}

TEST(ZIPReaderTest, RefusesZip64Markers)
{
    const std::vector<Entry> entries{stored("a.xml", "a")};
    EXPECT_EQ(failureOf(build(entries, {0xFFFF, std::nullopt, {}})), ZIPError::Kind::zip64Unsupported);
    EXPECT_EQ(failureOf(build(entries, {std::nullopt, 0xFFFFFFFF, {}})), ZIPError::Kind::zip64Unsupported);

    for (int field = 0; field < 3; ++field) {
        Entry entry = stored("word/document.xml", "body");
        if (field == 0)
            entry.localHeaderOffset = 0xFFFFFFFF;
        else if (field == 1)
            entry.compressedSize = 0xFFFFFFFF;
        else
            entry.uncompressedSize = 0xFFFFFFFF;
        const QByteArray archive = build({stored("a.xml", "a"), entry});
        EXPECT_EQ(failureOf(archive), ZIPError::Kind::zip64Unsupported) << field;
        // Only an accepted record is looked at that closely.
        EXPECT_EQ(read(archive, [](const QString &name) { return name == "a.xml"; }).size(), 1) << field;
    }
}

TEST(ZIPReaderTest, EnforcesTheSizeLimitsAtTheirExactBounds)
{
    struct Case {
        const char *what;
        std::vector<Entry> entries;
        bool accepted;
    };
    const Case cases[] = {
        {"64 MiB entry", {declaring("a", 671'089, 67'108'864)}, true},
        {"64 MiB + 1 entry", {declaring("a", 671'090, 67'108'865)}, false},
        {"ratio 100", {declaring("a", 10, 1'000)}, true},
        {"ratio above 100", {declaring("a", 10, 1'001)}, false},
        {"one byte declaring 100", {declaring("a", 1, 100)}, true},
        {"one byte declaring 101", {declaring("a", 1, 101)}, false},
        {"nothing declaring 100", {declaring("a", 0, 100)}, true},
        {"nothing declaring 101", {declaring("a", 0, 101)}, false},
        {"256 MiB in all",
         {declaring("a", 671'089, 67'108'864), declaring("b", 671'089, 67'108'864),
          declaring("c", 671'089, 67'108'864), declaring("d", 671'089, 67'108'864)},
         true},
        {"256 MiB + 1 in all",
         {declaring("a", 671'089, 67'108'864), declaring("b", 671'089, 67'108'864),
          declaring("c", 671'089, 67'108'864), declaring("d", 671'089, 67'108'864), declaring("e", 1, 1)},
         false},
    };
    for (const Case &testCase : cases) {
        const std::optional<ZIPError::Kind> failure = failureOf(build(testCase.entries));
        if (testCase.accepted)
            EXPECT_EQ(failure, std::nullopt) << testCase.what;
        else
            EXPECT_EQ(failure, ZIPError::Kind::declaredSizeTooLarge) << testCase.what;
    }
    // Limits apply to accepted entries only.
    EXPECT_TRUE(read(build({declaring("a", 1, 1'000'000)}), [](const QString &) { return false; }).isEmpty());
}

TEST(ZIPReaderTest, RefusesADeflateBombByItsDeclaredRatio)
{
    const Entry bomb = deflated("word/document.xml", QByteArray(8 * 1024 * 1024, '\0'));
    ASSERT_GT(bomb.uncompressedSize, bomb.compressedSize * 100);
    try {
        read(build({bomb}));
        FAIL();
    } catch (const ZIPError &error) {
        EXPECT_EQ(error.message(), "ZIP entry declares an unreasonable uncompressed size");
    }
}

TEST(ZIPReaderTest, NeverInflatesBeyondTheDeclaredSize)
{
    // A stream that lies low about its size is cut at the declared size; one that ends
    // early gives what it holds.
    const QByteArray content = QByteArray("0123456789").repeated(100);
    Entry understated = deflated("under", content);
    understated.uncompressedSize = 10;
    Entry overstated = deflated("over", "short");
    overstated.uncompressedSize = 50;
    const auto entries = read(build({understated, overstated}));
    EXPECT_EQ(entries.value("under"), "0123456789");
    EXPECT_EQ(entries.value("over"), "short");
}

TEST(ZIPReaderTest, NoEntryComesBackLongerThanItDeclares)
{
    // Stored data is cut at the declared size like inflated data; otherwise every record
    // naming one large stored payload while declaring nothing would copy it whole, and the
    // 65,534 records an archive may hold would make gigabytes of a few megabytes.
    Entry payload = stored("payload", QByteArray(256 * 1024, 'x'));
    payload.uncompressedSize = 0;
    std::vector<Entry> entries{payload};
    for (int index = 0; index < 300; ++index) {
        Entry alias = payload;
        alias.name = "alias" + QByteArray::number(index);
        alias.data.clear();
        alias.localHeaderOffset = 0;
        entries.push_back(alias);
    }
    Entry shortened = stored("shortened", "0123456789");
    shortened.uncompressedSize = 4;
    entries.push_back(shortened);

    const auto result = read(build(entries));
    ASSERT_EQ(result.size(), 302);
    qint64 total = 0;
    for (const QByteArray &bytes : result)
        total += bytes.size();
    EXPECT_EQ(total, 4);
    EXPECT_EQ(result.value("shortened"), "0123");
}

TEST(ZIPReaderTest, LeavesOutDamagedEntriesQuietly)
{
    Entry corrupt = deflated("corrupt", "some text to deflate");
    corrupt.data = QByteArray("\xff\xff\xff\xff\xff\xff", 6);
    corrupt.compressedSize = 6;
    Entry missingData = deflated("missing", QByteArray(50, 'a'));
    missingData.data.clear();
    missingData.compressedSize = 0;
    Entry unknownMethod = stored("bzip2", "BZh91AY&SY");
    unknownMethod.method = 12;
    Entry aesEncrypted = stored("aes", "cipher text");
    aesEncrypted.method = 99;
    aesEncrypted.flags = 1;
    Entry headerOutside = stored("header-outside", "x");
    headerOutside.localHeaderOffset = 0x7FFFFFF0;
    Entry dataOutside = stored("data-outside", "x");
    dataOutside.compressedSize = 1'000;
    dataOutside.uncompressedSize = 1'000;

    const auto entries = read(build({corrupt, missingData, unknownMethod, aesEncrypted, headerOutside, dataOutside,
                                     stored("fine", "kept")}));
    EXPECT_EQ(entries.keys(), QStringList({"fine"}));
}

TEST(ZIPReaderTest, AStreamCutShortGivesWhatItInflatedSoFar)
{
    // The sizes in both headers are those of the cut stream, as a writer that died midway
    // or a copy that lost its tail leaves them; the declared uncompressed size stays whole.
    QByteArray content;
    for (int index = 0; content.size() < 200'000; ++index)
        content += "<w:p><w:t>paragraph " + QByteArray::number(index * 7919 % 100'003) + "</w:t></w:p>";
    const Entry whole = deflated("word/document.xml", content);
    struct Case {
        const char *what;
        qsizetype kept;
    };
    const Case cases[] = {
        {"a quarter kept", whole.data.size() / 4},
        {"half kept", whole.data.size() / 2},
        {"three quarters kept", whole.data.size() * 3 / 4},
    };
    for (const Case &testCase : cases) {
        Entry cut = whole;
        cut.data.truncate(testCase.kept);
        cut.compressedSize = quint32(cut.data.size());
        const auto entries = read(build({cut}));
        ASSERT_TRUE(entries.contains("word/document.xml")) << testCase.what;
        const QByteArray prefix = entries.value("word/document.xml");
        EXPECT_GT(prefix.size(), 0) << testCase.what;
        EXPECT_LT(prefix.size(), content.size()) << testCase.what;
        EXPECT_TRUE(content.startsWith(prefix)) << testCase.what;
    }

    // A stream cut before its first byte of output gives nothing to return.
    Entry headerOnly = whole;
    headerOnly.data.truncate(1);
    headerOnly.compressedSize = 1;
    headerOnly.uncompressedSize = 100;
    EXPECT_TRUE(read(build({headerOnly})).isEmpty());
}

TEST(ZIPReaderTest, KeepsWhatTheDesignDoesNotCheck)
{
    // CRC-32 and the flags are not read: a wrong checksum or a data-descriptor flag does
    // not lose the entry, and an empty deflated entry needs no data at all.
    Entry wrongChecksum = deflated("crc", "checked by nobody");
    wrongChecksum.crc32 ^= 0xDEADBEEF;
    Entry descriptorFlag = stored("descriptor", "flagged");
    descriptorFlag.flags = 0x0008;
    Entry emptyDeflated = deflated("empty", "");
    emptyDeflated.data.clear();
    emptyDeflated.compressedSize = 0;
    const auto entries = read(build({wrongChecksum, descriptorFlag, emptyDeflated}));
    EXPECT_EQ(entries.value("crc"), "checked by nobody");
    EXPECT_EQ(entries.value("descriptor"), "flagged");
    ASSERT_TRUE(entries.contains("empty"));
    EXPECT_TRUE(entries.value("empty").isEmpty());
}

TEST(ZIPReaderTest, UnsafeNamesNeverReachThePredicate)
{
    const QByteArray archive = build({stored("/etc/passwd", "x"), stored("word/../../x.xml", "x"),
                                      stored("a..b", "x"), stored("word\\document.xml", "x"),
                                      stored("bad\xff\xfe", "undecodable"), stored("word/ok.xml", "y")});
    QStringList asked;
    const auto entries = read(archive, [&](const QString &name) {
        asked.append(name);
        return true;
    });
    // A name that is not UTF-8 is read as the empty name.
    EXPECT_EQ(asked, QStringList({"", "word/ok.xml"}));
    EXPECT_EQ(entries.value(""), "undecodable");
}

TEST(ZIPReaderTest, ReadsTheMostEntriesAnEndRecordCanCount)
{
    // 0xFFFF itself is the ZIP64 marker, so 65,534 records is the most an archive can
    // hold here; each costs a name check and a predicate call.
    std::vector<Entry> entries;
    for (int index = 0; index < 0xFFFE; ++index)
        entries.push_back(stored("p/" + QByteArray::number(index) + ".xml", QByteArray::number(index % 10)));
    qsizetype asked = 0;
    const auto result = read(build(entries), [&](const QString &name) {
        ++asked;
        return name.endsWith(QLatin1String("7.xml"));
    });
    EXPECT_EQ(asked, 0xFFFE);
    ASSERT_EQ(result.size(), 6553);
    EXPECT_EQ(result.value("p/65527.xml"), "7");
}

TEST(ZIPReaderTest, TheLastRecordOfANameWins)
{
    const auto entries = read(build({stored("word/document.xml", "first"), deflated("word/document.xml", "second")}));
    EXPECT_EQ(entries.value("word/document.xml"), "second");
}

TEST(ZIPReaderTest, DamageInTheCentralDirectoryEndsTheWalkWithWhatWasGathered)
{
    const QByteArray whole = build({stored("a", "1"), stored("b", "2"), stored("c", "3")});
    // Local sections of three one-byte entries with one-byte names are 32 bytes each; each
    // central record is 47.
    const qsizetype directory = 3 * 32;
    const qsizetype secondRecord = directory + 47;

    QByteArray badSignature = whole;
    badSignature[secondRecord] = 'X';
    EXPECT_EQ(read(badSignature).keys(), QStringList({"a"}));

    // A name length that runs past the end of the buffer.
    QByteArray longName = whole;
    longName[secondRecord + 28] = char(0xFF);
    longName[secondRecord + 29] = char(0xFF);
    EXPECT_EQ(read(longName).keys(), QStringList({"a"}));

    // The directory's own size is not read: one that claims more bytes than the file holds
    // changes nothing.
    QByteArray oversizedDirectory = whole;
    for (int index = 0; index < 4; ++index)
        oversizedDirectory[whole.size() - 22 + 12 + index] = char(0xFF);
    EXPECT_EQ(read(oversizedDirectory).size(), 3);

    // An end record that claims more records than there are, or points past the file.
    EXPECT_EQ(read(build({stored("a", "1")}, {40'000, std::nullopt, {}})).size(), 1);
    EXPECT_TRUE(read(build({stored("a", "1")}, {std::nullopt, 0x7FFFFFFF, {}})).isEmpty());
    // Cut just before the end record: the directory is cut and no end record is left.
    EXPECT_EQ(failureOf(whole.first(whole.size() - 22)), ZIPError::Kind::invalidArchive);
}

TEST(ZIPReaderTest, FindsTheDataBehindTheLocalHeadersOwnExtraField)
{
    // Aligning writers pad the local header only; the central record knows nothing of it.
    Entry padded = stored("word/document.xml", "<w:t>aligned</w:t>");
    padded.localExtra = QByteArray(27, '\0');
    Entry deflatedPadded = deflated("word/styles.xml", "<styles/>");
    deflatedPadded.localExtra = QByteArray(3, '\0');
    const auto entries = read(build({padded, deflatedPadded}));
    EXPECT_EQ(entries.value("word/document.xml"), "<w:t>aligned</w:t>");
    EXPECT_EQ(entries.value("word/styles.xml"), "<styles/>");
}

TEST(ZIPReaderTest, OverlappingEntriesAreBoundByTheTotal)
{
    // Many central records that share one local entry still count one by one.
    Entry shared = declaring("e0", 1'000'000, 67'000'000);
    std::vector<Entry> entries{shared};
    for (int index = 1; index < 5; ++index) {
        Entry alias = shared;
        alias.name = "e" + QByteArray::number(index);
        alias.data.clear();
        alias.localHeaderOffset = 0;
        entries.push_back(alias);
    }
    EXPECT_EQ(failureOf(build(entries)), ZIPError::Kind::declaredSizeTooLarge);
    entries.resize(4);
    EXPECT_EQ(read(build(entries)).size(), 4);
}

TEST(ZIPReaderTest, ReadsArchivesFromFiles)
{
    TemporaryFolder folder;
    const QString path = folder.write("doc.docx", build({deflated("word/document.xml", "<w:t>hi</w:t>")}));
    EXPECT_EQ(ZIPReader::entries(path, acceptAll).value("word/document.xml"), "<w:t>hi</w:t>");

    EXPECT_THROW(ZIPReader::entries(folder.filePath("missing.docx"), acceptAll), PosixError);

    // Refused by its size before a byte is read: the file is sparse.
    const QString huge = folder.filePath("huge.docx");
    QFile file(huge);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(524'288'001));
    file.close();
    try {
        ZIPReader::entries(huge, acceptAll);
        FAIL();
    } catch (const ZIPError &error) {
        EXPECT_EQ(error.kind(), ZIPError::Kind::declaredSizeTooLarge);
    }
}

TEST(ZIPReaderTest, RefusesALargeFileThatIsNoArchiveWithoutHoldingIt)
{
    // The largest file the reader takes, sparse and without an end record: only its tail
    // is looked at.
    TemporaryFolder folder;
    const QString path = folder.filePath("large.docx");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(ZIPReader::maximumArchiveFileSize));
    file.close();

    const qint64 peakBefore = peakResidentBytes();
    try {
        ZIPReader::entries(path, acceptAll);
        FAIL();
    } catch (const ZIPError &error) {
        EXPECT_EQ(error.message(), "Not a valid ZIP archive");
    }
    EXPECT_LT(peakResidentBytes() - peakBefore, smallPeakGrowth);
}

TEST(ZIPReaderTest, ReadsOnlyTheEntriesAskedFor)
{
    // A small part, then a stored entry of 400 MB that is a hole in a sparse file: the part
    // comes back, and the entry nobody asked for costs no memory.
    constexpr qint64 largeSize = 400'000'000;
    const QByteArray body = "<w:document><w:t>small part</w:t></w:document>";
    Entry large = stored("media/large.bin", {});
    large.compressedSize = quint32(largeSize);
    large.uncompressedSize = quint32(largeSize);
    const std::vector<Entry> entries{deflated("word/document.xml", body), large};
    qint64 localSections = 0;
    for (const Entry &entry : entries)
        localSections += 30 + entry.name.size() + entry.data.size();
    const QByteArray archive = build(entries, {std::nullopt, quint32(localSections + largeSize), {}});

    TemporaryFolder folder;
    const QString path = folder.filePath("large.docx");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(archive.first(localSections)), localSections);
    ASSERT_TRUE(file.resize(localSections + largeSize));
    ASSERT_TRUE(file.seek(localSections + largeSize));
    ASSERT_EQ(file.write(archive.sliced(localSections)), archive.size() - localSections);
    file.close();

    const qint64 peakBefore = peakResidentBytes();
    QStringList asked;
    const auto result = ZIPReader::entries(path, [&](const QString &name) {
        asked.append(name);
        return name.startsWith(QLatin1String("word/"));
    });
    EXPECT_LT(peakResidentBytes() - peakBefore, smallPeakGrowth);
    EXPECT_EQ(asked, QStringList({"word/document.xml", "media/large.bin"}));
    ASSERT_EQ(result.size(), 1);
    EXPECT_EQ(result.value("word/document.xml"), body);
}
