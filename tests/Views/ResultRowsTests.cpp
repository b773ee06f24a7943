/*
 * Tests how rows of the search results table are presented. Pure ResultRowText functions are
 * checked case by case: the context line, the matched-terms badge, the folder and path texts, the
 * trimmed author and the date format. The ResultRowsTest fixture builds a ResultsTableView over
 * ResultsFixture's real search model and recording file actions. It then reads the delegate's
 * name-cell layout to check the order of elements, the AI-only terms badge, what clicking the
 * copies count does, the menu for each row kind, what each menu item does and the accent bar of
 * the selected row.
 */
#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/Duplicates/DuplicateLocationsView.h"
#include "App/Views/Results/ResultContextMenu.h"
#include "App/Views/Results/ResultRowText.h"
#include "App/Views/Results/ResultsTableDelegate.h"
#include "App/Views/Results/ResultsTableView.h"
#include "Model/LocalizedDateText.h"
#include "ResultsFixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

namespace {

// One fixed digest is shared by the three copies, so a test can check that the opened duplicate
// group is the one that was added.
const QString copiesDigest = QStringLiteral("9a0c7f7d0a8f4f1d9a2b3c4d5e6f708192a3b4c5d6e7f8091a2b3c4d5e6f7081");

// Separators become "-" so that a menu, separators included, compares as one list of strings.
QStringList itemsOf(const QMenu &menu)
{
    QStringList items;
    for (const QAction *action : menu.actions())
        items.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return items;
}

// Menu items are looked up by object name, so these lookups do not depend on the visible text.
QAction *item(const QMenu &menu, const char *name)
{
    return menu.findChild<QAction *>(QString::fromLatin1(name));
}

TEST(ResultRowText, TheContextLineIsTheAIReasonElseTheSnippetOnOneLine)
{
    struct Case {
        const char *name;
        QString snippet;
        std::optional<QString> reason;
        SearchMode mode;
        std::optional<QString> line;
    };
    // A snippet with no visible character gives no context line at all rather than an empty one.
    // NULs count as white space and fold into single spaces like tabs and line breaks, and the
    // ends are trimmed. An AI reason wins only in AI mode and only when it is not empty.
    const std::vector<Case> cases {
        {"white space and NULs only", QStringLiteral(" \t\n") + QChar(u'\0') + QStringLiteral("  "), std::nullopt,
         SearchMode::boolean, std::nullopt},
        {"tabs and line breaks fold", QStringLiteral("  the\tlease\n\nof the  farm "), std::nullopt,
         SearchMode::boolean, QStringLiteral("the lease of the farm")},
        {"a NUL between words", QStringLiteral("lease") + QChar(u'\0') + QStringLiteral("farm"), std::nullopt,
         SearchMode::boolean, QStringLiteral("lease farm")},
        {"AI reason replaces the snippet", QStringLiteral("snippet"), QStringLiteral("Mentions the lease"),
         SearchMode::ai, QStringLiteral("Mentions the lease")},
        {"AI empty reason falls back", QStringLiteral("snippet"), QStringLiteral(""), SearchMode::ai,
         QStringLiteral("snippet")},
        {"Boolean never shows the reason", QStringLiteral("snippet"), QStringLiteral("Mentions the lease"),
         SearchMode::boolean, QStringLiteral("snippet")},
    };
    // Each case starts from the same made row and sets only its snippet and reason.
    for (const Case &test : cases) {
        SearchResult row = resultRow(1);
        row.snippet = test.snippet;
        row.matchReason = test.reason;
        EXPECT_EQ(ResultRowText::contextLine(row, test.mode), test.line) << test.name;
    }
}

TEST(ResultRowText, TheTermsBadgeNamesTheFirstTermAndCountsTheOthers)
{
    struct Case {
        QStringList terms;
        QString badge;
    };
    // The badge shows the first term plus a count of the rest: five terms give "a +4", and a
    // single term shows no count.
    const std::vector<Case> cases {
        {{QStringLiteral("lease")}, QStringLiteral("lease")},
        {{QStringLiteral("notice"), QStringLiteral("lease")}, QStringLiteral("notice +1")},
        {{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e")},
         QStringLiteral("a +4")},
    };
    for (const Case &test : cases)
        EXPECT_EQ(ResultRowText::matchedTermsBadge(test.terms), test.badge) << test.terms.join(u',').toStdString();
}

TEST(ResultRowText, FolderAndPathTextsByRowKind)
{
    struct Case {
        const char *name;
        QString path;
        SearchSourceType source;
        QString folderLine;
        QString pathColumn;
    };
    // A file's folder line and path column are both its parent folder, with "/" for a file at the
    // top. A message has no folder, so its folder line is a fixed label and its path column is the
    // whole link.
    const std::vector<Case> cases {
        {"a file", QStringLiteral("/home/anna/Documents/lease.pdf"), SearchSourceType::file,
         QStringLiteral("/home/anna/Documents"), QStringLiteral("/home/anna/Documents")},
        {"a file at the top", QStringLiteral("/lease.pdf"), SearchSourceType::file, QStringLiteral("/"),
         QStringLiteral("/")},
        {"a message", QStringLiteral("https://outlook.office.com/mail/id/AAMk"), SearchSourceType::email,
         QStringLiteral("Cached email"), QStringLiteral("https://outlook.office.com/mail/id/AAMk")},
    };
    for (const Case &test : cases) {
        const SearchResult row = resultRow(1, test.path, test.source);
        EXPECT_EQ(ResultRowText::folderLine(row), test.folderLine) << test.name;
        EXPECT_EQ(ResultRowText::pathColumn(row), test.pathColumn) << test.name;
    }
}

TEST(ResultRowText, AnAuthorOfOnlyWhiteSpaceIsMissing)
{
    // Surrounding white space is trimmed. A value that trims to nothing counts as missing, just
    // like no value at all.
    EXPECT_EQ(ResultRowText::author(QStringLiteral("  Anna Berg \n")), QStringLiteral("Anna Berg"));
    EXPECT_EQ(ResultRowText::author(QStringLiteral(" \t\n")), std::nullopt);
    EXPECT_EQ(ResultRowText::author(std::nullopt), std::nullopt);
}

// The table writes a date in the locale's medium date and its time of day: no seconds and
// no English joint, in the C locale as in any other.
TEST(ResultRowText, DatesAreTheMediumDateAndTheTimeOfDay)
{
    // setDefault changes the locale for the whole process, so the default in force before the test
    // is restored at its end.
    const QLocale before;
    // 14 December 2026, 17:51:31 UTC.
    const double moment = 1'797'270'691;
    for (const QLocale &locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedKingdom),
                                  QLocale(QLocale::German, QLocale::Germany)}) {
        // dateTime takes no locale argument, so each locale is made the default before formatting.
        QLocale::setDefault(locale);
        const QString text = ResultRowText::dateTime(moment);
        EXPECT_EQ(text, LocalizedDateText::text(moment, LocalizedDateText::DateStyle::medium,
                                                LocalizedDateText::TimeStyle::hoursAndMinutes, locale))
            << locale.name().toStdString();
        // The moment ends in 31 seconds, so ":31" in the text would mean seconds were written. "
        // at " would be an English joint between the date and the time.
        EXPECT_FALSE(text.contains(QStringLiteral(":31"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral(" at "))) << text.toStdString();
    }
    QLocale::setDefault(before);
}

class ResultRowsTest : public ResultsFixture {
protected:
    // Made on first use, so tests that never call view() build no widget. It is sized and marked
    // as having indexed roots before any test uses it.
    ResultsTableView &view()
    {
        if (!m_view) {
            m_view = std::make_unique<ResultsTableView>(&search(), &m_console, nullptr, &m_fileActions);
            m_view->resize(1000, 600);
            m_view->setHasIndexedRoots(true);
        }
        return *m_view;
    }

