/*
 * Tests the failed-files window over the fixture's model. It checks which named child widgets are
 * visible and enabled while loading, empty, failed to load, retrying and idle. It also covers how
 * the list model exposes per-row actions, and how row buttons, keys and the log's copy button
 * reach the model and the recorded file actions. Widgets are found by object name, so the tests
 * depend on those names. Row geometry comes from FailedFileDelegate's static textRect and
 * buttonRect, fed a style option built as the list would build it. The last test closes a sheet
 * mid-retry and checks that the run still finishes and releases the model.
 */
#include "FailedFilesFixture.h"

#include "App/Views/FailedFiles/FailedFilesListModel.h"
#include "App/Views/FailedFiles/FailedFilesView.h"
#include "App/Views/Sheet.h"
#include "App/Views/Theme/AppearanceController.h"
#include "Common/ColourContrast.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

using Result = FailedFileRetrying::Result;

class FailedFilesViewTest : public FailedFilesFixture {
protected:
    std::unique_ptr<FailedFilesView> openWindow()
    {
        // The fixture's RecordingFileActions receives open and reveal requests. The window is
        // sized to its hint, shown, and then waited on until exposed, so grabs and clicks land on
        // a painted window.
        auto window = std::make_unique<FailedFilesView>(model(), nullptr, &m_fileActions);
        window->resize(window->sizeHint());
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }

    // A failed load also ends loading, which the empty-state test relies on.
    static bool loaded(const FailedFilesView &window) { return !window.isLoading(); }

    template<typename T = QWidget>
    static T *child(const FailedFilesView &window, const char *name)
    {
        // Returns nullptr if no child of type T has that object name.
        return window.findChild<T *>(QString::fromLatin1(name));
    }

    static bool shows(const FailedFilesView &window, const char *name)
    {
        const QWidget *widget = child(window, name);
        // A missing widget counts as not shown. isVisible also needs every ancestor to be visible.
        return widget && widget->isVisible();
    }

    static QString emptyTitle(const FailedFilesView &window)
    {
        // The title is read only while the empty state is visible; otherwise an empty string comes
        // back.
        return shows(window, "failedFilesEmptyState") ? child<QLabel>(window, "failedFilesEmptyTitle")->text()
                                                       : QString();
    }

    static bool rowOffersRetry(const FailedFilesView &window, int row)
    {
        // An index past the last row gives an invalid QVariant, which converts to false.
        return window.listModel()->index(row).data(FailedFilesListModel::RetryActionsRole).toBool();
    }

    RecordingFileActions m_fileActions;
};

// The chosen section reads at a glance: its segment's fill stands apart from the other's by
// at least 3:1, in light and in dark.
TEST_F(FailedFilesViewTest, TheChosenSectionStandsOutInLightAndDark)
{
    auto window = openWindow();
    const QPalette before = QApplication::palette();
    for (const bool dark : {false, true}) {
        const QColor accent = QColor::fromRgbF(0.20f, 0.45f, 0.85f);
        QApplication::setPalette(dark ? AppearanceController::darkPalette(accent)
                                      : AppearanceController::lightPalette(accent));
        // processEvents lets the palette change reach the widgets before the grab.
        QCoreApplication::processEvents();
        const QImage image = window->grab().toImage();
        const auto fill = [&](const char *name) {
            const QWidget *segment = child(*window, name);
            // Samples the grabbed image 5 pixels in from the segment's left edge at half its
            // height, mapped through the window.
            return shownColour(image, window.get(), segment, QPoint(5, segment->height() / 2));
        };
        EXPECT_GE(contrastRatio(fill("failedFilesFailedSection"), fill("failedFilesIgnoredSection")), 3.0)
            << dark << ' ' << fill("failedFilesFailedSection").name().toStdString() << " beside "
            << fill("failedFilesIgnoredSection").name().toStdString();
    }
    // Restores the application palette so later tests start from it.
    QApplication::setPalette(before);
}

