// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop side of the secure-input monitor: the screen lock over D-Bus, a
// focused password field through the focus reader, and processes in /proc.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QObject>
#include <QProcess>

#include "platform/SecureInput.h"
#include "platform/linux/ProcFiles.h"

namespace typlark::platform {

namespace {

constexpr int secureInputCallTimeoutMs = 400;

// The screen lock from D-Bus, a password field from the one focus reader.
// It listens for the locks' signals (a change makes the monitor sample
// again) and never for accessibility events: the focus is looked up when a
// sample is taken. The sampling thread makes the blocking calls.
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
        m_changed = std::move(changed);
        QDBusConnection session = QDBusConnection::sessionBus();
        if (session.isConnected()) {
            // Any screen saver that speaks the freedesktop interface, on
            // either of its paths.
            session.connect(QString(), QString(), QStringLiteral("org.freedesktop.ScreenSaver"),
                            QStringLiteral("ActiveChanged"), this, SLOT(lockChanged()));
        }
        QDBusConnection system = QDBusConnection::systemBus();
        if (!system.isConnected()) {
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("GetSessionByPID"));
        call << uint(getpid());
        const QDBusMessage reply = system.call(call, QDBus::Block, secureInputCallTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return;
        }
        const QString path = reply.arguments().first().value<QDBusObjectPath>().path();
        system.connect(QStringLiteral("org.freedesktop.login1"), path,
                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"), this,
                       SLOT(lockChanged()));
    }

public slots:
    void lockChanged()
    {
        if (m_changed) {
            m_changed();
        }
    }

private:
    static bool screenSaverActive(SecureInputSample& result)
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            return false;
        }
        const QString service = QStringLiteral("org.freedesktop.ScreenSaver");
        for (const QString& path : {QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("/ScreenSaver")}) {
            QDBusMessage call = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("GetActive"));
            const QDBusMessage reply = bus.call(call, QDBus::Block, secureInputCallTimeoutMs);
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                continue;
            }
            if (!reply.arguments().first().toBool()) {
                return false;
            }
            const QDBusReply<uint> pid = bus.interface()->servicePid(service);
            if (pid.isValid() && pid.value() > 0) {
                result.pid = std::int32_t(pid.value());
                result.method = methodScreenSaver;
            }
            return true;
        }
        return false;
    }

    static bool logindLocked(SecureInputSample& result)
    {
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected()) {
            return false;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1/session/auto"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        call << QStringLiteral("org.freedesktop.login1.Session") << QStringLiteral("LockedHint");
        const QDBusMessage reply = bus.call(call, QDBus::Block, secureInputCallTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return false;
        }
        const bool locked = reply.arguments().first().value<QDBusVariant>().variant().toBool();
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
