/*
 * Keeps every page's texts in one table indexed by the enum's value, and each SettingsPages
 * function reads one column of it. Titles, subtitles and section names are marked with
 * QT_TRANSLATE_NOOP and translated only when they are read, under the "SettingsPage" context. Raw
 * values and symbol names stay untranslated. fromRawValue scans SettingsPages::all, so parsing
 * follows the same list as the sidebar.
 */
#include "App/Settings/SettingsPage.h"

#include <QCoreApplication>

namespace {

struct PageText {
    const char *rawValue;
    const char *title;
    const char *symbolName;
    const char *subtitle;
    const char *section;
};

const PageText &textOf(SettingsPage page)
{
    // Rows must follow the enum's declaration order, because the page's integer value is the
    // index: storage is 4 and reads the fifth row. A new page needs a row here, a larger array
    // size and an entry in all.
    static const std::array<PageText, 6> texts {{
        {"folders", QT_TRANSLATE_NOOP("SettingsPage", "Folders"), "folder",
         QT_TRANSLATE_NOOP("SettingsPage", "Choose where Marovi looks for your files."),
         QT_TRANSLATE_NOOP("SettingsPage", "Search & indexing")},
        {"fileTypes", QT_TRANSLATE_NOOP("SettingsPage", "File Types"), "doc.on.doc",
         QT_TRANSLATE_NOOP("SettingsPage", "Choose which kinds of files appear in search."),
         QT_TRANSLATE_NOOP("SettingsPage", "Search & indexing")},
        {"search", QT_TRANSLATE_NOOP("SettingsPage", "Search"), "magnifyingglass",
         QT_TRANSLATE_NOOP("SettingsPage", "Fine-tune how Marovi ranks your results."),
         QT_TRANSLATE_NOOP("SettingsPage", "Search & indexing")},
        {"appearance", QT_TRANSLATE_NOOP("SettingsPage", "Appearance"), "paintpalette",
         QT_TRANSLATE_NOOP("SettingsPage", "Make Marovi feel at home on your computer."),
         QT_TRANSLATE_NOOP("SettingsPage", "Application")},
        {"storage", QT_TRANSLATE_NOOP("SettingsPage", "Storage"), "internaldrive",
         QT_TRANSLATE_NOOP("SettingsPage", "Manage your local search database."),
         QT_TRANSLATE_NOOP("SettingsPage", "Application")},
        {"advanced", QT_TRANSLATE_NOOP("SettingsPage", "Advanced"), "slider.horizontal.3",
         QT_TRANSLATE_NOOP("SettingsPage", "Diagnostics, privacy, and troubleshooting."),
         QT_TRANSLATE_NOOP("SettingsPage", "Application")},
    }};
    return texts[static_cast<size_t>(page)];
}

// Translation happens at call time, so the text follows the translators installed when the call is
// made.
QString translated(const char *text)
{
    return QCoreApplication::translate("SettingsPage", text);
}

}

namespace SettingsPages {

QString rawValue(SettingsPage page)
{
    return QString::fromLatin1(textOf(page).rawValue);
}

// The comparison is exact and case-sensitive: "search" gives search, and "Search" gives nullopt.
std::optional<SettingsPage> fromRawValue(const QString &text)
{
    for (const SettingsPage page : all) {
        if (text == QLatin1String(textOf(page).rawValue))
            return page;
    }
    return std::nullopt;
}

QString title(SettingsPage page)
{
    return translated(textOf(page).title);
}

QString symbolName(SettingsPage page)
{
    return QString::fromLatin1(textOf(page).symbolName);
}

QString subtitle(SettingsPage page)
{
    return translated(textOf(page).subtitle);
}

QString section(SettingsPage page)
{
    return translated(textOf(page).section);
}

// For example, storage gives "settings.storage". The window stores this value as the sidebar row's
// accessible description.
QString identifier(SettingsPage page)
{
    return QStringLiteral("settings.") + rawValue(page);
}

}