TEST_F(FailedFilesViewTest, ShowsLoadingUntilTheFirstLoadHasEnded)
{
    add(QStringLiteral("a.pdf"));
    // The hold keeps the load from finishing until release(), so the loading state can be
    // inspected.
    UserInitiatedPoolHold hold;
    auto window = openWindow();
    EXPECT_TRUE(window->isLoading());
    EXPECT_TRUE(shows(*window, "failedFilesLoading"));
    EXPECT_FALSE(child<QPushButton>(*window, "failedFilesRetryAll")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(*window, "failedFilesIgnoreAll")->isEnabled());
    // The loading indicator covers the ignored section as well.
    window->setSection(FailedFilesSection::ignored);
    EXPECT_TRUE(shows(*window, "failedFilesLoading"));
    window->setSection(FailedFilesSection::failed);

    hold.release();
    ASSERT_TRUE(waitUntil([&] { return loaded(*window); }));
    EXPECT_TRUE(shows(*window, "failedFilesList"));
    EXPECT_EQ(window->listModel()->rowCount(), 1);
    EXPECT_TRUE(child<QPushButton>(*window, "failedFilesRetryAll")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(*window, "failedFilesIgnoreAll")->isEnabled());
    // Each section button carries its list's count in brackets.
    EXPECT_EQ(child<QToolButton>(*window, "failedFilesFailedSection")->text(), QStringLiteral("Failed (1)"));
    EXPECT_EQ(child<QToolButton>(*window, "failedFilesIgnoredSection")->text(), QStringLiteral("Ignored (0)"));
    // No log until its first line.
    EXPECT_FALSE(shows(*window, "failedFilesLogSection"));
}

TEST_F(FailedFilesViewTest, EmptyListsAndAFailedLoadShowTheirOwnState)
{
    struct Case {
        const char *name;
        bool breakLoad;
        FailedFilesSection section;
        QString title;
        bool detail;
    };
    const std::vector<Case> cases {
        {"no failed files", false, FailedFilesSection::failed, QStringLiteral("No failed files"), false},
        {"no ignored files", false, FailedFilesSection::ignored, QStringLiteral("No ignored files"), false},
        {"a failed load, failed section", true, FailedFilesSection::failed, QStringLiteral("Failed to load"), true},
        {"a failed load, ignored section", true, FailedFilesSection::ignored, QStringLiteral("Failed to load"), true},
    };
    for (const Case &test : cases) {
        m_folder = TemporaryFolder();
        m_store = std::make_shared<SQLiteIndexStore>(databasePath(), false);
        m_model.reset();
        // Renaming the table before the window opens makes its first load fail.
        if (test.breakLoad)
            RawDatabase(databasePath()).execute(QStringLiteral("ALTER TABLE documents RENAME TO documents_gone;"));
        auto window = openWindow();
        ASSERT_TRUE(waitUntil([&] { return loaded(*window); })) << test.name;
        window->setSection(test.section);
        EXPECT_EQ(emptyTitle(*window), test.title) << test.name;
        EXPECT_EQ(shows(*window, "failedFilesEmptyDetail"), test.detail) << test.name;
        if (test.detail) {
            // The detail label shows the model's load error verbatim.
            EXPECT_EQ(child<QLabel>(*window, "failedFilesEmptyDetail")->text(), *model()->loadError()) << test.name;
        }
        // Retry All is shown only on the failed section. In every case both bulk buttons are
        // disabled, since there are no failed rows to act on.
        EXPECT_EQ(shows(*window, "failedFilesRetryAll"), test.section == FailedFilesSection::failed) << test.name;
        EXPECT_FALSE(child<QPushButton>(*window, "failedFilesRetryAll")->isEnabled()) << test.name;
        EXPECT_FALSE(child<QPushButton>(*window, "failedFilesIgnoreAll")->isEnabled()) << test.name;
    }
}

