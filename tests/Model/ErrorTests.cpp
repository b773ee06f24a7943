/*
 * Tests that an extraction error returns its sentence unchanged from both message() and what().
 * PosixError keeps a known errno code but turns zero or an unknown number into EIO, still with a
 * non-empty message.
 */
#include "Model/ExtractionError.h"
#include "Model/PosixError.h"

#include <gtest/gtest.h>

#include <cerrno>

TEST(Errors, SentenceIsShownUnchanged)
{
    const ExtractionError error(QStringLiteral("Command output exceeds the 32 MB limit"));
    EXPECT_EQ(error.message(), QStringLiteral("Command output exceeds the 32 MB limit"));
    EXPECT_STREQ(error.what(), "Command output exceeds the 32 MB limit");
}

TEST(Errors, PosixErrorKeepsKnownCodesAndMapsUnknownToEIO)
{
    EXPECT_EQ(PosixError::fromErrno(ENOENT).code(), ENOENT);
    EXPECT_EQ(PosixError::fromErrno(0).code(), EIO);
    EXPECT_EQ(PosixError::fromErrno(99999).code(), EIO);
    EXPECT_FALSE(PosixError::fromErrno(EACCES).message().isEmpty());
}
