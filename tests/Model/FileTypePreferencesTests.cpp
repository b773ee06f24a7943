/*
 * Tests the file type groups and the preferences that record which groups are enabled. The fixture
 * builds an AppPreferences store over a settings file in a temporary folder, optionally seeded
 * with raw bytes under FileTypePreferences::settingsKey, and can count the store's valueChanged
 * signals around an action. The tests check three things. Loading always adds documents, leaves
 * the stored bytes as they were, and falls back to documents alone on malformed data. Switching
 * writes only real changes, keeps unknown group names for the next instance, and keeps documents
 * on.
 */
#include "Model/AppPreferences.h"
#include "Model/FileTypeGroup.h"
#include "Model/FileTypePreferences.h"
#include "Model/ImageFileExtensions.h"

#include "Common/TemporaryFolder.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using Groups = QSet<QString>;

// The extension set expected of the documents group, reused to check enabledExtensions.
const Groups documentExtensions {"pdf", "doc", "docx", "wpd", "pages", "odt"};

class FileTypePreferencesTest : public ::testing::Test {
protected:
    // With nullopt the key stays unset. Otherwise the bytes are stored with setData before any
    // FileTypePreferences reads the store.
    std::unique_ptr<AppPreferences> storeWith(const std::optional<QByteArray> &data)
    {
        auto store = std::make_unique<AppPreferences>(m_folder.filePath("settings.json"));
        if (data)
            store->setData(FileTypePreferences::settingsKey, *data);
        return store;
    }

    // How many values the action changed in the store.
    static int writesOf(AppPreferences &store, const std::function<void()> &action)
    {
        int writes = 0;
        // The connection is removed before returning, so the lambda, which holds a reference to
        // the local counter, never fires after the counter is gone.
        const auto connection = QObject::connect(&store, &AppPreferences::valueChanged, [&writes] { ++writes; });
        action();
        QObject::disconnect(connection);
        return writes;
    }

    // gtest builds a fresh fixture for each test, so each test gets its own folder and settings
    // file.
    TemporaryFolder m_folder;
};

}

TEST(FileTypeGroup, GroupsTextsAndExtensions)
{
    // The texts table below is indexed in the same order as allFileTypeGroups, so a reordering of
    // the groups fails here.
    ASSERT_EQ(allFileTypeGroups.size(), 8u);
    const char *const texts[] = {"documents", "plainText",   "sourceCode", "spreadsheet",
                                 "presentation", "rtfHtml", "email",      "images"};
    for (std::size_t i = 0; i < allFileTypeGroups.size(); ++i) {
        EXPECT_EQ(toString(allFileTypeGroups[i]), texts[i]);
        EXPECT_EQ(fromString<FileTypeGroup>(QString::fromLatin1(texts[i])), allFileTypeGroups[i]);
    }
    // fromString matches the texts exactly: a different case ("Documents", "rtfhtml"), a near miss
    // ("image") or an empty string gives nullopt.
    for (const char *other : {"Documents", "image", "", "rtfhtml"})
        EXPECT_EQ(fromString<FileTypeGroup>(QString::fromLatin1(other)), std::nullopt) << other;

    EXPECT_EQ(title(FileTypeGroup::rtfHtml), "RTF & HTML");
    EXPECT_EQ(title(FileTypeGroup::images), "Image Text (OCR)");
    EXPECT_EQ(extensions(FileTypeGroup::documents), documentExtensions);
    // Comparing addresses shows that the images group returns a reference to the very set
    // imageFileExtensions() returns.
    EXPECT_EQ(&extensions(FileTypeGroup::images), &imageFileExtensions());
    EXPECT_EQ(imageFileExtensions(), Groups({"jpg", "jpeg", "png", "tif", "tiff", "heic"}));
    // The subtitle is the group's extensions sorted and joined with ", ". For example, pdf, doc,
    // docx, wpd, pages and odt become "doc, docx, odt, pages, pdf, wpd". Email has fixed text
    // instead.
    EXPECT_EQ(subtitle(FileTypeGroup::documents), "doc, docx, odt, pages, pdf, wpd");
    EXPECT_EQ(subtitle(FileTypeGroup::sourceCode), "js, json, py, swift, ts, xml, yaml, yml");
    EXPECT_EQ(subtitle(FileTypeGroup::images), "heic, jpeg, jpg, png, tif, tiff");
    EXPECT_EQ(subtitle(FileTypeGroup::email), "Local EML, EMLX, and legacy OLK message files");

    // No extension belongs to two groups.
    Groups seen;
    // seen gathers the extensions of the groups checked so far, so any overlap with an earlier
    // group fails with the later group's name.
    for (FileTypeGroup group : allFileTypeGroups) {
        EXPECT_FALSE(seen.intersects(extensions(group))) << toString(group).toStdString();
        seen.unite(extensions(group));
    }
}