TEST_F(FailedFilesViewTest, ARetryHidesRowActionsAndShowsItsProgress)
{
    add(QStringLiteral("a.pdf"));
    add(QStringLiteral("b.pdf"));
    add(QStringLiteral("c.pdf"), ExtractionStatus::ignored);
    m_retrier->results.insert(QStringLiteral("b.pdf"), Result {false, QStringLiteral("The file is gone."), {}});
    auto window = openWindow();
    ASSERT_TRUE(waitUntil([&] { return loaded(*window); }));
    EXPECT_TRUE(rowOffersRetry(*window, 0));

    // Retries wait from here, so the run can be observed mid-way after its first file.
    m_retrier->close();
    child<QPushButton>(*window, "failedFilesRetryAll")->click();
    ASSERT_TRUE(waitUntil([&] { return m_retrier->retried.size() == 1; }));
    // While the run goes on, neither failed row offers its retry actions.
    EXPECT_FALSE(rowOffersRetry(*window, 0));
    EXPECT_FALSE(rowOffersRetry(*window, 1));
    EXPECT_TRUE(shows(*window, "failedFilesRetrying"));
    EXPECT_FALSE(child<QPushButton>(*window, "failedFilesRetryAll")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(*window, "failedFilesIgnoreAll")->isEnabled());
    EXPECT_TRUE(shows(*window, "failedFilesLogSection"));
    // The retrying indicator stays on the ignored section, where Retry All is hidden.
    window->setSection(FailedFilesSection::ignored);
    EXPECT_TRUE(shows(*window, "failedFilesRetrying"));
    EXPECT_FALSE(shows(*window, "failedFilesRetryAll"));
    // Un-ignore stays offered while a retry runs.
    EXPECT_TRUE(FailedFileDelegate::actions(window->listModel()->index(0))
                    .contains(FailedFileDelegate::Action::unignore));
    window->setSection(FailedFilesSection::failed);

    m_retrier->open();
    ASSERT_TRUE(waitUntil([&] { return !model()->isRetrying(); }));
    EXPECT_FALSE(shows(*window, "failedFilesRetrying"));
    // The succeeded row keeps no Retry or Ignore; the failed one offers them again.
    EXPECT_EQ(window->listModel()->index(0).data(FailedFilesListModel::StatusRole).toInt(), 2);
    EXPECT_FALSE(rowOffersRetry(*window, 0));
    EXPECT_TRUE(rowOffersRetry(*window, 1));
    EXPECT_EQ(window->listModel()->index(1).data(FailedFilesListModel::ErrorTextRole).toString(),
              QStringLiteral("Retry: The file is gone."));
    // The log view holds the model's log lines joined by line feeds.
    EXPECT_EQ(child<QPlainTextEdit>(*window, "failedFilesLog")->toPlainText(), model()->retryLog().join(u'\n'));
}

TEST_F(FailedFilesViewTest, RowButtonsActOnTheirOwnRow)
{
    add(QStringLiteral("a.pdf"));
    add(QStringLiteral("b.pdf"));
    auto window = openWindow();
    ASSERT_TRUE(waitUntil([&] { return loaded(*window); }));
    const QModelIndex second = window->listModel()->index(1);
    // trigger acts on the index it is given, so both requests name b.pdf, the second row.
    window->trigger(FailedFileDelegate::Action::open, second);
    window->trigger(FailedFileDelegate::Action::reveal, second);
    EXPECT_EQ(m_fileActions.opened, QStringList({QStringLiteral("/home/anna/Documents/b.pdf")}));
    EXPECT_EQ(m_fileActions.revealed, QStringList({QStringLiteral("/home/anna/Documents/b.pdf")}));

    // From the keyboard: the current row's Ignore.
    window->list()->setFocus();
    window->list()->setCurrentIndex(window->listModel()->index(0));
    // Delete ignores the current row. The move finishes asynchronously, hence the waitUntil.
    QTest::keyClick(window->list(), Qt::Key_Delete);
    ASSERT_TRUE(waitUntil([&] { return model()->ignoredFiles().size() == 1; }));
    EXPECT_EQ(names(model()->ignoredFiles()), QStringList({QStringLiteral("a.pdf")}));
    EXPECT_EQ(child<QToolButton>(*window, "failedFilesIgnoredSection")->text(), QStringLiteral("Ignored (1)"));

    // A click on a row's drawn button.
    window->setSection(FailedFilesSection::ignored);
    // Builds the style option the list would paint row 0 with, to find where the delegate draws
    // its unignore button.
    QStyleOptionViewItem option;
    option.initFrom(window->list());
    option.rect = window->list()->visualRect(window->listModel()->index(0));
    option.widget = window->list();
    const QRect unignore =
        FailedFileDelegate::buttonRect(option, window->listModel()->index(0), FailedFileDelegate::Action::unignore);
    ASSERT_TRUE(unignore.isValid());
    // The click goes at the button's centre in viewport coordinates. It un-ignores the only
    // ignored row, bringing the failed list back to two.
    QTest::mouseClick(window->list()->viewport(), Qt::LeftButton, {}, unignore.center());
    ASSERT_TRUE(waitUntil([&] { return model()->files().size() == 2; }));
}

