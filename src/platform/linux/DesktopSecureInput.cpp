// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop side of the secure-input monitor: the screen lock over D-Bus, a
// focused password field through the focus reader, and processes in /proc.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <set>

// GLib's headers name struct members `signals`, which Qt defines as a
// keyword (and a file batched before this one has included Qt already).
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>

#include "platform/linux/atspi/GLibHandles.h"
#pragma pop_macro("signals")

#include <QDBusConnection>
#include <QObject>
#include <QProcess>

#include "platform/SecureInput.h"
#include "platform/linux/ProcFiles.h"

namespace typlark::platform {

namespace {

constexpr int secureInputCallTimeoutMs = 400;

using atspi::GErrorSlot;
using atspi::GObjectPtr;
using atspi::GVariantPtr;

// A blocking call over GDBus, which may be made from any thread; null when
// the bus or the service does not answer in time.
GVariantPtr callSync(GDBusConnection* bus, const char* service, const char* path, const char* interface,
                     const char* method, GVariant* arguments, const GVariantType* replyType)
{
    if (!bus) {
        if (arguments) {
            g_variant_unref(g_variant_ref_sink(arguments));
        }
        return nullptr;
    }
    GErrorSlot error;
    return GVariantPtr(g_dbus_connection_call_sync(bus, service, path, interface, method, arguments, replyType,
                                                   G_DBUS_CALL_FLAGS_NONE, secureInputCallTimeoutMs, nullptr,
                                                   error.out()));
}

GObjectPtr<GDBusConnection> busOf(GBusType type)
{
    GErrorSlot error;
    return GObjectPtr<GDBusConnection>(g_bus_get_sync(type, nullptr, error.out()));
}

// The screen lock from D-Bus, a password field from the one focus reader.
// It listens for the locks' signals (a change makes the monitor sample
// again) and never for accessibility events: the focus is looked up when a
// sample is taken. The sampling thread makes the blocking calls, through
// GDBus: Qt's D-Bus connection is used on the GUI thread only (two threads
// waiting on Qt's blocking calls at once corrupted the heap).
class DesktopSecureInputSource final : public QObject, public SecureInputSource {
    Q_OBJECT
public:
    DesktopSecureInputSource(FocusedElementSource* focus, ActiveApp* activeApp)
        : m_focus(focus)
        , m_activeApp(activeApp)
    {
    }

    SecureInputSample sample() override
    {
        connectBuses();
        SecureInputSample result;
        if (screenSaverActive(result) || logindLocked(result)) {
            result.on = true;
            return result;
        }
        if (const auto pid = focusedPasswordField()) {
            result.on = true;
            result.pid = pid;
            result.method = methodPasswordField;
        }
        return result;
    }

    void watch(std::function<void()> changed) override
    {
        connectBuses();
        // The session logind counts us in, asked here where waiting is fine.
        QString sessionPath;
        if (const auto reply = callSync(m_system.get(), "org.freedesktop.login1", "/org/freedesktop/login1",
                                        "org.freedesktop.login1.Manager", "GetSessionByPID",
                                        g_variant_new("(u)", guint32(getpid())), G_VARIANT_TYPE("(o)"))) {
            const gchar* path = nullptr;
            g_variant_get(reply.get(), "(&o)", &path);
            sessionPath = QString::fromUtf8(path);
        }
        // The signals are subscribed to on the GUI thread, which this object
        // lives on and where `changed` is called.
        QMetaObject::invokeMethod(
            this,
            [this, changed = std::move(changed), sessionPath] {
                m_changed = changed;
                QDBusConnection session = QDBusConnection::sessionBus();
                if (session.isConnected()) {
                    // Any screen saver that speaks the freedesktop interface,
                    // on either of its paths.
                    session.connect(QString(), QString(), QStringLiteral("org.freedesktop.ScreenSaver"),
                                    QStringLiteral("ActiveChanged"), this, SLOT(lockChanged()));
                }
                QDBusConnection system = QDBusConnection::systemBus();
                if (!sessionPath.isEmpty() && system.isConnected()) {
                    system.connect(QStringLiteral("org.freedesktop.login1"), sessionPath,
                                   QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"), this, SLOT(lockChanged()));
                }
            },
            Qt::QueuedConnection);
    }

public slots:
    void lockChanged()
    {
        if (m_changed) {
            m_changed();
        }
    }

private:
    // On the sampling thread, once.
    void connectBuses()
    {
        if (m_busesAsked) {
            return;
        }
        m_busesAsked = true;
        m_session = busOf(G_BUS_TYPE_SESSION);
        m_system = busOf(G_BUS_TYPE_SYSTEM);
    }

    bool screenSaverActive(SecureInputSample& result) const
    {
        constexpr const char* service = "org.freedesktop.ScreenSaver";
        for (const char* path : {"/org/freedesktop/ScreenSaver", "/ScreenSaver"}) {
            const auto reply = callSync(m_session.get(), service, path, service, "GetActive", nullptr,
                                        G_VARIANT_TYPE("(b)"));
            if (!reply) {
                continue;
            }
            gboolean active = FALSE;
            g_variant_get(reply.get(), "(b)", &active);
            if (!active) {
                return false;
            }
            if (const auto pid = callSync(m_session.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                          "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                          g_variant_new("(s)", service), G_VARIANT_TYPE("(u)"))) {
                guint32 value = 0;
                g_variant_get(pid.get(), "(u)", &value);
                if (value > 0) {
                    result.pid = std::int32_t(value);
                    result.method = methodScreenSaver;
                }
            }
            return true;
        }
        return false;
    }

    bool logindLocked(SecureInputSample& result) const
    {
        const auto reply = callSync(m_system.get(), "org.freedesktop.login1", "/org/freedesktop/login1/session/auto",
                                    "org.freedesktop.DBus.Properties", "Get",
                                    g_variant_new("(ss)", "org.freedesktop.login1.Session", "LockedHint"),
                                    G_VARIANT_TYPE("(v)"));
        if (!reply) {
            return false;
        }
        GVariant* boxed = nullptr;
        g_variant_get(reply.get(), "(v)", &boxed);
        const GVariantPtr value(boxed);
        const bool locked = value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN)
            && g_variant_get_boolean(value.get());
        if (locked) {
            result.method = methodLogind; // logind does not say who locked
        }
        return locked;
    }

    // The process of the frontmost application while a password field in
    // it has the focus.
    std::optional<std::int32_t> focusedPasswordField() const
    {
        if (!m_focus) {
            return std::nullopt;
        }
        const auto element = m_focus->current();
        if (!element || !element->isSecure()) {
            return std::nullopt;
        }
        const auto app = m_activeApp ? m_activeApp->frontmost() : std::nullopt;
        if (!app || app->pid <= 0 || app->pid == getpid()) {
            return std::nullopt;
        }
        return std::int32_t(app->pid);
    }

    FocusedElementSource* m_focus;
    ActiveApp* m_activeApp;
    // Sampling thread only.
    bool m_busesAsked = false;
    GObjectPtr<GDBusConnection> m_session;
    GObjectPtr<GDBusConnection> m_system;
    // GUI thread only.
    std::function<void()> m_changed;
};

class ProcProcessDirectory final : public ProcessDirectory {
public:
    explicit ProcProcessDirectory(ActiveApp* activeApp)
        : m_activeApp(activeApp)
    {
    }

