/*
 * Tests the failed-files view model and its item type against the fixture's real index and
 * scripted retrier. They cover how FailedFileItem picks its error text after a retry, and how load
 * fills both lists and counts or reports a broken load. They check that ignore and unignore move
 * rows between the lists in case-insensitive name order, refreshing health once per successful
 * move. They also check that retryAll and retrySingle log each file, mark outcomes by file rather
 * than by position, refuse overlapping runs and keep the model alive until a run ends. Looping
 * tests rebuild folder, store and model per case so nothing carries over.
 */
#include "FailedFilesFixture.h"

#include "Model/QtPrinters.h"
#include "Store/DocumentRowWriter.h"

#include <vector>

namespace {

using Result = FailedFileRetrying::Result;

TEST(FailedFileItem, ShowsARetrysOwnSentenceAfterRetry)
{
    // A record with an id and a stored error; the item takes that error as its errorMessage.
    DocumentRecord record;
    record.id = 4;
    record.fileName = QStringLiteral("scan.pdf");
    record.errorMessage = QStringLiteral("The PDF could not be read.");

    struct Case {
        const char *name;
        RetryStatus status;
        QString shown;
    };
    // Only a failed retry whose message differs from the stored one changes the shown text,
    // prefixed with "Retry: ". Pending, retrying, succeeded, and a failed retry repeating the
    // stored sentence all show the stored message.
    const std::vector<Case> cases {
        {"pending", RetryStatus::pending(), QStringLiteral("The PDF could not be read.")},
        {"retrying", RetryStatus::retrying(), QStringLiteral("The PDF could not be read.")},
        {"succeeded", RetryStatus::succeeded(), QStringLiteral("The PDF could not be read.")},
        {"failed with the stored sentence", RetryStatus::failed(QStringLiteral("The PDF could not be read.")),
         QStringLiteral("The PDF could not be read.")},
        {"failed with another sentence", RetryStatus::failed(QStringLiteral("The file is gone.")),
         QStringLiteral("Retry: The file is gone.")},
    };
    for (const Case &test : cases) {
        // A fresh item per case keeps one case's status out of the next.
        FailedFileItem item = *FailedFileItem::from(record);
        item.retryStatus = test.status;
        EXPECT_EQ(item.errorText(), test.shown) << test.name;
    }

    // Without a stored message the item falls back to "Unknown error". Without an id, from()
    // returns no item at all.
    record.errorMessage.reset();
    EXPECT_EQ(FailedFileItem::from(record)->errorMessage, QStringLiteral("Unknown error"));
    record.id.reset();
    EXPECT_FALSE(FailedFileItem::from(record).has_value());
}

using FailedFilesViewModelTest = FailedFilesFixture;

TEST_F(FailedFilesViewModelTest, LoadsBothListsAndCounts)
{
    // An empty index loads without error, with zero counts and empty lists.
    load();
    EXPECT_EQ(model()->totalFailedCount(), 0);
    EXPECT_EQ(model()->totalIgnoredCount(), 0);
    EXPECT_TRUE(model()->files().isEmpty());
    EXPECT_TRUE(model()->ignoredFiles().isEmpty());
    EXPECT_FALSE(model()->loadError().has_value());

    add(QStringLiteral("b.pdf"));
    // a.pdf has no message and sorts first, so files().first() checks the fallback text. fine.txt
    // is indexed and appears in neither list.
    add(QStringLiteral("a.pdf"), ExtractionStatus::failed, std::nullopt);
    add(QStringLiteral("c.pdf"), ExtractionStatus::ignored);
    add(QStringLiteral("fine.txt"), ExtractionStatus::indexed);
    // Dropping the model makes the next load build a fresh one over the rows just added.
    m_model.reset();
    load();
    EXPECT_EQ(model()->totalFailedCount(), 2);
    EXPECT_EQ(model()->totalIgnoredCount(), 1);
    EXPECT_EQ(names(model()->files()), QStringList({QStringLiteral("a.pdf"), QStringLiteral("b.pdf")}));
    EXPECT_EQ(model()->files().first().errorMessage, QStringLiteral("Unknown error"));
    EXPECT_EQ(names(model()->ignoredFiles()), QStringList({QStringLiteral("c.pdf")}));
    EXPECT_TRUE(model()->files().first().retryStatus.isPending());
}

TEST_F(FailedFilesViewModelTest, AFailedLoadEmptiesTheListsAndKeepsTheCountsMade)
{
    add(QStringLiteral("a.pdf"));
    // Both counts succeed; fetching the ignored documents meets a row that does not fit.
    DocumentRow damaged;
    damaged.path = QStringLiteral("/home/anna/Documents/damaged.pdf");
    damaged.status = QStringLiteral("ignored");
    // The modified time stored as the text "yesterday" is the field that does not fit.
    damaged.modifiedAtText = QStringLiteral("yesterday");
    DocumentRowWriter(databasePath()).insert(damaged);
    load();
    ASSERT_TRUE(model()->loadError().has_value());
    EXPECT_FALSE(model()->loadError()->isEmpty());
    EXPECT_TRUE(model()->files().isEmpty());
    EXPECT_TRUE(model()->ignoredFiles().isEmpty());
    // Both counts were made before the ignored fetch failed: a.pdf is counted as failed and the
    // damaged row as ignored.
    EXPECT_EQ(model()->totalFailedCount(), 1);
    EXPECT_EQ(model()->totalIgnoredCount(), 1);

    // A count that was never made stays 0.
    m_model.reset();
    // With the table renamed, every query fails, counts included.
    RawDatabase(databasePath()).execute(QStringLiteral("ALTER TABLE documents RENAME TO documents_gone;"));
    load();
    ASSERT_TRUE(model()->loadError().has_value());
    EXPECT_EQ(model()->totalFailedCount(), 0);
    EXPECT_EQ(model()->totalIgnoredCount(), 0);
}

TEST_F(FailedFilesViewModelTest, IgnoreAndUnignoreMoveRowsIntoNameOrderIgnoringCase)
{
    add(QStringLiteral("Apple.pdf"), ExtractionStatus::ignored);
    add(QStringLiteral("Cherry.pdf"), ExtractionStatus::ignored);
    add(QStringLiteral("banana.pdf"));
    add(QStringLiteral("date.pdf"));
    load();

    // Ignoring banana.pdf moves it into the ignored list at its place in name order and asks the
    // retrier for one health refresh.
    awaitInEventLoop(model()->ignore(idOf(QStringLiteral("banana.pdf"), model()->files())));
    // Byte order would put the lower-case name after both capitals.
    EXPECT_EQ(names(model()->ignoredFiles()),
              QStringList({QStringLiteral("Apple.pdf"), QStringLiteral("banana.pdf"), QStringLiteral("Cherry.pdf")}));
    EXPECT_EQ(names(model()->files()), QStringList({QStringLiteral("date.pdf")}));
    // The counts follow the move: failed goes from 2 to 1 and ignored from 2 to 3, and the store
    // agrees.
    EXPECT_EQ(model()->totalFailedCount(), 1);
    EXPECT_EQ(model()->totalIgnoredCount(), 3);
    EXPECT_EQ(m_store->ignoredDocumentCount(), 3);
    EXPECT_EQ(m_retrier->healthRefreshes, 1);

    // Cherry.pdf returns to the failed list ahead of date.pdf, and health is refreshed a second
    // time.
    awaitInEventLoop(model()->unignore(idOf(QStringLiteral("Cherry.pdf"), model()->ignoredFiles())));
    EXPECT_EQ(names(model()->files()), QStringList({QStringLiteral("Cherry.pdf"), QStringLiteral("date.pdf")}));
    EXPECT_EQ(model()->totalFailedCount(), 2);
    EXPECT_EQ(model()->totalIgnoredCount(), 2);
    EXPECT_EQ(m_store->failedDocumentCount(), 2);

    // An id that is not listed changes nothing and asks nobody.
    awaitInEventLoop(model()->ignore(idOf(QStringLiteral("Apple.pdf"), model()->ignoredFiles())));
    awaitInEventLoop(model()->unignore(-5));
    EXPECT_EQ(model()->totalFailedCount(), 2);
    EXPECT_EQ(m_store->ignoredDocumentCount(), 2);
    // Still 2 from the two successful moves, so neither stray call refreshed health.
    EXPECT_EQ(m_retrier->healthRefreshes, 2);
    EXPECT_TRUE(model()->retryLog().isEmpty());
}

TEST_F(FailedFilesViewModelTest, AFailedStatusChangeLeavesOneLogLineAndNothingElse)
{
    add(QStringLiteral("a.pdf"));
    add(QStringLiteral("b.pdf"), ExtractionStatus::ignored);
    load();
    // The trigger goes in after load, so both rows are listed but every status update now aborts.
    refuseStatusChanges();
    awaitInEventLoop(model()->ignore(model()->files().first().id));
    awaitInEventLoop(model()->unignore(model()->ignoredFiles().first().id));
    // Each refused move logs one line naming its file, and the lists, counts and health refreshes
    // are left as they were.
    ASSERT_EQ(model()->retryLog().size(), 2);
    EXPECT_TRUE(model()->retryLog().at(0).startsWith(QStringLiteral("  ✗ Could not ignore a.pdf: ")));
    EXPECT_TRUE(model()->retryLog().at(1).startsWith(QStringLiteral("  ✗ Could not un-ignore b.pdf: ")));
    EXPECT_EQ(names(model()->files()), QStringList({QStringLiteral("a.pdf")}));
    EXPECT_EQ(model()->totalFailedCount(), 1);
    EXPECT_EQ(model()->totalIgnoredCount(), 1);
    EXPECT_EQ(m_retrier->healthRefreshes, 0);
}

TEST_F(FailedFilesViewModelTest, IgnoreAllSkipsSucceededRowsAndCountsItsCandidates)
{
    struct Case {
        const char *name;
        QStringList succeeding;
        QString lastLine;
        qsizetype ignored;
    };
    // Expected last lines follow the number ignored, with the singular for one: 2 gives "Ignored 2
    // files.", 1 gives "Ignored 1 file." and 0 gives "Ignored 0 files.".
    const std::vector<Case> cases {
        {"one of three succeeded", {QStringLiteral("b.pdf")}, QStringLiteral("Ignored 2 files."), 2},
        {"two of three succeeded", {QStringLiteral("a.pdf"), QStringLiteral("b.pdf")},
         QStringLiteral("Ignored 1 file."), 1},
        {"all succeeded", {QStringLiteral("a.pdf"), QStringLiteral("b.pdf"), QStringLiteral("c.pdf")},
         QStringLiteral("Ignored 0 files."), 0},
    };
    for (const Case &test : cases) {
        // A new folder, store and model per case. The retrier's results are cleared because
        // m_retrier is shared across cases.
        m_folder = TemporaryFolder();
        m_store = std::make_shared<SQLiteIndexStore>(databasePath(), false);
        m_model.reset();
        m_retrier->results.clear();
        for (const QString &name : {QStringLiteral("a.pdf"), QStringLiteral("b.pdf"), QStringLiteral("c.pdf")}) {
            add(name);
            // Names left out of succeeding get a failing result. The others take the retrier's
            // default, which logs as "Indexed.", so ignoreAllFailed should skip them.
            if (!test.succeeding.contains(name))
                m_retrier->results.insert(name, Result {false, QStringLiteral("Still unreadable."), {}});
        }
        load();
        awaitInEventLoop(model()->retryAll());
        awaitInEventLoop(model()->ignoreAllFailed());
        EXPECT_EQ(model()->retryLog().last(), test.lastLine) << test.name;
        EXPECT_EQ(model()->ignoredFiles().size(), test.ignored) << test.name;
        EXPECT_EQ(m_store->ignoredDocumentCount(), test.ignored) << test.name;
    }
}

TEST_F(FailedFilesViewModelTest, RetryAllTriesEveryRowInTurnAndLogsEach)
{
    // With no rows, retryAll still logs its closing line and refreshes health once.
    load();
    awaitInEventLoop(model()->retryAll());
    EXPECT_EQ(model()->retryLog(), QStringList({QStringLiteral("Retry complete.")}));
    EXPECT_EQ(m_retrier->healthRefreshes, 1);

    add(QStringLiteral("a.pdf"));
    add(QStringLiteral("b.pdf"));
    add(QStringLiteral("c.pdf"));
    m_model.reset();
    load();
    // a.pdf takes the default success. b.pdf fails. c.pdf succeeds with one detail line, which the
    // log places before its outcome line.
    m_retrier->results.insert(QStringLiteral("b.pdf"), Result {false, QStringLiteral("The file is gone."), {}});
    m_retrier->results.insert(QStringLiteral("c.pdf"),
                              Result {true, QStringLiteral("Indexed."), {QStringLiteral("PDF: 3 pages")}});
    awaitInEventLoop(model()->retryAll());
    // The log format per file is "Retrying X...", then any detail lines, then "  ✓ X: message" or
    // "  ✗ X: message". "Retry complete." closes the run.
    EXPECT_EQ(model()->retryLog(), QStringList({
                                       QStringLiteral("Retrying a.pdf..."),
                                       QStringLiteral("  ✓ a.pdf: Indexed."),
                                       QStringLiteral("Retrying b.pdf..."),
                                       QStringLiteral("  ✗ b.pdf: The file is gone."),
                                       QStringLiteral("Retrying c.pdf..."),
                                       QStringLiteral("PDF: 3 pages"),
                                       QStringLiteral("  ✓ c.pdf: Indexed."),
                                       QStringLiteral("Retry complete."),
                                   }));
    EXPECT_EQ(m_retrier->retried.size(), 3);
    EXPECT_EQ(row(QStringLiteral("b.pdf"))->retryStatus, RetryStatus::failed(QStringLiteral("The file is gone.")));
    EXPECT_TRUE(row(QStringLiteral("a.pdf"))->retryStatus.isSucceeded());
    // The run reloads nothing: succeeded rows stay listed and the count stays.
    EXPECT_EQ(model()->files().size(), 3);
    EXPECT_EQ(model()->totalFailedCount(), 3);
    // The run has ended, so the model no longer reports retrying.
    EXPECT_FALSE(model()->isRetrying());

    // One row's retry adds to the log; a run of all starts it afresh.
    awaitInEventLoop(model()->retrySingle(1));
    // retrySingle(1) retries b.pdf, the row at index 1, and appends its two lines: 8 + 2 = 10.
    EXPECT_EQ(model()->retryLog().size(), 10);
    EXPECT_EQ(model()->retryLog().last(), QStringLiteral("  ✗ b.pdf: The file is gone."));
    awaitInEventLoop(model()->retrySingle(3));
    // Index 3 is past the last row (indexes 0 to 2), so nothing is retried and the log stays at
    // 10.
    EXPECT_EQ(model()->retryLog().size(), 10);
    awaitInEventLoop(model()->retryAll());
    EXPECT_EQ(model()->retryLog().first(), QStringLiteral("Retrying a.pdf..."));
    // retryAll cleared the log first, so the run again gives 8 lines.
    EXPECT_EQ(model()->retryLog().size(), 8);
}

// A retry of all rows waits on each file; meanwhile an un-ignore re-sorts the list. The
// outcomes belong to the files that were retried, not to whatever row now stands at their
// old positions.
TEST_F(FailedFilesViewModelTest, RetryAllMarksTheFilesItRetriedAfterTheListMoved)
{
    add(QStringLiteral("b.pdf"));
    add(QStringLiteral("c.pdf"));
    // b.pdf and c.pdf are failed. a.pdf is ignored, and un-ignoring it later sorts it in front of
    // both.
    add(QStringLiteral("a.pdf"), ExtractionStatus::ignored);
    load();
    m_retrier->results.insert(QStringLiteral("b.pdf"), Result {false, QStringLiteral("The file is gone."), {}});
    // While closed, the retrier holds its answers, so the run stops inside its first retry, b.pdf,
    // until open().
    m_retrier->close();
    QCoro::Task<void> run = model()->retryAll();
    ASSERT_TRUE(waitUntil([&] { return m_retrier->retried.size() == 1; }));
    // Un-ignoring a.pdf while the run is paused puts it at index 0, shifting b.pdf and c.pdf down
    // by one.
    awaitInEventLoop(model()->unignore(model()->ignoredFiles().first().id));
    ASSERT_EQ(names(model()->files()),
              QStringList({QStringLiteral("a.pdf"), QStringLiteral("b.pdf"), QStringLiteral("c.pdf")}));
    m_retrier->open();
    awaitInEventLoop(std::move(run));

    // Only the two files listed when the run began were retried. a.pdf stays pending even though
    // it now stands at b.pdf's old position.
    EXPECT_EQ(m_retrier->retried, QStringList({QStringLiteral("/home/anna/Documents/b.pdf"),
                                               QStringLiteral("/home/anna/Documents/c.pdf")}));
    EXPECT_TRUE(row(QStringLiteral("a.pdf"))->retryStatus.isPending());
    EXPECT_EQ(row(QStringLiteral("b.pdf"))->retryStatus, RetryStatus::failed(QStringLiteral("The file is gone.")));
    EXPECT_TRUE(row(QStringLiteral("c.pdf"))->retryStatus.isSucceeded());
}

// Two moves waiting on the store at once: whichever ends first, each moves its own row.
TEST_F(FailedFilesViewModelTest, MovesWaitingTogetherEachMoveTheirOwnRow)
{
    // Repeated rounds, each with a fresh folder, store and model, give different completion orders
    // of the three moves a chance to occur.
    for (int round = 0; round < 8; ++round) {
        m_folder = TemporaryFolder();
        m_store = std::make_shared<SQLiteIndexStore>(databasePath(), false);
        m_model.reset();
        add(QStringLiteral("b.pdf"));
        add(QStringLiteral("c.pdf"));
        add(QStringLiteral("d.pdf"));
        add(QStringLiteral("a.pdf"), ExtractionStatus::ignored);
        load();
        const qint64 a = idOf(QStringLiteral("a.pdf"), model()->ignoredFiles());
        const qint64 b = idOf(QStringLiteral("b.pdf"), model()->files());
        const qint64 c = idOf(QStringLiteral("c.pdf"), model()->files());
        // All three tasks are started before any is awaited, so their store writes are in flight
        // together.
        QCoro::Task<void> unignoreA = model()->unignore(a);
        QCoro::Task<void> ignoreB = model()->ignore(b);
        QCoro::Task<void> ignoreC = model()->ignore(c);
        awaitInEventLoop(std::move(unignoreA));
        awaitInEventLoop(std::move(ignoreB));
        awaitInEventLoop(std::move(ignoreC));
        // a.pdf ends in the failed list and b.pdf and c.pdf in the ignored list, with d.pdf
        // untouched, whatever order the moves finished in.
        ASSERT_EQ(names(model()->files()), QStringList({QStringLiteral("a.pdf"), QStringLiteral("d.pdf")}))
            << "round " << round;
        ASSERT_EQ(names(model()->ignoredFiles()), QStringList({QStringLiteral("b.pdf"), QStringLiteral("c.pdf")}))
            << "round " << round;
        ASSERT_EQ(model()->totalFailedCount(), 2);
        ASSERT_EQ(model()->totalIgnoredCount(), 2);
    }
}

TEST_F(FailedFilesViewModelTest, ARunningRetryHoldsItsModelAndRefusesASecondRun)
{
    add(QStringLiteral("a.pdf"));
    load();
    m_retrier->close();
    QCoro::Task<void> run = model()->retryAll();
    ASSERT_TRUE(waitUntil([&] { return m_retrier->retried.size() == 1; }));
    EXPECT_TRUE(model()->isRetrying());
    // While the run is paused, a second retryAll, a retrySingle and ignoreAllFailed all return
    // without acting: nothing more is retried and nothing is ignored.
    awaitInEventLoop(model()->retryAll());
    awaitInEventLoop(model()->retrySingle(0));
    awaitInEventLoop(model()->ignoreAllFailed());
    EXPECT_EQ(m_retrier->retried.size(), 1);
    EXPECT_EQ(model()->ignoredFiles().size(), 0);

    // The window went and dropped its model; the run still holds it to its end.
    const std::weak_ptr<FailedFilesViewModel> held = m_model;
    m_model.reset();
    EXPECT_FALSE(held.expired());
    m_retrier->open();
    awaitInEventLoop(std::move(run));
    // When the run completes, the model is destroyed, and the run's closing health refresh
    // happened once.
    EXPECT_TRUE(held.expired());
    EXPECT_EQ(m_retrier->healthRefreshes, 1);
}

}