// At every width the window takes, from its narrowest, a row's name, path and error keep at
// least half the row, and each of its buttons lies in the row, clear of the text, where a
// click presses it.
TEST_F(FailedFilesViewTest, RowTextKeepsHalfTheRowAndItsButtonsStayPressable)
{
    // A long name pushes the row's text against its buttons.
    add(QStringLiteral("Quarterly statement of the allotment association.pdf"));
    add(QStringLiteral("b.pdf"), ExtractionStatus::ignored);
    auto window = openWindow();
    ASSERT_TRUE(waitUntil([&] { return loaded(*window); }));
    QListView *list = window->list();
    for (const FailedFilesSection section : {FailedFilesSection::failed, FailedFilesSection::ignored}) {
        window->setSection(section);
        for (const int width : {580, 640, 1000}) {
            const std::string name = std::to_string(width) + (section == FailedFilesSection::failed ? " failed" : " ignored");
            window->resize(width, 520);
            // Waits until the list's viewport has followed the resize to within 60 pixels of the
            // window width.
            ASSERT_TRUE(waitUntil([&] { return list->viewport()->width() > width - 60; })) << name;
            QCoreApplication::processEvents();
            const QModelIndex first = window->listModel()->index(0);
            QStyleOptionViewItem option;
            option.initFrom(list);
            option.rect = list->visualRect(first);
            option.widget = list;
            const QRect text = FailedFileDelegate::textRect(option, first);
            // For example, a 560-pixel viewport needs a text rect at least 280 wide.
            EXPECT_GE(text.width(), list->viewport()->width() / 2) << name;
            EXPECT_TRUE(option.rect.contains(text)) << name;
            // Each offered action's button must lie inside the row and miss the text rect.
            for (const FailedFileDelegate::Action action : FailedFileDelegate::actions(first)) {
                const QRect button = FailedFileDelegate::buttonRect(option, first, action);
                EXPECT_TRUE(option.rect.contains(button)) << name;
                EXPECT_FALSE(button.intersects(text)) << name;
            }
            const qsizetype revealed = m_fileActions.revealed.size();
            const QRect reveal = FailedFileDelegate::buttonRect(option, first, FailedFileDelegate::Action::reveal);
            // A real click at the reveal button's centre must add exactly one reveal request.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, reveal.center());
            EXPECT_EQ(m_fileActions.revealed.size(), revealed + 1) << name;
        }
    }
}

TEST_F(FailedFilesViewTest, CopyPutsTheLogLinesWithoutATrailingLineFeed)
{
    add(QStringLiteral("a.pdf"));
    auto window = openWindow();
    ASSERT_TRUE(waitUntil([&] { return loaded(*window); }));
    // With the default scripted result, one retry gives exactly two log lines.
    awaitInEventLoop(model()->retrySingle(0));
    ASSERT_EQ(model()->retryLog().size(), 2);
    child<QToolButton>(*window, "failedFilesCopyLog")->click();
    // The lines are joined by line feeds, with none after the last.
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("Retrying a.pdf...\n  ✓ a.pdf: Indexed."));
}

TEST_F(FailedFilesViewTest, EscapeClosesAndARetryGoesOnWithoutItsWindow)
{
    add(QStringLiteral("a.pdf"));
    QWidget main;
    main.resize(800, 600);
    main.show();
    // main owns the window, not the test. The QPointer tells when the closed sheet has been
    // deleted.
    auto *window = new FailedFilesView(model(), &main, &m_fileActions);
    const QPointer<FailedFilesView> guard(window);
    Sheet::present(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(waitUntil([&] { return loaded(*window); }));
    m_retrier->close();
    child<QPushButton>(*window, "failedFilesRetryAll")->click();
    ASSERT_TRUE(waitUntil([&] { return m_retrier->retried.size() == 1; }));

    // Taken before Escape is pressed. The sheet then finishes with QDialog::Rejected.
    QCoro::Task<std::optional<int>> finished = Sheet::finished(window);
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(awaitInEventLoop(std::move(finished)), std::optional<int>(QDialog::Rejected));
    // The window is deleted while its retry is still held at the retrier.
    ASSERT_TRUE(waitUntil([&] { return guard.isNull(); }));

    const std::weak_ptr<FailedFilesViewModel> held = m_model;
    m_model.reset();
    // Opening the retrier lets the run finish without its window. The model then expires, and
    // health was refreshed once.
    m_retrier->open();
    ASSERT_TRUE(waitUntil([&] { return held.expired(); }));
    EXPECT_EQ(m_retrier->healthRefreshes, 1);
}

}
