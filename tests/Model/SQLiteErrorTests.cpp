/*
 * Checks that a message-only error and one carrying a SQLite result code keep their kind, code and
 * text, and that the text alone is what what() and message() show.
 */
#include "Model/SQLiteError.h"

#include <gtest/gtest.h>

TEST(SQLiteErrorTests, BothCasesShowOnlyTheMessage)
{
    const SQLiteError plain = SQLiteError::message(QStringLiteral("Database not initialized"));
    EXPECT_EQ(plain.kind(), SQLiteError::Kind::message);
    // A message-only error reports code 0.
    EXPECT_EQ(plain.code(), 0);
    EXPECT_EQ(plain.message(), QStringLiteral("Database not initialized"));

    const SQLiteError coded = SQLiteError::sqlite(267, QStringLiteral("database disk image is malformed"));
    EXPECT_EQ(coded.kind(), SQLiteError::Kind::sqlite);
    EXPECT_EQ(coded.code(), 267);
    EXPECT_STREQ(coded.what(), "database disk image is malformed");

    // Thrown as a SQLiteError and caught as a MaroviError: the base class's message() still
    // returns only the text.
    try {
        throw SQLiteError::sqlite(9, QStringLiteral("interrupted"));
    } catch (const MaroviError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("interrupted"));
    }
}
