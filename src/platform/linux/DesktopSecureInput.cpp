// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop side of the secure-input monitor: the screen lock over D-Bus, a
// focused password field over the accessibility bus, and processes in /proc.
#include <atspi/atspi-constants.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QObject>
#include <QProcess>

#include "platform/SecureInput.h"
#include "platform/linux/ProcFiles.h"

namespace typlark::platform {

namespace {

constexpr int callTimeoutMs = 400;

// Follows which accessible object has the focus from the accessibility
// bus's StateChanged signals; the slot only stores the object's address.
// The sampling thread makes the blocking calls.
class DesktopSecureInputSource final : public QObject, public SecureInputSource {
    Q_OBJECT
public:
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

public slots:
    void stateChanged(const QDBusMessage& message)
    {
        const QList<QVariant> arguments = message.arguments();
        if (arguments.size() < 2 || arguments.at(0).toString() != QLatin1String("focused")) {
            return;
        }
        std::lock_guard lock(m_mutex);
        const Focus focus{message.service(), message.path()};
        if (arguments.at(1).toInt() == 1) {
            m_focus = focus;
        } else if (m_focus && m_focus->service == focus.service && m_focus->path == focus.path) {
            m_focus.reset();
        }
    }

private:
    struct Focus {
        QString service;
        QString path;
    };

    static bool screenSaverActive(SecureInputSample& result)
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            return false;
        }
        const QString service = QStringLiteral("org.freedesktop.ScreenSaver");
        for (const QString& path : {QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("/ScreenSaver")}) {
            QDBusMessage call = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("GetActive"));
            const QDBusMessage reply = bus.call(call, QDBus::Block, callTimeoutMs);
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
        const QDBusMessage reply = bus.call(call, QDBus::Block, callTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return false;
        }
        const bool locked = reply.arguments().first().value<QDBusVariant>().variant().toBool();
        if (locked) {
            result.method = methodLogind; // logind does not say who locked
        }
        return locked;
    }

    std::optional<std::int32_t> focusedPasswordField()
    {
        if (!connectAccessibility()) {
            return std::nullopt;
        }
        std::optional<Focus> focus;
        {
            std::lock_guard lock(m_mutex);
            focus = m_focus;
        }
        if (!focus) {
            return std::nullopt;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            focus->service, focus->path, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetRole"));
        const QDBusMessage reply = m_accessibility->call(call, QDBus::Block, callTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()
            || reply.arguments().first().toUInt() != ATSPI_ROLE_PASSWORD_TEXT) {
            return std::nullopt;
        }
        const QDBusReply<uint> pid = m_accessibility->interface()->servicePid(focus->service);
        if (!pid.isValid() || pid.value() == 0 || pid.value() == uint(getpid())) {
            return std::nullopt;
        }
        return std::int32_t(pid.value());
    }

    bool connectAccessibility()
    {
        if (m_accessibility) {
            return m_accessibility->isConnected();
        }
        if (m_triedAccessibility) {
            return false;
        }
        m_triedAccessibility = true;
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
            QStringLiteral("GetAddress"));
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, callTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return false;
        }
        m_accessibility.emplace(QDBusConnection::connectToBus(reply.arguments().first().toString(),
                                                              QStringLiteral("typlark-secure-input")));
        if (!m_accessibility->isConnected()) {
            return false;
        }
        // Applications send focus events only while someone listens for them.
        QDBusMessage listen = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
        listen << QStringLiteral("object:state-changed:focused");
        m_accessibility->call(listen, QDBus::Block, callTimeoutMs);
        m_accessibility->connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                                 QStringLiteral("StateChanged"), this, SLOT(stateChanged(QDBusMessage)));
        return true;
    }

    std::mutex m_mutex;
    std::optional<Focus> m_focus;
    std::optional<QDBusConnection> m_accessibility;
    bool m_triedAccessibility = false;
};

class ProcProcessDirectory final : public ProcessDirectory {
public:
    explicit ProcProcessDirectory(std::unique_ptr<ActiveApp> activeApp)
        : m_activeApp(std::move(activeApp))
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
    std::unique_ptr<ActiveApp> m_activeApp;
};

} // namespace

std::unique_ptr<SecureInputSource> makeDesktopSecureInputSource()
{
    return std::make_unique<DesktopSecureInputSource>();
}

std::unique_ptr<ProcessDirectory> makeProcessDirectory(std::unique_ptr<ActiveApp> activeApp)
{
    return std::make_unique<ProcProcessDirectory>(std::move(activeApp));
}

} // namespace typlark::platform

#include "DesktopSecureInput.moc"