    // Three verified copies and a lone file, searched, with their identical-copy marks.
    void searchCopies()
    {
        // Three documents under Copies share the digest as verified copies, and the fourth, under
        // Single, has none. The search therefore finds four rows, three of which have duplicate
        // matches.
        addDocuments(3, QStringLiteral("lease"), QStringLiteral("Copies"), copiesDigest);
        addDocuments(1, QStringLiteral("lease"), QStringLiteral("Single"));
        ASSERT_TRUE(searchFor(QStringLiteral("lease")));
        // Duplicate lookup can finish after the search commits, so the test waits separately for
        // the three matches.
        ASSERT_TRUE(waitUntil([&] { return search().duplicateMatches().size() == 3; }));
    }

    // Returns the index of the first displayed row that has duplicate matches, or -1 when no row
    // has any. It reads m_view directly, so view() must already have been called.
    int rowWithCopies() const
    {
        const QList<SearchResult> &rows = m_view->displayedResults();
        for (qsizetype row = 0; row < rows.size(); ++row) {
            if (m_search->duplicateMatches().contains(rows.at(row).id))
                return int(row);
        }
        return -1;
    }

    // Builds the style option a paint would receive for the row's name cell, so the layout is
    // computed for the cell's visible rect and the table's font.
    ResultsTableDelegate::NameLayout layoutOf(int row)
    {
        QStyleOptionViewItem option;
        option.initFrom(view().table());
        option.widget = view().table();
        option.font = view().table()->font();
        const QModelIndex index = view().model()->index(row, int(ResultsColumn::name));
        option.rect = view().table()->visualRect(index);
        return view().delegate()->nameLayout(option, index);
    }

