/*
 * Maps each maintenance action to its stored case name and to the translated texts of its
 * confirmation alert and success banner. Every function switches over both enum cases, so the
 * empty string after a switch is returned only for a value outside the enum. fromRawValue inverts
 * rawValue by trying both cases in turn.
 */
#include "App/Settings/SettingsMaintenanceAction.h"

#include <QCoreApplication>

namespace {

// Looks the text up under the "SettingsMaintenanceAction" context, so translation files must file
// these strings under that context.
QString tr(const char *text)
{
    return QCoreApplication::translate("SettingsMaintenanceAction", text);
}

}

namespace SettingsMaintenanceActions {

QString rawValue(SettingsMaintenanceAction action)
{
    switch (action) {
    case SettingsMaintenanceAction::resetKeepingLocations:
        return QStringLiteral("resetKeepingLocations");
    case SettingsMaintenanceAction::factoryReset:
        return QStringLiteral("factoryReset");
    }
    return {};
}

// The match is exact and case-sensitive: "factoryReset" gives factoryReset, while "factoryreset"
// or " factoryReset" gives nullopt.
std::optional<SettingsMaintenanceAction> fromRawValue(const QString &text)
{
    for (const SettingsMaintenanceAction action :
         {SettingsMaintenanceAction::resetKeepingLocations, SettingsMaintenanceAction::factoryReset}) {
        if (text == rawValue(action))
            return action;
    }
    return std::nullopt;
}

// Serves as both the alert's caption and its main text, and SettingsWindow::runMaintenanceAction
// also uses it to start the failure banner.
QString title(SettingsMaintenanceAction action)
{
    switch (action) {
    case SettingsMaintenanceAction::resetKeepingLocations:
        return tr("Reset Search Data");
    case SettingsMaintenanceAction::factoryReset:
        return tr("Factory Reset Database");
    }
    return {};
}

QString message(SettingsMaintenanceAction action)
{
    switch (action) {
    case SettingsMaintenanceAction::resetKeepingLocations:
        return tr("This clears all indexed document content, keeps your saved folders, and starts a clean rebuild.");
    case SettingsMaintenanceAction::factoryReset:
        return tr("This clears indexed files and cached mail, old local account records and credentials, cached "
                  "previews and logs, search history and saved searches, and indexed locations. Your original files "
                  "and remote mailboxes are unchanged.");
    }
    return {};
}

// For the factory reset the button reads "Erase Everything" rather than repeating the title, so
// the destructive button differs from the caption.
QString buttonTitle(SettingsMaintenanceAction action)
{
    switch (action) {
    case SettingsMaintenanceAction::resetKeepingLocations:
        return tr("Reset Search Data");
    case SettingsMaintenanceAction::factoryReset:
        return tr("Erase Everything");
    }
    return {};
}

QString successMessage(SettingsMaintenanceAction action)
{
    switch (action) {
    case SettingsMaintenanceAction::resetKeepingLocations:
        return tr("Search data reset. Marovi is rebuilding from your saved folders.");
    case SettingsMaintenanceAction::factoryReset:
        return tr("Database reset complete. Saved indexed locations were removed.");
    }
    return {};
}

}
