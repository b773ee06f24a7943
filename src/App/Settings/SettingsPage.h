#pragma once

#include <QString>

#include <array>
#include <optional>

// The pages of the settings window, in the order the sidebar lists them.
enum class SettingsPage { folders, fileTypes, search, appearance, storage, advanced };

namespace SettingsPages {

inline constexpr std::array<SettingsPage, 6> all {SettingsPage::folders,    SettingsPage::fileTypes,
                                                  SettingsPage::search,     SettingsPage::appearance,
                                                  SettingsPage::storage,    SettingsPage::advanced};

// The case name ("fileTypes"); a page is made only from an exact case name.
QString rawValue(SettingsPage page);
std::optional<SettingsPage> fromRawValue(const QString &text);

QString title(SettingsPage page);
QString symbolName(SettingsPage page);
QString subtitle(SettingsPage page);
// The sidebar section the page stands in.
QString section(SettingsPage page);
// The sidebar row's identifier: "settings." and the raw value.
QString identifier(SettingsPage page);

}