    std::unique_ptr<ResultsTableView> m_view;
};

TEST_F(ResultRowsTest, LineOneShowsTheNameThenTheCopiesThenThePossibleOCRMatch)
{
    searchCopies();
    QList<SearchResult> rows = search().results();
    for (SearchResult &row : rows)
        row.ocrMatchExpression = QStringLiteral("lease");
    view().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view()));
    view().setDisplayedResults(rows, rows.size());
    const int copies = rowWithCopies();
    ASSERT_GE(copies, 0);
    const ResultsTableDelegate::NameLayout layout = layoutOf(copies);
    EXPECT_EQ(layout.copiesText, QStringLiteral("3 copies"));
    // The name, the copies count and the OCR badge must sit from left to right without
    // overlapping.
    EXPECT_LT(layout.name.right(), layout.copies.left());
    EXPECT_LT(layout.copies.right(), layout.ocrBadge.left());
    // The OCR badge is exactly as wide as its text, measured in the font ControlFonts::systemFont
    // returns for these arguments, with no extra padding.
    EXPECT_EQ(layout.ocrBadge.width(),
              QFontMetrics(ControlFonts::systemFont(view().table()->font(), 10, QFont::Medium)).horizontalAdvance(
                  ResultsTableDelegate::ocrBadgeText));
}

TEST_F(ResultRowsTest, TheTermsBadgeShowsOnlyInAIMode)
{
    struct Case {
        SearchMode mode;
        bool badge;
    };
    view().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view()));
    SearchResult row = resultRow(1);
    row.matchedTerms = {QStringLiteral("notice"), QStringLiteral("lease")};
    view().setDisplayedResults({row}, 1);
    // Boolean mode must leave termsBadge empty, while AI mode shows the first term plus the count
    // of the rest. Changing the mode can start work on the search model, so each case waits for it
    // to settle.
    for (const Case &test : {Case {SearchMode::boolean, false}, Case {SearchMode::ai, true}}) {
        search().setMode(test.mode);
        const ResultsTableDelegate::NameLayout layout = layoutOf(0);
        EXPECT_EQ(!layout.termsBadge.isEmpty(), test.badge) << toString(test.mode).toStdString();
        if (test.badge) {
            EXPECT_EQ(layout.termsText, QStringLiteral("notice +1"));
        }
        ASSERT_TRUE(settled());
    }
}

