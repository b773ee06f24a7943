// GLib's headers name struct members "signals", which Qt defines as a keyword: they come
// before any Qt header.
#include <libsecret/secret.h>

#include "Mail/RetiredMailCredentials.h"

#include "Model/AppPaths.h"
#include "Model/AppPreferences.h"
#include "Model/MaroviError.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace {

// The bus name every Secret Service implementation owns.
constexpr const char *secretServiceName = "org.freedesktop.secrets";
// A bus that does not answer the owner question within this is treated as having none.
constexpr int ownerQueryTimeoutMilliseconds = 5000;

// Items of any schema that carry the service name, as the retired feature wrote them.
const SecretSchema retiredItemSchema = {
    "org.freedesktop.Secret.Generic",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

struct GErrorDeleter {
    void operator()(GError *error) const { g_error_free(error); }
};
struct GObjectDeleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct GHashTableDeleter {
    void operator()(GHashTable *table) const { g_hash_table_unref(table); }
};
using ErrorHandle = std::unique_ptr<GError, GErrorDeleter>;

[[noreturn]] void fail(GError *error)
{
    const ErrorHandle owned(error);
    throw MaroviError(QStringLiteral("The old mail credentials could not be removed from the keyring: %1.")
                          .arg(QString::fromUtf8(error->message)));
}

// Whether the session has a bus at all. GLib's own look-up would launch a bus
// (dbus-launch --autolaunch) when the environment names none, and this must start nothing.
bool sessionBusIsNamed()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(QDir(runtime).filePath(QStringLiteral("bus")));
}

// Asking the bus who owns the name starts nobody, where a call to the name would have the
// bus start an installed keyring.
bool secretServiceIsRunning(GDBusConnection *bus)
{
    GError *error = nullptr;
    GVariant *reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", secretServiceName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
        ownerQueryTimeoutMilliseconds, nullptr, &error);
    if (!reply) {
        g_error_free(error);
        return false;
    }
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

}

namespace RetiredMailCredentials {

void deleteFromSecretService(const QString &service)
{
    if (!sessionBusIsNamed())
        return;
    GError *error = nullptr;
    // The process's shared session connection, which libsecret uses too.
    const std::unique_ptr<GDBusConnection, GObjectDeleter> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!bus) {
        // No bus answers where the environment points: no keyring runs there either.
        g_error_free(error);
        return;
    }
    // A bus that goes away must not end the application, which is GLib's default for it.
    g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
    if (!secretServiceIsRunning(bus.get()))
        return;

    const std::unique_ptr<SecretService, GObjectDeleter> secrets(
        secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_NONE, nullptr, &error));
    if (!secrets)
        fail(error);
    const std::unique_ptr<GHashTable, GHashTableDeleter> attributes(
        g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    g_hash_table_insert(attributes.get(), g_strdup("service"), g_strdup(service.toUtf8().constData()));
    // False without an error means nothing matched.
    if (!secret_service_clear_sync(secrets.get(), &retiredItemSchema, attributes.get(), nullptr, &error) && error)
        fail(error);
}

void remove()
{
    remove(AppPreferences::defaults(), AppPaths::keychainService());
}

void remove(AppPreferences &preferences, const QString &service, const KeyringDeletion &deleteItems)
{
    deleteItems(service);
    preferences.removeValue(QLatin1String(clientIdKey));
    preferences.removeValue(QLatin1String(tenantIdKey));
}

}
