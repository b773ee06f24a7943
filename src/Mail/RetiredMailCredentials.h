#pragma once

#include <QString>

#include <functional>

class AppPreferences;

// The retired mail feature kept its access tokens in the keyring and two identifiers in
// the settings. Its cached messages stay searchable; its leftover credentials go with
// remove(). The keyring is the session's Secret Service, reached through libsecret: none
// running means nothing to delete, and none is ever started for this (no bus activation)
// nor allowed to prompt. libsecret's calls block, so callers run remove() in background
// work; the settings store may be used from any thread.
namespace RetiredMailCredentials {

inline constexpr const char *clientIdKey = "veltora.mail.clientId";
inline constexpr const char *tenantIdKey = "veltora.mail.tenantId";

// Deletes every keyring item kept under the service name. Finding nothing, or no keyring
// at all, is no failure; any other failure throws a MaroviError.
using KeyringDeletion = std::function<void(const QString &service)>;

// Deletes from the Secret Service that owns its name on the session bus at the time of
// the call. Only unlocked items are deleted: a locked one would need the person to unlock
// it, and this never asks.
void deleteFromSecretService(const QString &service);

// Deletes the keyring items under AppPaths::keychainService(), then removes the two
// settings keys from AppPreferences::defaults(). Throws the keyring's failure, and then
// leaves the keys as they are.
void remove();
// The same with the settings store, the service name and the keyring given.
void remove(AppPreferences &preferences, const QString &service,
            const KeyringDeletion &deleteItems = deleteFromSecretService);

}
