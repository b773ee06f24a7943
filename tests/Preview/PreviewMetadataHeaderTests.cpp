/*
 * Tests the preview header in two layers. First come the functions that turn a result, its
 * metadata and its mail message into tags, detail rows, notes text and a web link. Then comes the
 * header widget built on the fixture's pane model, whose parts are found by object name. Widget
 * tests load answers and set the result in either order, and expect the header to follow the model
 * in place. Visibility is checked with isVisibleTo against the header, so most checks run without
 * showing it.
 */
#include "PreviewHeaderTestSupport.h"

#include "App/Preview/PreviewDetailRow.h"
#include "App/Preview/PreviewFileInfo.h"
#include "App/Preview/PreviewHeaderContent.h"
#include "App/Preview/PreviewMetadataHeader.h"
#include "App/Preview/PreviewMetadataTagView.h"
#include "App/Preview/PreviewTagRow.h"
#include "App/VeltoraColors.h"
#include "App/Views/Controls/LineLimitedLabel.h"
#include "Model/SearchResultWebLink.h"

#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// Keeps tag symbols in list order, so a comparison checks both which tags appear and where.
QStringList symbols(const QList<PreviewMetadataTag> &tags)
{
    QStringList names;
    for (const PreviewMetadataTag &tag : tags)
        names.append(tag.symbol);
    return names;
}

// Reads the symbols from the tag widgets actually placed in the header, found by their shared
// object name.
QStringList shownTagSymbols(const PreviewMetadataHeader &header)
{
    QStringList names;
    for (const PreviewMetadataTagView *view :
         header.findChildren<PreviewMetadataTagView *>(QStringLiteral("previewHeader.tag")))
        names.append(view->tag().symbol);
    return names;
}

MailMessage message(const QString &senderName, const QString &senderAddress)
{
    MailMessage mail;
    mail.senderName = senderName;
    mail.senderAddress = senderAddress;
    // Every message gets the same recipients, so only the sender fields vary between cases.
    mail.recipientAddresses = QStringLiteral("ann@example.com, bo@example.com");
    return mail;
}

// Answers the desktop's requests to open web addresses instead of a browser.
class LinkRecorder final : public QObject {
    Q_OBJECT

public:
    // Qt invokes the slot named here by name through the meta-object system, so open must stay a
    // slot with this signature. The destructor removes both schemes, so later tests get the
    // default handlers back.
    LinkRecorder()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
    }
    ~LinkRecorder() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }

    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened.append(url); }
};

class PreviewMetadataHeaderTest : public LoadedPaneModelTest {
protected:
    // Declared in the derived class, so it is built after the model it shows and destroyed before
    // it.
    PreviewMetadataHeader header {&model};
};

}

