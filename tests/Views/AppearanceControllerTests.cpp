/*
 * Runs the appearance controller against a private D-Bus on which a fake desktop portal answers
 * the colour-scheme read and signals changes. Each test builds preferences in a temporary folder,
 * then a DesktopColorScheme on its own connection, and then the controller, which combines the two
 * and sets the application palette. The portal is registered before the DesktopColorScheme is
 * made, and the test waits for the first answer before building the controller, so the controller
 * starts from a settled value. Results are checked both through isDark and through the palette
 * QApplication holds.
 */
#include "App/AppTheme.h"
#include "App/VeltoraColors.h"
#include "App/Views/Theme/AppearanceController.h"
#include "App/Views/Theme/DesktopColorScheme.h"
#include "Common/PrivateBus.h"
#include "Common/TemporaryFolder.h"
#include "Model/AppPreferences.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QStyle>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

// The desktop portal as far as the colour scheme goes: answers Read with a variant inside
// a variant, as the real one does, and announces changes with SettingChanged.
class FakePortal final : public QDBusVirtualObject {
public:
    FakePortal(QDBusConnection bus, uint scheme)
        : m_bus(std::move(bus))
        , m_scheme(scheme)
    {
        m_bus.registerVirtualObject(portalPath, this);
        m_bus.registerService(portalService);
    }

    // Giving up the name is how a test makes the desktop leave the bus; the live test then waits
    // for the controller to fall back to light.
    ~FakePortal() override
    {
        m_bus.unregisterService(portalService);
        m_bus.unregisterObject(portalPath);
    }

    QString introspect(const QString &) const override { return {}; }

    // Returning false for anything but Settings.Read leaves the message unhandled by this object.
    // A Read for any other namespace or key gets NotFound, so only appearance/color-scheme yields
    // a value.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() != settingsInterface || message.member() != QLatin1String("Read"))
            return false;
        const QList<QVariant> arguments = message.arguments();
        if (arguments.value(0).toString() != QLatin1String("org.freedesktop.appearance")
            || arguments.value(1).toString() != QLatin1String("color-scheme"))
            return connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                                            QStringLiteral("Requested setting not found")));
        // m_scheme is read when the reply is built, so a Read after announce returns the announced
        // value.
        const QDBusVariant inner(QVariant::fromValue(m_scheme));
        return connection.send(message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(inner)))));
    }

    // Stores the scheme before sending so a later Read agrees with the signal, whatever namespace
    // and key were named. Unlike Read, the signal wraps the value in a single variant.
    void announce(const QString &settingsNamespace, const QString &key, uint scheme)
    {
        m_scheme = scheme;
        QDBusMessage changed = QDBusMessage::createSignal(portalPath, settingsInterface, QStringLiteral("SettingChanged"));
        changed << settingsNamespace << key << QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme)));
        m_bus.send(changed);
    }

private:
    QDBusConnection m_bus;
    uint m_scheme;
};

