/*
 * Tests reading a file's size, modification time, inode and device with stat, and the stricter
 * verified revision that adds the change time and accepts only regular files.
 * OCRFileRevision::read follows symbolic links and throws PosixError carrying errno on failure.
 * VerifiedFileContent::Revision::read throws ExtractionError for links, FIFOs and folders, and
 * PosixError for a missing path. Both records round-trip through JSON with exact 64-bit values,
 * and decoding throws JsonDecodingError on any missing or mistyped field.
 */
#include "Model/ExtractionError.h"
#include "Model/JsonDecodingError.h"
#include "Model/OCRFileRevision.h"
#include "Model/PosixError.h"
#include "Model/VerifiedFileContent.h"

#include "Common/TemporaryFolder.h"

#include <QFile>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A failed stat marks the test as failed without stopping it and returns the zeroed record.
struct stat statusOf(const QString &path)
{
    struct stat status {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    return status;
}

// Each field sits at an edge of its range, such as a negative modification second, the largest
// nanosecond and the largest 64-bit inode, so the round trip must keep every bit.
const VerifiedFileContent sampleContent {
    .digest = QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"),
    .revision = {
        .file = {
            .size = 9'007'199'254'740'993, // not representable as a double
            .modifiedSeconds = -1,
            .modifiedNanoseconds = 999'999'999,
            .inode = 18'446'744'073'709'551'615u,
            .device = 0x8000'0000'0000'0103u, // beyond 32 bits and beyond the signed range
        },
        .changedSeconds = 1'700'000'000,
        .changedNanoseconds = 5,
    },
};

} // namespace

TEST(FileRevision, ReadsSizeTimesInodeAndDeviceThroughLinks)
{
    TemporaryFolder folder;
    const QString path = folder.write(QStringLiteral("a.txt"), "hello");
    const QString link = folder.filePath(QStringLiteral("link"));
    // The revision is read through the link; stat also follows links, so both must describe the
    // target file.
    ASSERT_EQ(::symlink(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);

    const struct stat status = statusOf(path);
    const OCRFileRevision revision = OCRFileRevision::read(link);
    EXPECT_EQ(revision.size, 5);
    EXPECT_EQ(revision.modifiedSeconds, status.st_mtim.tv_sec);
    EXPECT_EQ(revision.modifiedNanoseconds, status.st_mtim.tv_nsec);
    EXPECT_EQ(revision.inode, status.st_ino);
    EXPECT_EQ(revision.device, status.st_dev);
    // Reading the link and reading the target give equal revisions.
    EXPECT_EQ(revision, OCRFileRevision::read(path));

    // A missing file throws PosixError carrying ENOENT instead of returning any revision.
    try {
        OCRFileRevision::read(folder.filePath(QStringLiteral("missing")));
        FAIL() << "a missing file has no revision";
    } catch (const PosixError &error) {
        EXPECT_EQ(error.code(), ENOENT);
    }
}

TEST(FileRevision, VerifiedRevisionAddsChangeTimeOfARegularFile)
{
    TemporaryFolder folder;
    const QString path = folder.write(QStringLiteral("a.txt"), "hello");
    const struct stat status = statusOf(path);

    const VerifiedFileContent::Revision revision = VerifiedFileContent::Revision::read(path);
    // The file part equals the plain read, so the verified revision only adds the change time.
    EXPECT_EQ(revision.file, OCRFileRevision::read(path));
    EXPECT_EQ(revision.changedSeconds, status.st_ctim.tv_sec);
    EXPECT_EQ(revision.changedNanoseconds, status.st_ctim.tv_nsec);
}

TEST(FileRevision, VerifiedRevisionRefusesEverythingButRegularFiles)
{
    TemporaryFolder folder;
    const QString target = folder.write(QStringLiteral("a.txt"), "hello");
    const QString link = folder.filePath(QStringLiteral("link"));
    const QString fifo = folder.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    // A link to a regular file is refused here, unlike with OCRFileRevision::read. A FIFO and the
    // folder itself are the other non-regular cases.
    for (const QString &path : {link, fifo, folder.path()}) {
        try {
            VerifiedFileContent::Revision::read(path);
            ADD_FAILURE() << path.toStdString() << " was accepted";
        } catch (const ExtractionError &error) {
            EXPECT_EQ(error.message(), QStringLiteral("Duplicate verification requires a regular file"));
        }
    }
    // A missing path throws PosixError, not the regular-file message.
    EXPECT_THROW(VerifiedFileContent::Revision::read(folder.filePath(QStringLiteral("missing"))), PosixError);
}

TEST(FileRevisionJson, RoundTripsEveryBitUnderTheDesignedKeys)
{
    const nlohmann::json written = sampleContent;
    // Keys appear in alphabetical order, and the unsigned device and inode are written in full as
    // unsigned integers.
    EXPECT_EQ(written.dump(),
              R"({"digest":"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",)"
              R"("revision":{"changedNanoseconds":5,"changedSeconds":1700000000,)"
              R"("file":{"device":9223372036854776067,"inode":18446744073709551615,)"
              R"("modifiedNanoseconds":999999999,"modifiedSeconds":-1,"size":9007199254740993}}})");
    EXPECT_EQ(nlohmann::json::parse(written.dump()).get<VerifiedFileContent>(), sampleContent);
}

TEST(FileRevisionJson, RefusesIncompleteOrMistypedRecords)
{
    const nlohmann::json valid = sampleContent;
    // A null entry means the key is erased. The others put in a wrong type, a fraction, a string,
    // a size past the signed 64-bit range, a negative inode, or an array in place of the file
    // object.
    const std::vector<std::pair<nlohmann::json::json_pointer, nlohmann::json>> damages {
        {"/revision/changedNanoseconds"_json_pointer, nullptr},
        {"/revision/file/device"_json_pointer, nullptr},
        {"/digest"_json_pointer, nullptr},
        {"/digest"_json_pointer, 42},
        {"/revision/file/size"_json_pointer, 1.5},
        {"/revision/file/size"_json_pointer, "5"},
        {"/revision/file/size"_json_pointer, 18'446'744'073'709'551'615u},
        {"/revision/file/inode"_json_pointer, -1},
        {"/revision/file"_json_pointer, nlohmann::json::array()},
    };
    for (const auto &[pointer, value] : damages) {
        nlohmann::json damaged = valid;
        // parent_pointer and back split the pointer into the containing object and the key to
        // erase from it.
        if (value.is_null())
            damaged[pointer.parent_pointer()].erase(pointer.back());
        else
            damaged[pointer] = value;
        EXPECT_THROW(damaged.get<VerifiedFileContent>(), JsonDecodingError) << damaged.dump();
    }
}
