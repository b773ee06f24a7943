/*
 * Checks the rule that decides whether compaction may start and the call that reads a folder's
 * free space. hasRoom takes the free bytes, or nothing when they are unknown, along with the
 * database footprint. availableBytes throws an SQLiteError for a path that does not exist.
 */
#include "Common/TemporaryFolder.h"
#include "Model/SQLiteError.h"
#include "Store/CompactionSpaceCheck.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr qint64 MiB = qint64(1024) * 1024;

TEST(CompactionSpaceCheckTest, NeedsTwiceTheFootprintAndNeverLessThan64MiB)
{
    struct Case {
        qint64 footprint;
        std::optional<qint64> available;
        bool hasRoom;
    };
    // Each row gives the footprint, the free bytes and the expected answer. A 40 MiB footprint
    // needs 80 MiB, 10 MiB still needs 64 MiB, and unknown space passes. Doubling 2^62 would go
    // one past qint64's max, so the need is expected to stop at the max instead of wrapping.
    const Case cases[] = {
        {40 * MiB, 100 * MiB, true},
        {40 * MiB, 70 * MiB, false},
        {40 * MiB, 80 * MiB, true},
        {40 * MiB, 80 * MiB - 1, false},
        {10 * MiB, 64 * MiB, true},
        {10 * MiB, 63 * MiB, false},
        {0, 64 * MiB - 1, false},
        {40 * MiB, std::nullopt, true},
        {std::numeric_limits<qint64>::max() / 2 + 1, std::numeric_limits<qint64>::max(), true},
        {std::numeric_limits<qint64>::max() / 2 + 1, std::numeric_limits<qint64>::max() - 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.footprint << " bytes, " << c.available.value_or(-1) << " free");
        EXPECT_EQ(CompactionSpaceCheck::hasRoom(c.available, c.footprint), c.hasRoom);
    }
}

TEST(CompactionSpaceCheckTest, ReadsTheVolumeOfAnExistingFolderOnly)
{
    const TemporaryFolder folder;
    const std::optional<qint64> available = CompactionSpaceCheck::availableBytes(folder.path());
    ASSERT_TRUE(available.has_value());
    EXPECT_GT(*available, 0);

    try {
        CompactionSpaceCheck::availableBytes(folder.filePath(QStringLiteral("missing")));
        FAIL() << "a missing folder has no volume to ask";
    } catch (const SQLiteError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("The free disk space for compacting the database could not be read "
                                                  "(No such file or directory)."));
    }
}

}