bool waitUntil(const std::function<bool()> &condition)
{
    // Polls for up to 60 seconds. Each processEvents call blocks at most 50 ms, so the condition
    // is rechecked at least that often even when no event arrives. On timeout it returns false,
    // and callers assert on that.
    const QDeadlineTimer deadline(60'000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// A connection of its own to the test's bus: connections are kept by name for the whole
// process, and a name used with an earlier bus would reach that bus.
QDBusConnection connectTo(const PrivateBus &bus, const QString &role)
{
    return QDBusConnection::connectToBus(bus.address(), role + u'@' + bus.address());
}

bool applicationIsDark()
{
    // Reads the palette QApplication holds, not the controller, so a match proves the choice was
    // applied application-wide.
    return isDarkAppearance(QApplication::palette());
}

} // namespace

// Every display mode against every answer of the desktop: only "system" asks the desktop,
// which is light unless it prefers dark; anything but "light" and "system" is dark.
TEST(AppearanceController, SettingAndDesktopAnswerDecideTheScheme)
{
    const PrivateBus bus;
    const TemporaryFolder folder;
    AppPreferences preferences(folder.filePath("settings.json"));
    constexpr std::optional<uint> noPortal;
    // Per the table, "system" is dark only with scheme 1; 0, 2 or no portal give light. The
    // setting is matched exactly, so "System" counts as an unknown value and is dark, like a
    // missing setting.
    const struct {
        std::optional<QString> setting;
        std::optional<uint> portal;
        bool dark;
    } cases[] = {
        {std::nullopt, noPortal, true},  {std::nullopt, 2u, true},      {QString("dark"), 2u, true},
        {QString("light"), 1u, false},   {QString("light"), noPortal, false},
        {QString("system"), noPortal, false}, {QString("system"), 0u, false}, {QString("system"), 1u, true},
        {QString("system"), 2u, false},  {QString("System"), 2u, true}, {QString(""), 2u, true},
    };
    for (const auto &c : cases) {
        const std::string name = c.setting.value_or("(none)").toStdString() + " / portal "
            + (c.portal ? std::to_string(*c.portal) : std::string("absent"));
        // All cases share one preferences file, so a missing setting is removed explicitly or the
        // previous case's value would remain.
        if (c.setting)
            preferences.setString(AppThemeSettings::appearanceKey, *c.setting);
        else
            preferences.removeValue(AppThemeSettings::appearanceKey);
        // Declared before desktop, so it outlives it. Its destructor unregisters the portal, so
        // the next case without a portal finds none.
        std::unique_ptr<FakePortal> portal;
        if (c.portal)
            portal = std::make_unique<FakePortal>(connectTo(bus, "portal"), *c.portal);
        DesktopColorScheme desktop(connectTo(bus, "follower"));
        // hasAnswered has to turn true even with no portal on the bus; otherwise the assertion
        // fails after the deadline.
        ASSERT_TRUE(waitUntil([&] { return desktop.hasAnswered(); })) << name;
        const AppearanceController controller(preferences, desktop);
        EXPECT_EQ(controller.isDark(), c.dark) << name;
        EXPECT_EQ(applicationIsDark(), c.dark) << name;
    }
}

// "system" follows the desktop live: a changed colour scheme, but not another setting, and
// the portal leaving the bus. Every window takes the one application palette.
TEST(AppearanceController, SystemModeFollowsTheDesktopLive)
{
    const PrivateBus bus;
    const TemporaryFolder folder;
    AppPreferences preferences(folder.filePath("settings.json"));
    preferences.setString(AppThemeSettings::appearanceKey, "system");
    auto portal = std::make_unique<FakePortal>(connectTo(bus, "portal"), 2);
    DesktopColorScheme desktop(connectTo(bus, "follower"));
    ASSERT_TRUE(waitUntil([&] { return desktop.hasAnswered(); }));
    AppearanceController controller(preferences, desktop);
    // Made after the controller, both widgets still have to follow the later change because they
    // take the application palette.
    QWidget first;
    QWidget second;
    EXPECT_FALSE(controller.isDark());

    portal->announce("org.freedesktop.appearance", "color-scheme", 1);
    ASSERT_TRUE(waitUntil([&] { return controller.isDark(); }));
    EXPECT_TRUE(isDarkAppearance(first.palette()));
    EXPECT_TRUE(isDarkAppearance(second.palette()));

    portal->announce("org.freedesktop.appearance", "accent-color", 2);
    portal->announce("org.gnome.desktop.interface", "color-scheme", 2);
    // A change that matters, sent after the two that do not, proves they were dropped.
    portal->announce("org.freedesktop.appearance", "color-scheme", 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(controller.isDark());

    // Releasing the name sends the controller back to light, the same result as having no portal
    // in the first test.
    portal.reset();
    ASSERT_TRUE(waitUntil([&] { return !controller.isDark(); }));
    EXPECT_FALSE(isDarkAppearance(first.palette()));
}

// A change of the setting takes effect at once; the theme recolours the selection.
TEST(AppearanceController, FollowsTheSettingAndTheThemeAtOnce)
{
    const TemporaryFolder folder;
    AppPreferences preferences(folder.filePath("settings.json"));
    // The socket path lies in an empty temporary folder, so this connection reaches no bus and
    // nothing here waits for an answer.
    DesktopColorScheme desktop(QDBusConnection::connectToBus(QStringLiteral("unix:path=") + folder.filePath("no-bus"),
                                                             "nowhere"));
    AppearanceController controller(preferences, desktop);
    EXPECT_TRUE(controller.isDark());
    EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
    int changes = 0;
    // Tracing the count: "light" turns dark to light (1); "system" with no answer stays light, so
    // no signal; "nonsense" turns it dark again (2). So the signal fires only on a real change.
    QObject::connect(&controller, &AppearanceController::darkChanged, [&] { ++changes; });

    preferences.setString(AppThemeSettings::appearanceKey, "light");
    EXPECT_FALSE(controller.isDark());
    EXPECT_FALSE(applicationIsDark());
    preferences.setString(AppThemeSettings::appearanceKey, "system");
    EXPECT_FALSE(controller.isDark());
    preferences.setString(AppThemeSettings::appearanceKey, "nonsense");
    EXPECT_TRUE(applicationIsDark());
    EXPECT_EQ(changes, 2);

    // The new highlight is in place as soon as setString returns, with no event-loop turn in
    // between.
    preferences.setString(AppThemeSettings::themeKey, "grove");
    EXPECT_EQ(QApplication::palette().color(QPalette::Active, QPalette::Highlight),
              QColor::fromRgbF(0.11f, 0.45f, 0.31f));
}
