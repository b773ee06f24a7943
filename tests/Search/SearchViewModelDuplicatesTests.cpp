#include "SearchViewModelFixture.h"

#include <QSignalSpy>

namespace {

class SearchViewModelDuplicatesTest : public SearchViewModelFixture {
protected:
    void SetUp() override
    {
        SearchViewModelFixture::SetUp();
        addDocument(QStringLiteral("lease.txt"), QStringLiteral("lease of the farm"), 1, QStringLiteral("digest-a"));
        addDocument(QStringLiteral("lease copy.txt"), QStringLiteral("lease of the farm"), 2,
                    QStringLiteral("digest-a"));
        addDocument(QStringLiteral("lease notes.txt"), QStringLiteral("lease notes"), 3, QStringLiteral("digest-b"));
        storeDocuments();
    }

    QStringList markedNames()
    {
        QStringList names;
        for (const SearchResult &row : model().results()) {
            if (model().duplicateMatches().contains(row.id))
                names.append(row.fileName);
        }
        names.sort();
        return names;
    }
};

TEST_F(SearchViewModelDuplicatesTest, ShownRowsGetTheirMarksAMomentAfterTheListChanges)
{
    type(QStringLiteral("lease"));
    ASSERT_EQ(model().results().size(), 3);
    // The lookup waits out its moment first, so a quick run of list changes costs one.
    EXPECT_TRUE(model().duplicateMatches().isEmpty());
    QSignalSpy marks(&model(), &SearchViewModel::duplicateMatchesChanged);
    ASSERT_TRUE(m_wakes.fire(0.15));
    QElapsedTimer timer;
    timer.start();
    while (marks.isEmpty() && timer.elapsed() < 60'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_FALSE(marks.isEmpty()) << "no marks came";
    EXPECT_EQ(markedNames(), QStringList({QStringLiteral("lease copy.txt"), QStringLiteral("lease.txt")}));
    for (const DuplicateMatchInfo &info : model().duplicateMatches())
        EXPECT_EQ(info.copyCount, 2);

    // A row that stays keeps its mark at once; the others' marks go with them.
    type(QStringLiteral("farm"));
    EXPECT_EQ(markedNames(), QStringList({QStringLiteral("lease copy.txt"), QStringLiteral("lease.txt")}));
    type(QStringLiteral("notes"));
    EXPECT_TRUE(model().duplicateMatches().isEmpty());

    // An empty list empties the marks and asks the store nothing.
    type(QStringLiteral("nothing-matches-this"));
    EXPECT_TRUE(model().results().isEmpty());
    EXPECT_TRUE(model().duplicateMatches().isEmpty());
    EXPECT_FALSE(model().hasDuplicateLookup());
}

}