TEST_F(ResultRowsTest, ClickingTheCopiesOpensTheIdenticalLocationsUntilTheSheetCloses)
{
    searchCopies();
    view().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view()));
    view().setDisplayedResults(search().results(), search().results().size());
    const int copies = rowWithCopies();
    ASSERT_GE(copies, 0);
    const ResultsTableDelegate::NameLayout layout = layoutOf(copies);
    // Clicking the centre of the copies rect sets the view's duplicate group and opens a
    // DuplicateLocationsView as a child of the view.
    QTest::mouseClick(view().table()->viewport(), Qt::LeftButton, {}, layout.copies.center());
    ASSERT_TRUE(view().duplicateGroup().has_value());
    EXPECT_EQ(view().duplicateGroup()->digest, copiesDigest);
    auto *sheet = view().findChild<DuplicateLocationsView *>();
    ASSERT_NE(sheet, nullptr);
    // The sheet loads its locations asynchronously; once loading ends, all three copies must be
    // listed.
    ASSERT_TRUE(waitUntil([&] { return !sheet->isLoading(); }));
    EXPECT_EQ(sheet->locations().size(), 3);
    sheet->reject();
    // Rejecting the sheet clears the group, so the group exists only while the sheet is open.
    EXPECT_FALSE(view().duplicateGroup().has_value());
}

TEST_F(ResultRowsTest, EachRowKindHasItsMenu)
{
    searchCopies();
    // Picks the first row with duplicate matches and, below, the first row without. If no such row
    // is found, the lambda returns a default-constructed row, which the id check in the loop must
    // reject.
    const SearchResult withCopies = [&] {
        for (const SearchResult &row : search().results()) {
            if (search().duplicateMatches().contains(row.id))
                return row;
        }
        return SearchResult();
    }();
    const SearchResult single = [&] {
        for (const SearchResult &row : search().results()) {
            if (!search().duplicateMatches().contains(row.id))
                return row;
        }
        return SearchResult();
    }();
    struct Case {
        const char *name;
        SearchResult row;
        QStringList items;
    };
    const QStringList fileItems {QStringLiteral("Open File"),      QStringLiteral("Show in File Manager"),
                                 QStringLiteral("-"),              QStringLiteral("Copy File Path"),
                                 QStringLiteral("Copy File Name"), QStringLiteral("-"),
                                 QStringLiteral("Copy File Info")};
    // A file with copies gets a leading item for its locations plus a separator. A message gets no
    // file items at all; only a message whose path is a web link can be opened and have its link
    // copied.
    const std::vector<Case> cases {
        {"a file with copies", withCopies,
         QStringList {QStringLiteral("Show 3 identical file locations…"), QStringLiteral("-")} + fileItems},
        {"a file without copies", single, fileItems},
        {"a message without a web link", resultRow(-7, QStringLiteral("message-7"), SearchSourceType::email),
         {QStringLiteral("Copy Subject")}},
        {"a message with a web link",
         resultRow(-8, QStringLiteral("https://outlook.office.com/mail/id/AAMk"), SearchSourceType::email),
         {QStringLiteral("Open Message Link"), QStringLiteral("-"), QStringLiteral("Copy Message Link"),
          QStringLiteral("Copy Subject")}},
    };
    for (const Case &test : cases) {
        ASSERT_NE(test.row.id, 0) << test.name;
        view().setDisplayedResults({test.row}, 1);
        // contextMenu hands back a menu that the caller owns and must delete, which unique_ptr
        // does here.
        std::unique_ptr<QMenu> menu(view().contextMenu(0, nullptr));
        EXPECT_EQ(itemsOf(*menu), test.items) << test.name;
    }
}