    bool exists(std::int32_t pid) const override { return pid > 0 && (::kill(pid, 0) == 0 || errno != ESRCH); }

    std::optional<std::string> appName(std::int32_t pid) const override
    {
        std::string name = proc::processName(pid);
        if (name.empty()) {
            return std::nullopt;
        }
        return name;
    }

    std::optional<std::int32_t> frontmostPid() const override
    {
        const auto app = m_activeApp ? m_activeApp->frontmost() : std::nullopt;
        if (!app || app->pid <= 0) {
            return std::nullopt;
        }
        return app->pid;
    }

    bool isOrdinaryApp(std::int32_t pid) const override
    {
        if (pid <= 1 || pid == getpid()) {
            return false;
        }
        if (!proc::ownedByUser(pid)) {
            return false;
        }
        // The session's own processes keep the desktop running; quitting one
        // would end or break the session.
        static const std::set<std::string> session{"systemd",
                                                   "dbus-daemon",
                                                   "dbus-broker",
                                                   "Xorg",
                                                   "Xwayland",
                                                   "Xvfb",
                                                   "gnome-shell",
                                                   "gnome-session-b",
                                                   "gnome-session",
                                                   "gnome-keyring-d",
                                                   "gnome-screensav",
                                                   "xscreensaver",
                                                   "light-locker",
                                                   "i3lock",
                                                   "swaylock",
                                                   "kscreenlocker_g",
                                                   "ksmserver",
                                                   "kwin_x11",
                                                   "kwin_wayland",
                                                   "plasmashell",
                                                   "xfce4-session",
                                                   "xfce4-screensav",
                                                   "cinnamon-screen",
                                                   "mate-screensave",
                                                   "at-spi-bus-laun",
                                                   "at-spi2-registr",
                                                   "xdg-desktop-por",
                                                   "lxsession",
                                                   "sddm",
                                                   "gdm",
                                                   "lightdm"};
        const auto name = appName(pid);
        if (!name || session.contains(*name)) {
            return false;
        }
        return !commandLine(pid).empty();
    }

    std::vector<std::string> commandLine(std::int32_t pid) const override { return proc::commandLine(pid); }

    bool terminate(std::int32_t pid) override { return pid > 1 && ::kill(pid, SIGTERM) == 0; }

    bool launch(const std::vector<std::string>& argv) override
    {
        if (argv.empty()) {
            return false;
        }
        QStringList arguments;
        for (std::size_t i = 1; i < argv.size(); ++i) {
            arguments << QString::fromStdString(argv[i]);
        }
        // Detached: the application is not our child and outlives us.
        return QProcess::startDetached(QString::fromStdString(argv.front()), arguments);
    }

private:
    ActiveApp* m_activeApp;
};

} // namespace

std::unique_ptr<SecureInputSource> makeDesktopSecureInputSource(FocusedElementSource* focus, ActiveApp* activeApp)
{
    return std::make_unique<DesktopSecureInputSource>(focus, activeApp);
}

std::unique_ptr<ProcessDirectory> makeProcessDirectory(ActiveApp* activeApp)
{
    return std::make_unique<ProcProcessDirectory>(activeApp);
}

} // namespace typlark::platform

#include "DesktopSecureInput.moc"
