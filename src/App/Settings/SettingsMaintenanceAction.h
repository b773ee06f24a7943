#pragma once

#include <QString>

#include <optional>

// The two resets the destructive alert of the settings window confirms.
enum class SettingsMaintenanceAction { resetKeepingLocations, factoryReset };

namespace SettingsMaintenanceActions {

QString rawValue(SettingsMaintenanceAction action);
std::optional<SettingsMaintenanceAction> fromRawValue(const QString &text);

// The alert's title, message and destructive button.
QString title(SettingsMaintenanceAction action);
QString message(SettingsMaintenanceAction action);
QString buttonTitle(SettingsMaintenanceAction action);
// The banner once the action has succeeded.
QString successMessage(SettingsMaintenanceAction action);

}