// Each case seeds the store, records the stored bytes, then loads. enabledGroups must match, and
// the bytes must be unchanged, so documents is added in memory only. An array holding a non-string
// (["images", 3]), an object or non-JSON is refused whole. An unknown name such as futureGroup is
// kept.
TEST_F(FileTypePreferencesTest, LoadingAddsDocumentsAndWritesNothing)
{
    const struct {
        std::optional<QByteArray> stored;
        Groups expected;
    } cases[] = {
        {std::nullopt, {"documents"}},
        {QByteArray("[\"images\"]"), {"images", "documents"}},
        {QByteArray("[]"), {"documents"}},
        {QByteArray("[\"images\", 3]"), {"documents"}},
        {QByteArray("{\"images\": true}"), {"documents"}},
        {QByteArray("not json"), {"documents"}},
        {QByteArray("[\"futureGroup\", \"email\"]"), {"futureGroup", "email", "documents"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored.value_or("(none)").toStdString());
        auto store = storeWith(c.stored);
        const std::optional<QByteArray> before = store->dataValue(FileTypePreferences::settingsKey);
        FileTypePreferences preferences(*store);
        EXPECT_EQ(preferences.enabledGroups(), c.expected);
        EXPECT_EQ(store->dataValue(FileTypePreferences::settingsKey), before);
    }

    // Text where raw bytes belong is no list of groups.
    auto store = storeWith(std::nullopt);
    // The same JSON stored through setString rather than setData is not read as a list, leaving
    // documents alone.
    store->setString(FileTypePreferences::settingsKey, QStringLiteral("[\"images\"]"));
    EXPECT_EQ(FileTypePreferences(*store).enabledGroups(), Groups {"documents"});
}

TEST_F(FileTypePreferencesTest, SwitchingStoresOnlyChanges)
{
    // The store starts with only a group name this build does not know.
    auto store = storeWith(QByteArray("[\"futureGroup\"]"));
    FileTypePreferences preferences(*store);
    int notified = 0;
    QObject::connect(&preferences, &FileTypePreferences::enabledGroupsChanged, [&notified] { ++notified; });

    // futureGroup adds no extensions, so only the documents group added on load contributes.
    EXPECT_EQ(preferences.enabledExtensions(), documentExtensions);
    EXPECT_EQ(writesOf(*store, [&] { preferences.setEnabled(true, FileTypeGroup::images); }), 1);
    EXPECT_EQ(preferences.enabledExtensions(), documentExtensions + imageFileExtensions());
    EXPECT_TRUE(preferences.isEnabled(FileTypeGroup::images));

    // Already on: observers hear of it, the store does not.
    EXPECT_EQ(writesOf(*store, [&] { preferences.setEnabled(true, FileTypeGroup::images); }), 0);
    // Two calls, two notifications: enabledGroupsChanged is emitted even when the group was
    // already on, while the second call wrote nothing.
    EXPECT_EQ(notified, 2);

    // Switching documents off is ignored completely: no write, no notification, and the group
    // stays on.
    EXPECT_EQ(writesOf(*store, [&] { preferences.setEnabled(false, FileTypeGroup::documents); }), 0);
    EXPECT_EQ(notified, 2);
    EXPECT_TRUE(preferences.isEnabled(FileTypeGroup::documents));

    // Another instance (the next launch) sees the unknown group kept and images on.
    EXPECT_EQ(FileTypePreferences(*store).enabledGroups(), Groups({"documents", "futureGroup", "images"}));

    // Documents removed by a direct assignment still count as on.
    preferences.setEnabledGroups({"email"});
    // After setEnabledGroups({"email"}), documents still counts as enabled and contributes
    // extensions. The stored bytes are exactly ["email"], so documents is not written and
    // futureGroup and images are gone.
    EXPECT_TRUE(preferences.isEnabled(FileTypeGroup::documents));
    EXPECT_FALSE(preferences.isEnabled(FileTypeGroup::images));
    EXPECT_EQ(preferences.enabledExtensions(), documentExtensions + extensions(FileTypeGroup::email));
    EXPECT_EQ(store->dataValue(FileTypePreferences::settingsKey), QByteArray("[\"email\"]"));
}