// Tags follow a fixed order: size, author, modified, created, last opened, then one structure tag.
// Only facts with values appear. Size and modified date come from the result, so they show even
// with no metadata.
TEST(PreviewHeaderContentTest, FileTagsShowEachFactThatHasAValueInTheirOrder)
{
    SearchResult result;
    result.fileName = QStringLiteral("Lease.pdf");
    result.fileType = QStringLiteral("pdf");
    result.size = 1'234'567;
    result.modifiedAt = 1'700'000'000;
    FileMetadataSummary everything;
    everything.author = QStringLiteral("Ann");
    everything.createdAt = 1'600'000'000;
    everything.lastOpenedAt = 1'650'000'000;
    everything.pageCount = 12;
    FileMetadataSummary pagesOnly;
    pagesOnly.pageCount = 1;

    const struct {
        const char *name;
        const char *fileType;
        FileMetadataSummary metadata;
        std::optional<qint64> slideCount;
        QStringList symbols;
        QString structure;
    } cases[] = {
        {"nothing loaded yet", "pdf", {}, std::nullopt, {"doc.fill", "pencil"}, {}},
        {"every fact", "pdf", everything, std::nullopt,
         {"doc.fill", "person.fill", "pencil", "calendar", "clock", "doc.text.magnifyingglass"}, "12 pages"},
        {"a presentation's count", "PPTX", pagesOnly, std::nullopt, {"doc.fill", "pencil", "rectangle.stack"}, "1 page"},
        {"slides before pages", "ppt", everything, 0,
         {"doc.fill", "person.fill", "pencil", "calendar", "clock", "rectangle.stack"}, "0 slides"},
    };
    // fileType case varies, as in "PPTX" and "ppt". A presentation puts its count under
    // rectangle.stack, and a slide count, even zero, wins over pages to give "0 slides"; a pdf's
    // pages go under doc.text.magnifyingglass.
    for (const auto &c : cases) {
        result.fileType = QString::fromLatin1(c.fileType);
        const QList<PreviewMetadataTag> tags = PreviewHeaderContent::fileTags(result, c.metadata, c.slideCount);
        EXPECT_EQ(symbols(tags), c.symbols) << c.name;
        // Only the last tag's text is checked, and only when a structure is expected, since the
        // first case has none.
        if (!c.structure.isEmpty() && !tags.isEmpty()) {
            EXPECT_EQ(tags.last().label, c.structure) << c.name;
        }
    }

    // The loop leaves fileType as "ppt", so the twelve pages here come as "12 pages" under
    // rectangle.stack, not under the pdf symbol.
    const QList<PreviewMetadataTag> all = PreviewHeaderContent::fileTags(result, everything, std::nullopt);
    const QList<PreviewMetadataTag> expected {
        {"doc.fill", PreviewFileInfo::formattedSize(result.size), &VeltoraColors::success},
        {"person.fill", "Ann", &VeltoraColors::warning},
        {"pencil", PreviewFileInfo::formattedAbbreviatedDate(1'700'000'000), &VeltoraColors::error},
        {"calendar", PreviewFileInfo::formattedAbbreviatedDate(1'600'000'000), &VeltoraColors::info},
        {"clock", "Opened " + PreviewFileInfo::formattedAbbreviatedDate(1'650'000'000), &VeltoraColors::purple},
        {"rectangle.stack", "12 pages", &VeltoraColors::teal},
    };
    EXPECT_EQ(all, expected);
    EXPECT_EQ(all.first().label, QStringLiteral("1.2 MB"));
}

// The date tag shows in every case, while the sender tag and the From row need a name or an
// address. The tag takes the name when there is one, else the address. The row shows "name
// <address>" only when both are set, so the sender appears once in each.
TEST(PreviewHeaderContentTest, EmailTagsAndRowsNameTheSenderOnce)
{
    SearchResult result;
    result.sourceType = SearchSourceType::email;
    result.modifiedAt = 1'700'000'000;
    MailMessage filed = message("Ann Lee", "ann@example.com");
    filed.folderName = QStringLiteral("Inbox");
    filed.hasAttachments = true;

    const struct {
        const char *name;
        std::optional<MailMessage> mail;
        QStringList symbols;
        std::optional<QString> senderTag;
        std::optional<QString> fromRow;
    } cases[] = {
        {"not loaded", std::nullopt, {"calendar"}, std::nullopt, std::nullopt},
        {"name and address", message("Ann Lee", "ann@example.com"), {"person.fill", "calendar"}, "Ann Lee",
         "Ann Lee <ann@example.com>"},
        {"address only", message("", "ann@example.com"), {"person.fill", "calendar"}, "ann@example.com",
         "ann@example.com"},
        {"name only", message("Ann Lee", ""), {"person.fill", "calendar"}, "Ann Lee", "Ann Lee"},
        {"no sender", message("", ""), {"calendar"}, std::nullopt, std::nullopt},
        {"filed with attachments", filed, {"person.fill", "calendar", "tray", "paperclip"}, "Ann Lee",
         "Ann Lee <ann@example.com>"},
    };
    for (const auto &c : cases) {
        // The call passes empty metadata and no slide count, so every symbol comes from the result
        // and the message.
        EXPECT_EQ(symbols(PreviewHeaderContent::tags(result, {}, std::nullopt, c.mail)), c.symbols) << c.name;
        EXPECT_EQ(PreviewHeaderContent::emailSenderLabel(c.mail), c.senderTag) << c.name;
        const QList<PreviewFileDetailItem> rows = PreviewHeaderContent::detailItems(result, {}, c.mail);
        // A missing From row is compared as nullopt, so the cases without a sender check that no
        // row is made at all.
        const auto from = std::find_if(rows.begin(), rows.end(), [](const auto &row) { return row.label == "From"; });
        EXPECT_EQ(from == rows.end() ? std::nullopt : std::optional<QString>(from->value), c.fromRow) << c.name;
    }

    // The third and fourth tags are the folder and the attachment tag, after sender and date as in
    // the symbol list above.
    const QList<PreviewMetadataTag> tags = PreviewHeaderContent::emailTags(result, filed);
    EXPECT_EQ(tags[2].label, QStringLiteral("Inbox"));
    EXPECT_EQ(tags[3].label, QStringLiteral("Attachments"));
    EXPECT_EQ(PreviewHeaderContent::emailDetailItems(filed),
              (QList<PreviewFileDetailItem> {{"From", "Ann Lee <ann@example.com>"},
                                             {"To", "ann@example.com, bo@example.com"},
                                             {"Folder", "Inbox"}}));
}

// The metadata title is left out of the detail rows and keywords are joined with ", ", so a title
// alone makes no rows.
TEST(PreviewHeaderContentTest, FileRowsLeaveTheTitleToTheTitleRow)
{
    SearchResult result;
    result.fileName = QStringLiteral("Lease.pdf");
    FileMetadataSummary metadata;
    metadata.title = QStringLiteral("The lease");
    metadata.subject = QStringLiteral("Rent");
    metadata.keywords = {QStringLiteral("a"), QStringLiteral("b")};
    EXPECT_EQ(PreviewHeaderContent::detailItems(result, metadata, std::nullopt),
              (QList<PreviewFileDetailItem> {{"Subject", "Rent"}, {"Keywords", "a, b"}}));
    FileMetadataSummary titleOnly;
    titleOnly.title = QStringLiteral("The lease");
    EXPECT_TRUE(PreviewHeaderContent::detailItems(result, titleOnly, std::nullopt).isEmpty());
}

// The file type is compared without regard to case, and only "wpd" gets the "Search index: "
// prefix; the accessible name takes "Indexing notes: " instead.
TEST(PreviewHeaderContentTest, OnlyWordPerfectNotesSayTheyAreTheSearchIndexs)
{
    const struct {
        const char *fileType;
        const char *shown;
    } cases[] = {
        {"wpd", "Search index: 2 pages unreadable"},
        {"WPD", "Search index: 2 pages unreadable"},
        {"Wpd", "Search index: 2 pages unreadable"},
        {"docx", "2 pages unreadable"},
        {"pdf", "2 pages unreadable"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(PreviewHeaderContent::indexingNotesText(c.fileType, "2 pages unreadable"), c.shown) << c.fileType;
    }
    EXPECT_EQ(PreviewHeaderContent::indexingNotesAccessibleName("2 pages unreadable"),
              QStringLiteral("Indexing notes: 2 pages unreadable"));
}

// Only email results with an http or https address yield a link, and the scheme comes back
// lowercase. Other schemes, local paths and empty paths give none, and so does a file result even
// with an https path.
TEST(PreviewWebLinkTest, OnlyAMessagesWebAddressIsALink)
{
    const struct {
        SearchSourceType sourceType;
        const char *path;
        const char *expected;
    } cases[] = {
        {SearchSourceType::email, "https://outlook.office.com/mail/id/AAMk", "https://outlook.office.com/mail/id/AAMk"},
        {SearchSourceType::email, "http://mail.example.com/m/1", "http://mail.example.com/m/1"},
        {SearchSourceType::email, "HTTPS://mail.example.com/m/2", "https://mail.example.com/m/2"},
        {SearchSourceType::email, "mail://message/7", nullptr},
        {SearchSourceType::email, "/home/ann/Mail/lunch.eml", nullptr},
        {SearchSourceType::email, "file:///home/ann/run.sh", nullptr},
        {SearchSourceType::email, "javascript:alert(1)", nullptr},
        {SearchSourceType::email, "", nullptr},
        {SearchSourceType::file, "https://example.com/report.pdf", nullptr},
    };
    for (const auto &c : cases) {
        SearchResult result;
        result.sourceType = c.sourceType;
        result.path = QString::fromUtf8(c.path);
        const std::optional<QUrl> link = emailWebLinkURL(result);
        if (c.expected) {
            EXPECT_EQ(link, QUrl(QString::fromUtf8(c.expected))) << c.path;
        } else {
            EXPECT_EQ(link, std::nullopt) << c.path;
        }
    }
}

// Here load runs before setResult. With no metadata only the size and modified tags show, and the
// divider, details, coverage, notes and kind stay hidden.
TEST_F(PreviewMetadataHeaderTest, AFileWithoutMetadataShowsItsSizeAndDateAlone)
{
    const SearchResult result = fileResult(QStringLiteral("notes.txt"), QStringLiteral("txt"));
    load(result);
    header.setResult(result);
    EXPECT_EQ(shownTagSymbols(header), (QStringList {"doc.fill", "pencil"}));
    EXPECT_FALSE(header.findChild<QFrame *>(QStringLiteral("previewHeader.divider"))->isVisibleTo(&header));
    EXPECT_FALSE(header.findChild<QWidget *>(QStringLiteral("previewHeader.details"))->isVisibleTo(&header));
    EXPECT_TRUE(header.findChildren<PreviewDetailRow *>().isEmpty());
    EXPECT_FALSE(header.findChild<QWidget *>(QStringLiteral("previewHeader.coverage"))->isVisibleTo(&header));
    EXPECT_FALSE(header.findChild<QWidget *>(QStringLiteral("previewHeader.notes"))->isVisibleTo(&header));
    EXPECT_FALSE(header.findChild<QWidget *>(QStringLiteral("previewHeader.kind"))->isVisibleTo(&header));
    const auto *fileName = header.findChild<LineLimitedLabel *>(QStringLiteral("previewHeader.fileName"));
    EXPECT_EQ(fileName->fullText(), QStringLiteral("notes.txt"));
    // Without its kind beside it, the badge still stands under the name's start.
    header.resize(600, header.sizeHint().height());
    header.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));
    EXPECT_EQ(header.findChild<QWidget *>(QStringLiteral("previewHeader.badge"))->x(), fileName->x());
}

TEST_F(PreviewMetadataHeaderTest, ValuesLoadedLaterAppearInPlace)
{
    const SearchResult result = fileResult(QStringLiteral("Lease.pdf"), QStringLiteral("pdf"));
    // setResult comes before any answer, so the header shows only the result's own tags; load then
    // fills in the rest without a second setResult.
    header.setResult(result);
    EXPECT_EQ(shownTagSymbols(header), (QStringList {"doc.fill", "pencil"}));

    loaded.metadata.author = QStringLiteral("Ann");
    loaded.metadata.kind = QStringLiteral("PDF document");
    loaded.metadata.pageCount = 3;
    loaded.metadata.subject = QStringLiteral("Rent");
    loaded.indexedPage.coverage = QStringLiteral("3 of 3 pages searchable");
    load(result);
    // Three pages of a pdf add doc.text.magnifyingglass. The kind fills the kind line and the
    // subject is the only detail row.
    EXPECT_EQ(shownTagSymbols(header), (QStringList {"doc.fill", "person.fill", "pencil", "doc.text.magnifyingglass"}));
    const auto *kind = header.findChild<LineLimitedLabel *>(QStringLiteral("previewHeader.kind"));
    EXPECT_TRUE(kind->isVisibleTo(&header));
    EXPECT_EQ(kind->fullText(), QStringLiteral("PDF document"));
    EXPECT_EQ(header.findChild<QLabel *>(QStringLiteral("previewHeader.coverageText"))->text(),
              QStringLiteral("3 of 3 pages searchable"));
    EXPECT_EQ(header.shownDetailItems(), (QList<PreviewFileDetailItem> {{"Subject", "Rent"}}));
    EXPECT_TRUE(header.findChild<QFrame *>(QStringLiteral("previewHeader.divider"))->isVisibleTo(&header));
}

// Coverage shows whenever it is set, even empty, while notes need text. One fixture serves every
// case, so each case writes a new wpd file and the model reports the coverage just loaded.
TEST_F(PreviewMetadataHeaderTest, EmptyCoverageShowsItsLineButEmptyNotesShowNone)
{
    const struct {
        const char *name;
        std::optional<QString> coverage;
        std::optional<QString> notes;
        bool showsCoverage;
        bool showsNotes;
    } cases[] = {
        {"neither", std::nullopt, std::nullopt, false, false},
        {"empty coverage", QString(""), std::nullopt, true, false},
        {"empty notes", std::nullopt, QString(""), false, false},
        {"both", QString("1 of 2 pages searchable"), QString("page 2 unreadable"), true, true},
    };
    int file = 0;
    for (const auto &c : cases) {
        const SearchResult result = fileResult(QStringLiteral("doc%1.wpd").arg(++file), QStringLiteral("wpd"));
        loaded.indexedPage.coverage = c.coverage;
        loaded.extractionNotes = c.notes;
        load(result);
        header.setResult(result);
        EXPECT_EQ(model.pageCoverage(), c.coverage) << c.name;
        EXPECT_EQ(header.findChild<QWidget *>(QStringLiteral("previewHeader.coverage"))->isVisibleTo(&header),
                  c.showsCoverage)
            << c.name;
        const auto *notes = header.findChild<QWidget *>(QStringLiteral("previewHeader.notes"));
        EXPECT_EQ(notes->isVisibleTo(&header), c.showsNotes) << c.name;
        if (c.showsNotes) {
            const auto *text = header.findChild<QLabel *>(QStringLiteral("previewHeader.notesText"));
            // The notes belong to a wpd file, so the text carries the search index prefix and the
            // accessible name carries the indexing notes one.
            EXPECT_EQ(text->text(), "Search index: " + *c.notes) << c.name;
            EXPECT_EQ(text->accessibleName(), "Indexing notes: " + *c.notes) << c.name;
        }
    }
}

TEST_F(PreviewMetadataHeaderTest, ATitleAloneMakesNoDetailBlock)
{
    loaded.metadata.title = QStringLiteral("The lease agreement");
    const SearchResult result = fileResult(QStringLiteral("Lease.docx"), QStringLiteral("docx"));
    load(result);
    header.setResult(result);
    EXPECT_EQ(model.metadata().title, QStringLiteral("The lease agreement"));
    // The title reaches the model but makes no detail item, so neither the divider nor the details
    // show.
    EXPECT_TRUE(header.shownDetailItems().isEmpty());
    EXPECT_FALSE(header.findChild<QFrame *>(QStringLiteral("previewHeader.divider"))->isVisibleTo(&header));
    EXPECT_FALSE(header.findChild<QWidget *>(QStringLiteral("previewHeader.details"))->isVisibleTo(&header));
}

TEST_F(PreviewMetadataHeaderTest, DetailRowsNameKeywordsAndShowThreeLinesOfALongValue)
{
    loaded.metadata.keywords = {QStringLiteral("rent"), QStringLiteral("lease")};
    loaded.metadata.finderComment = QStringLiteral("one\ntwo\nthree\nfour\nfive");
    const SearchResult result = fileResult(QStringLiteral("Lease.odt"), QStringLiteral("odt"));
    load(result);
    header.setResult(result);
    // The height comes from heightForWidth, so the comment row gets the height its three lines
    // need at this width.
    header.resize(520, header.heightForWidth(520));
    header.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));

    const QList<PreviewDetailRow *> rows = header.findChildren<PreviewDetailRow *>();
    ASSERT_EQ(rows.size(), 2);
    // The shown label and tooltip for keywords differ from the "Keywords" item name, while a
    // comment's tooltip is just its label.
    EXPECT_EQ(rows[0]->labelCell()->text(), QStringLiteral("Document keywords"));
    EXPECT_EQ(rows[0]->labelCell()->toolTip(),
              QStringLiteral("Descriptive keywords stored with this file and reported by the file system."));
    EXPECT_EQ(rows[0]->valueCell()->text(), QStringLiteral("rent, lease"));
    EXPECT_EQ(rows[1]->labelCell()->text(), QStringLiteral("Comment"));
    EXPECT_EQ(rows[1]->labelCell()->toolTip(), QStringLiteral("Comment"));
    const LineLimitedLabel *comment = rows[1]->valueCell();
    // Five lines are cut to three, the last ending in U+2026, and the tooltip keeps the full text.
    EXPECT_EQ(comment->text().split(u'\n').size(), 3);
    EXPECT_TRUE(comment->isTruncated());
    EXPECT_TRUE(comment->text().endsWith(QChar(0x2026))) << comment->text().toStdString();
    EXPECT_EQ(comment->toolTip(), QStringLiteral("one\ntwo\nthree\nfour\nfive"));
    EXPECT_EQ(comment->height(), comment->heightForWidth(comment->width()));
}

TEST_F(PreviewMetadataHeaderTest, OnlyAMessageWithAWebAddressOffersOpenAndItOpensThatAddress)
{
    // Registered before the loop, so every click in the cases is recorded instead of opening a
    // browser.
    LinkRecorder links;
    const struct {
        const char *name;
        SearchResult result;
        bool offersOpen;
    } cases[] = {
        {"message with https", mailResult(QStringLiteral("https://outlook.office.com/mail/id/AAMk")), true},
        {"message with http", mailResult(QStringLiteral("http://mail.example.com/m/1")), true},
        {"message stored locally", mailResult(QStringLiteral("mail://message/7")), false},
        {"file", fileResult(QStringLiteral("report.pdf"), QStringLiteral("pdf")), false},
    };
    for (const auto &c : cases) {
        load(c.result);
        header.setResult(c.result);
        // The button exists for every result; only its visibility changes.
        auto *open = header.findChild<QPushButton *>(QStringLiteral("previewHeader.open"));
        ASSERT_NE(open, nullptr);
        EXPECT_EQ(open->isVisibleTo(&header), c.offersOpen) << c.name;
        if (!c.offersOpen)
            continue;
        EXPECT_EQ(open->toolTip(), QStringLiteral("Open message link"));
        // Cleared per case, so the result's path must be the only address recorded for the click.
        links.opened.clear();
        open->click();
        EXPECT_EQ(links.opened, QList<QUrl> {QUrl(c.result.path)}) << c.name;
    }
}

TEST_F(PreviewMetadataHeaderTest, AMessageShowsItsSenderFolderAndRowsOnceLoaded)
{
    MailMessage mail = message("Ann Lee", "ann@example.com");
    mail.folderName = QStringLiteral("Inbox");
    loaded.mailMessage = mail;
    const SearchResult result = mailResult(QStringLiteral("mail://message/3"));
    header.setResult(result);
    // Before the message loads, only the date from the result shows.
    EXPECT_EQ(shownTagSymbols(header), (QStringList {"calendar"}));
    load(result);
    // The message has a folder but no attachments, so tray appears and paperclip does not.
    EXPECT_EQ(shownTagSymbols(header), (QStringList {"person.fill", "calendar", "tray"}));
    EXPECT_EQ(header.shownDetailItems(),
              (QList<PreviewFileDetailItem> {{"From", "Ann Lee <ann@example.com>"},
                                             {"To", "ann@example.com, bo@example.com"},
                                             {"Folder", "Inbox"}}));
    // The title line shows the result's file name, not a field of the message.
    EXPECT_EQ(header.findChild<LineLimitedLabel *>(QStringLiteral("previewHeader.fileName"))->fullText(),
              QStringLiteral("Lunch on Friday"));
}

// At 300 wide the long author and the three date tags must wrap, while at 2000 they fit on one
// line.
TEST_F(PreviewMetadataHeaderTest, TagsGoOnToAnotherLineRatherThanOutOfView)
{
    loaded.metadata.author = QStringLiteral("Ann Lee of the Tenants' Association");
    loaded.metadata.createdAt = 1'600'000'000;
    loaded.metadata.lastOpenedAt = 1'650'000'000;
    loaded.metadata.pageCount = 40;
    const SearchResult result = fileResult(QStringLiteral("Lease.pdf"), QStringLiteral("pdf"));
    load(result);
    header.setResult(result);
    auto *tags = header.findChild<PreviewTagRow *>();
    for (const int width : {300, 2000}) {
        header.resize(width, header.heightForWidth(width));
        header.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));
        // Lets pending layout requests run before tag positions are read.
        QCoreApplication::processEvents();
        const bool wraps = width == 300;
        EXPECT_EQ(tags->lineCount() > 1, wraps) << width;
        for (const PreviewMetadataTagView *tag : tags->findChildren<PreviewMetadataTagView *>()) {
            EXPECT_LE(tag->geometry().right(), tags->width()) << width << " " << tag->tag().symbol.toStdString();
            // Each tag must end inside its row and be as wide as its size hint unless that exceeds
            // the row width, in which case it takes the row width.
            EXPECT_EQ(tag->width(), std::min(tag->sizeHint().width(), tags->width())) << width;
        }
    }
}

#include "PreviewMetadataHeaderTests.moc"