TEST_F(ResultRowsTest, MenuItemsCopyOpenAndRevealTheirRow)
{
    struct Case {
        const char *name;
        SearchResult row;
        const char *item;
        QString clipboard;
        QStringList opened;
        QStringList revealed;
    };
    const SearchResult file = resultRow(3, QStringLiteral("/home/anna/Documents/Lease 2024.pdf"));
    SearchResult message = resultRow(-9, QStringLiteral("https://outlook.office.com/mail/id/AAMk"),
                                     SearchSourceType::email);
    message.fileName = QStringLiteral("Re: the lease");
    const std::vector<Case> cases {
        {"Copy File Path", file, "copyFilePath", file.path, {}, {}},
        {"Copy File Name", file, "copyFileName", QStringLiteral("Lease 2024.pdf"), {}, {}},
        {"Copy Subject", message, "copySubject", QStringLiteral("Re: the lease"), {}, {}},
        {"Copy Message Link", message, "copyMessageLink", QStringLiteral("https://outlook.office.com/mail/id/AAMk"), {},
         {}},
        {"Open File", file, "openFile", QString(), {file.path}, {}},
        {"Show in File Manager", file, "showInFileManager", QString(), {}, {file.path}},
    };
    // Each case clears the recorded opens and reveals and puts a known text on the clipboard. An
    // item that copies nothing therefore leaves "before" in place, and the lists it does not touch
    // stay empty.
    for (const Case &test : cases) {
        m_fileActions.opened.clear();
        m_fileActions.revealed.clear();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        view().setDisplayedResults({test.row}, 1);
        std::unique_ptr<QMenu> menu(view().contextMenu(0, nullptr));
        QAction *action = item(*menu, test.item);
        ASSERT_NE(action, nullptr) << test.name;
        action->trigger();
        EXPECT_EQ(QGuiApplication::clipboard()->text(),
                  test.clipboard.isEmpty() ? QStringLiteral("before") : test.clipboard)
            << test.name;
        EXPECT_EQ(m_fileActions.opened, test.opened) << test.name;
        EXPECT_EQ(m_fileActions.revealed, test.revealed) << test.name;
    }

    // Copy File Info is checked through its signal, which carries the whole row.
    QSignalSpy copied(&view(), &ResultsTableView::copyFileInfoRequested);
    view().setDisplayedResults({file}, 1);
    std::unique_ptr<QMenu> menu(view().contextMenu(0, nullptr));
    item(*menu, "copyFileInfo")->trigger();
    ASSERT_EQ(copied.size(), 1);
    EXPECT_EQ(copied.first().first().value<SearchResult>().path, file.path);
}

TEST_F(ResultRowsTest, TheSelectedRowShowsTheAccentBar)
{
    view().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view()));
    view().setDisplayedResults(resultRows(3), 3);
    // Selecting id 2 selects the second of the rows made with ids 1 to 3.
    view().setSelectedResultID(2);
    const QImage image = view().table()->viewport()->grab().toImage();
    const auto barColour = [&](int row) {
        const ResultsTableDelegate::NameLayout layout = layoutOf(row);
        // Layout rects are in logical pixels, so they are scaled by the device pixel ratio before
        // the grabbed image is read.
        return image.pixelColor(layout.bar.center() * image.devicePixelRatio());
    };
    // The pixel at x = 1 on the first row's bar line gives the background colour. An unselected
    // row's bar matches it; the selected row's bar must not.
    const QColor background = image.pixelColor(QPoint(1, layoutOf(0).bar.center().y()) * image.devicePixelRatio());
    EXPECT_EQ(barColour(0), background);
    EXPECT_NE(barColour(1), image.pixelColor(QPoint(1, layoutOf(1).bar.center().y()) * image.devicePixelRatio()));
}

}
