// SPDX-License-Identifier: GPL-3.0-or-later
// Talks to a stand-in desktop portal on a session bus of the test's own, so
// neither a real portal nor a sibling test's stand-in can hold its name.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>

#include <cstdlib>

#include "DesktopHarness.h"
#include "platform/linux/PortalColorScheme.h"
#include "ui/AppearanceMonitor.h"

using namespace typlark::ui;

namespace {

// The settings interface of org.freedesktop.portal.Desktop, holding one value.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    quint32 scheme = 1;

    // Sent by hand: the exported-signal relay is set up asynchronously.
    void change(QDBusConnection& bus, quint32 next)
    {
        scheme = next;
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                         QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(QVariant::fromValue(next)));
        bus.send(signal);
    }

public slots:
    // Older portals wrap the value twice; the monitor must see through it.
    QDBusVariant Read(const QString& group, const QString& key)
    {
        if (group == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme")) {
            return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme))));
        }
        return QDBusVariant(QVariant());
    }
};

} // namespace

TEST(AppearancePortal, FollowsTheDesktopColourScheme)
{
    const typlark::test::PrivateSessionBus bus("portal-bus");
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    // Before the application's first use of the session bus.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    int argc = 1;
    char name[] = "ui_portal_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    // The portal lives on a connection of its own, as another process would.
    QDBusConnection portalBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("portal"));
    ASSERT_TRUE(portalBus.isConnected());
    FakePortal portal;
    ASSERT_TRUE(portalBus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                         QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

    AppearanceMonitor monitor;
    monitor.setChoice(ThemeChoice::System);
    QSignalSpy spy(&monitor, &AppearanceMonitor::appearanceChanged);
    typlark::platform::PortalColorScheme scheme;
    monitor.watch(scheme);
    ASSERT_TRUE(spy.wait(5000) || monitor.appearance() == Appearance::Dark);
    EXPECT_EQ(monitor.appearance(), Appearance::Dark);

    spy.clear();
    portal.change(portalBus, 2);
    ASSERT_TRUE(spy.wait(5000));
    EXPECT_EQ(monitor.appearance(), Appearance::Light);

    portalBus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
}

#include "AppearancePortalTest.moc"
