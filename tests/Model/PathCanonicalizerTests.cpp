/*
 * Tests PathCanonicalizer. canonicalize makes a path absolute, collapses ".", ".." and repeated
 * slashes, and resolves symbolic links along the part that exists, while keeping the rest as
 * written. contains holds when the path equals the root or continues it after a separator. It
 * compares text exactly, so case and Unicode normalisation matter.
 */
#include "Model/PathCanonicalizer.h"

#include "Common/TemporaryFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using PathCanonicalizer::canonicalize;
using PathCanonicalizer::contains;

TEST(PathCanonicalizer, StandardisesWhatDoesNotExist)
{
    // These paths are taken not to exist, so only textual rules apply. ".." at "/" stays at "/",
    // and a trailing slash is dropped.
    const struct {
        const char *path;
        const char *canonical;
    } cases[] = {
        {"/", "/"},
        {"/..", "/"},
        {"/../../x", "/x"},
        {"/nonexistent-marovi/b/../c", "/nonexistent-marovi/c"},
        {"//nonexistent-marovi//./d///", "/nonexistent-marovi/d"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(canonicalize(QString::fromUtf8(c.path)), QString::fromUtf8(c.canonical)) << c.path;
}

TEST(PathCanonicalizer, ResolvesTheExistingPartAndKeepsTheRest)
{
    TemporaryFolder folder;
    folder.write("real/file.txt", "x");
    // The expected values are built from canonicalPath, so they carry the same resolved prefix
    // that canonicalize produces.
    const QString real = QDir(folder.path()).canonicalPath() + "/real";
    ASSERT_TRUE(QFile::link(real, folder.filePath("link")));
    ASSERT_TRUE(QFile::link(folder.filePath("nowhere"), folder.filePath("dangling")));

    EXPECT_EQ(canonicalize(folder.filePath("link/file.txt")), real + "/file.txt");
    EXPECT_EQ(canonicalize(folder.filePath("link/")), real);
    EXPECT_EQ(canonicalize(folder.filePath("link/missing.txt")), real + "/missing.txt");
    EXPECT_EQ(canonicalize(folder.filePath("link/a/b/c.txt")), real + "/a/b/c.txt");
    // The link is resolved before the ".." that follows it is applied.
    EXPECT_EQ(canonicalize(folder.filePath("link/../real/./x")), real + "/x");
    // Below a file, nothing exists: the file's own path stands in for the parent.
    EXPECT_EQ(canonicalize(folder.filePath("link/file.txt/inner")), real + "/file.txt/inner");
    // A dangling link is kept under its own name, not followed to its missing target.
    EXPECT_EQ(canonicalize(folder.filePath("dangling")), QDir(folder.path()).canonicalPath() + "/dangling");
    // A name that is the same letter in another normalisation form is another name.
    EXPECT_EQ(canonicalize(folder.filePath(QStringLiteral("link/e\u0301"))), real + QStringLiteral("/e\u0301"));
}

TEST(PathCanonicalizer, RelativePathsStartAtTheCurrentFolder)
{
    TemporaryFolder folder;
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    const QString result = canonicalize(QStringLiteral("sub/../name"));
    // The current folder is restored before the check, so later tests start where they expect.
    QDir::setCurrent(previous);
    EXPECT_EQ(result, QDir(folder.path()).canonicalPath() + "/name");
}

TEST(PathCanonicalizer, ContainmentIsEqualityOrTheRootAndASeparator)
{
    const struct {
        const char *path;
        const char *root;
        bool contained;
    } cases[] = {
        {"/Users/ann/Docs", "/Users/ann", true},
        {"/Users/ann", "/Users/ann", true},
        {"/Users/anna", "/Users/ann", false},
        {"/Users", "/Users/ann", false},
        {"/Users/ann", "/Users/ann/", false},
        {"/Users/ann/x", "/Users/ann/", true},
        {"/anything/at/all", "/", true},
        {"/", "/", true},
        {"relative/path", "/", false},
        {"/Users/Ann/Docs", "/Users/ann", false},
        // Paths are bytes: a precomposed letter and its decomposed spelling differ.
        {"/Users/Jos\u00e9/a", "/Users/Jose\u0301", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(contains(QString::fromUtf8(c.path), QString::fromUtf8(c.root)), c.contained) << c.path << " under " << c.root;
}
