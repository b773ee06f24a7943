/*
 * Tests the File Types settings page, which shows one row per file-type group, each found by an
 * object name built from the group. Each row's symbol, title and subtitle are checked. Documents
 * is always on and shows a label instead of a switch. The other switches write the group's setting
 * into the model's file-type preferences and follow changes made to them. Every change is logged,
 * and a scan is scheduled only once a location is stored.
 */
#include "SettingsFixture.h"

#include "App/Settings/FileTypesPage.h"
#include "App/Settings/SettingsControls.h"

#include <QCheckBox>

namespace {

class FileTypesPageTest : public SettingsFixture {
protected:
    void showPage() { window().selectPage(SettingsPage::fileTypes); }

    // A row is looked up by "fileTypes." plus the group name. Its switch is a child named
    // "fileTypes.row.switch", so toggle returns null for a row that has none.
    QWidget *row(FileTypeGroup group) const { return find<QWidget>(QStringLiteral("fileTypes.") + toString(group)); }
    QCheckBox *toggle(FileTypeGroup group) const
    {
        return row(group)->findChild<QCheckBox *>(QStringLiteral("fileTypes.row.switch"));
    }
};

} // namespace

TEST_F(FileTypesPageTest, EveryGroupHasItsRowAndOnlyDocumentsHasNoSwitch)
{
    showPage();
    const struct {
        FileTypeGroup group;
        const char *symbol;
        const char *title;
        const char *subtitle;
    } cases[] = {
        {FileTypeGroup::documents, "doc.richtext", "Documents", "doc, docx, odt, pages, pdf, wpd"},
        {FileTypeGroup::plainText, "doc.text.fill", "Plain Text", "csv, log, md, txt"},
        {FileTypeGroup::sourceCode, "chevron.left.forwardslash.chevron.right", "Source Code",
         "js, json, py, swift, ts, xml, yaml, yml"},
        {FileTypeGroup::spreadsheet, "tablecells", "Spreadsheets", "numbers, ods, xls, xlsx"},
        {FileTypeGroup::presentation, "rectangle.on.rectangle", "Presentations", "key, odp, ppt, pptx"},
        {FileTypeGroup::rtfHtml, "doc.text.image", "RTF & HTML", "htm, html, rtf, rtfd"},
        {FileTypeGroup::email, "envelope", "Email files", "Local EML, EMLX, and legacy OLK message files"},
        {FileTypeGroup::images, "photo", "Image Text (OCR)", "heic, jpeg, jpg, png, tif, tiff"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.title);
        const QWidget *shown = row(testCase.group);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->findChild<SettingsSymbol *>()->symbol(), QString::fromLatin1(testCase.symbol));
        // Titles and subtitles are compared as UTF-8, since "RTF & HTML" and similar text go
        // through fromUtf8.
        EXPECT_EQ(shown->findChild<QLabel *>(QStringLiteral("fileTypes.row.title"))->text(),
                  QString::fromUtf8(testCase.title));
        EXPECT_EQ(shown->findChild<QLabel *>(QStringLiteral("fileTypes.row.subtitle"))->text(),
                  QString::fromUtf8(testCase.subtitle));
        const bool documents = testCase.group == FileTypeGroup::documents;
        // Only Documents lacks a switch, and only it shows the always-on label. The switch on
        // every other row is named after that row's title.
        EXPECT_EQ(toggle(testCase.group) == nullptr, documents);
        EXPECT_EQ(shown->findChild<QLabel *>(QStringLiteral("fileTypes.row.alwaysOn")) != nullptr, documents);
        if (!documents) {
            EXPECT_EQ(toggle(testCase.group)->accessibleName(), QString::fromUtf8(testCase.title));
        }
    }

    // A divider under every row but the last.
    const QWidget *page = find<QWidget>(QStringLiteral("fileTypes"));
    // Eight rows with a divider under each row except the last give seven dividers.
    EXPECT_EQ(page->findChildren<SettingsDivider *>().size(), 7);
    QWidget *last = row(FileTypeGroup::images);
    const QWidget *card = last->parentWidget();
    int lowestDivider = 0;
    for (const SettingsDivider *divider : card->findChildren<SettingsDivider *>())
        lowestDivider = std::max(lowestDivider, divider->y());
    window().resize(SettingsWindow::idealWindowSize);
    QCoreApplication::processEvents();
    // The lowest divider in the card must not sit below the top of the images row, so no divider
    // follows the last row.
    EXPECT_LT(lowestDivider, last->y() + 1);
}

TEST_F(FileTypesPageTest, ASwitchWritesThePreferencesAndFollowsThem)
{
    showPage();
    FileTypePreferences &preferences = model().fileTypePreferences();
    EXPECT_FALSE(toggle(FileTypeGroup::spreadsheet)->isChecked());
    // Spreadsheets starts unchecked. Clicking it enables the group in the model and writes the
    // preferences key.
    toggle(FileTypeGroup::spreadsheet)->click();
    EXPECT_TRUE(preferences.isEnabled(FileTypeGroup::spreadsheet));
    EXPECT_TRUE(m_preferences.contains(FileTypePreferences::settingsKey));

    // Changes made directly to the model's preferences must show up on the switches, in both
    // directions.
    preferences.setEnabled(true, FileTypeGroup::images);
    EXPECT_TRUE(toggle(FileTypeGroup::images)->isChecked());
    preferences.setEnabled(false, FileTypeGroup::spreadsheet);
    EXPECT_FALSE(toggle(FileTypeGroup::spreadsheet)->isChecked());
}

TEST_F(FileTypesPageTest, EachChangeReconfiguresIndexingAndScansOnlyWhenALocationExists)
{
    for (const bool withLocation : {false, true}) {
        SCOPED_TRACE(withLocation ? "with a location" : "without a location");
        if (withLocation)
            storeRoot(makeFolder(QStringLiteral("Notes")));
        // The coordinator must be idle first, so a scan left from setup is not counted as one
        // caused by the toggling.
        ASSERT_TRUE(waitUntil([&] { return !coordinator().hasScanTask() && !coordinator().queuedFullScanReason(); }));
        showPage();
        // The console is cleared so that the messages read below come only from the two clicks.
        model().debugConsole().clear();
        toggle(FileTypeGroup::plainText)->click();
        toggle(FileTypeGroup::plainText)->click();
        const QStringList messages = logged(DebugLogLevel::info);
        // Each of the two clicks logs one update. The scan is scheduled only when a location
        // exists, and the two clicks leave plain text unchecked again.
        EXPECT_EQ(messages.filter(QStringLiteral("File type preferences updated: ")).size(), 2);
        EXPECT_EQ(messages.contains(QStringLiteral("Scheduling scan: file-type-change")), withLocation);
        EXPECT_FALSE(toggle(FileTypeGroup::plainText)->isChecked());
    }
}
