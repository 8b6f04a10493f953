// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/DBusInputMethodState.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>

#include "core/AtomicFile.h"

namespace typlark::platform {

namespace {

// Every question is asked on the GUI thread: keep each one short.
constexpr int callTimeoutMs = 100;

const QString fcitx5Service = QStringLiteral("org.fcitx.Fcitx5");
const QString ibusConnectionName = QStringLiteral("typlark-ibus");

// What Fcitx 5 sends when its input method switches: its tray item's new
// icon, its input panel's properties, and its own controller's signals.
QStringList fcitx5Interfaces()
{
    return {QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("org.kde.kimpanel.inputmethod"),
            QStringLiteral("org.fcitx.Fcitx.Controller1")};
}

bool registered(const QDBusConnection& bus, const QString& name)
{
    const auto* interface = bus.interface();
    return interface && interface->isServiceRegistered(name).value();
}

// Fcitx 5: State() is 2 while an input method (not a keyboard) is active.
std::optional<bool> fcitx5()
{
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !registered(bus, fcitx5Service)) {
        return std::nullopt;
    }
    QDBusInterface controller(fcitx5Service, QStringLiteral("/controller"),
                              QStringLiteral("org.fcitx.Fcitx.Controller1"), bus);
    controller.setTimeout(callTimeoutMs);
    const QDBusReply<int> state = controller.call(QStringLiteral("State"));
    return state.isValid() ? std::optional<bool>(state.value() == 2) : std::nullopt;
}

// Fcitx 4: GetCurrentState() is 2 while active.
std::optional<bool> fcitx4()
{
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !registered(bus, QStringLiteral("org.fcitx.Fcitx"))) {
        return std::nullopt;
    }
    QDBusInterface im(QStringLiteral("org.fcitx.Fcitx"), QStringLiteral("/inputmethod"),
                      QStringLiteral("org.fcitx.Fcitx.InputMethod"), bus);
    im.setTimeout(callTimeoutMs);
    const QDBusReply<int> state = im.call(QStringLiteral("GetCurrentState"));
    return state.isValid() ? std::optional<bool>(state.value() == 2) : std::nullopt;
}

// Where IBus writes a file with its address for each display.
QString ibusFolder()
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"));
    return config + QStringLiteral("/ibus/bus");
}

} // namespace

// Hears the input methods' signals and says so through `changed`.
class DBusInputMethodState::Watch : public QObject {
    Q_OBJECT
public:
    explicit Watch(core::Signal<>& changed)
        : m_changed(changed)
    {
    }

public Q_SLOTS:
    void heard(const QDBusMessage&) { m_changed.publish(); }

private:
    core::Signal<>& m_changed;
};

DBusInputMethodState::DBusInputMethodState()
    : m_watch(std::make_unique<Watch>(changed))
{
    // Fcitx 5 tells nobody of a switch on its own; what it sends to a tray
    // or an input panel (a new icon, an updated property) comes with one.
    // Watched by its name, so a Fcitx started later is heard too.
    auto bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        for (const QString& interface : fcitx5Interfaces()) {
            bus.connect(fcitx5Service, QString(), interface, QString(), m_watch.get(), SLOT(heard(QDBusMessage)));
        }
        // Fcitx 5 starting, ending or restarting may change what composes.
        m_fcitx = std::make_unique<QDBusServiceWatcher>(fcitx5Service, bus, QDBusServiceWatcher::WatchForOwnerChange);
        QObject::connect(m_fcitx.get(), &QDBusServiceWatcher::serviceOwnerChanged, m_watch.get(),
                         [this] { changed.publish(); });
    }
    m_ibusFiles = std::make_unique<QFileSystemWatcher>();
    QObject::connect(m_ibusFiles.get(), &QFileSystemWatcher::directoryChanged, m_watch.get(),
                     [this] { ibusFilesChanged(); });
    watchIBusFiles();
}

void DBusInputMethodState::watchIBusFiles()
{
    if (!m_ibusFiles->directories().isEmpty()) {
        m_ibusFiles->removePaths(m_ibusFiles->directories());
    }
    QString folder = ibusFolder();
    while (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        const QString above = QFileInfo(folder).path();
        folder = above == folder ? QString() : above;
    }
    if (!folder.isEmpty()) {
        m_ibusFiles->addPath(folder);
    }
}

void DBusInputMethodState::ibusFilesChanged()
{
    // A folder on the way may have just been made: watch the deepest one.
    watchIBusFiles();
    const QString address = ibusAddress();
    if (address.isEmpty()) {
        return;
    }
    if (address == m_watchedIBus) {
        if (QDBusConnection(ibusConnectionName).isConnected()) {
            return;
        }
        // Restarted at the same address: the old connection went with it.
        QDBusConnection::disconnectFromBus(ibusConnectionName);
        m_watchedIBus.clear();
    }
    // IBus started or came back at a new address: watch it there now,
    // without waiting for the next question.
    m_ibusAddress = address;
    (void)ibus();
    changed.publish();
}

DBusInputMethodState::~DBusInputMethodState()
{
    auto bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        for (const QString& interface : fcitx5Interfaces()) {
            bus.disconnect(fcitx5Service, QString(), interface, QString(), m_watch.get(), SLOT(heard(QDBusMessage)));
        }
    }
    if (!m_watchedIBus.isEmpty()) {
        QDBusConnection::disconnectFromBus(ibusConnectionName);
    }
}

// IBus: its global engine, on IBus's own bus. The address found is kept
// while IBus answers, so the poll does not list and read its files each
// time; the engine changes are watched on the same connection.
std::optional<bool> DBusInputMethodState::ibus() const
{
    if (m_ibusAddress.isEmpty()) {
        m_ibusAddress = ibusAddress();
    }
    if (m_ibusAddress.isEmpty()) {
        return std::nullopt;
    }
    if (!m_watchedIBus.isEmpty() && m_watchedIBus != m_ibusAddress) {
        // IBus came back at another address: a new connection.
        QDBusConnection::disconnectFromBus(ibusConnectionName);
        m_watchedIBus.clear();
    }
    auto bus = QDBusConnection::connectToBus(m_ibusAddress, ibusConnectionName);
    if (!bus.isConnected()) {
        QDBusConnection::disconnectFromBus(ibusConnectionName);
        m_ibusAddress.clear();
        m_watchedIBus.clear();
        return std::nullopt;
    }
    if (m_watchedIBus.isEmpty()) {
        bus.connect(QString(), QStringLiteral("/org/freedesktop/IBus"), QStringLiteral("org.freedesktop.IBus"),
                    QStringLiteral("GlobalEngineChanged"), m_watch.get(), SLOT(heard(QDBusMessage)));
        m_watchedIBus = m_ibusAddress;
    }
    auto message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.IBus"), QStringLiteral("/org/freedesktop/IBus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    message << QStringLiteral("org.freedesktop.IBus") << QStringLiteral("GlobalEngine");
    const auto reply = bus.call(message, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        // No engine set yet is an answer too: nothing composes.
        if (reply.type() == QDBusMessage::ErrorMessage
            && reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.Failed")) {
            return false;
        }
        QDBusConnection::disconnectFromBus(ibusConnectionName);
        m_ibusAddress.clear();
        m_watchedIBus.clear();
        return std::nullopt;
    }
    // A variant holding a variant holding the engine description: a struct
    // whose third member is the engine's name.
    QVariant value = reply.arguments().front().value<QDBusVariant>().variant();
    if (value.canConvert<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    if (!value.canConvert<QDBusArgument>()) {
        return std::nullopt;
    }
    const auto argument = value.value<QDBusArgument>();
    argument.beginStructure();
    QString type;
    argument >> type;
    QVariantMap attachments;
    argument >> attachments;
    QString name;
    argument >> name;
    argument.endStructure();
    return !name.isEmpty() && !isPlainLayout(name);
}

bool DBusInputMethodState::isPlainLayout(const QString& engine)
{
    return engine.startsWith(QStringLiteral("xkb:"));
}

QString DBusInputMethodState::ibusAddress()
{
    const QString fromEnvironment = qEnvironmentVariable("IBUS_ADDRESS");
    if (!fromEnvironment.isEmpty()) {
        return fromEnvironment;
    }
    const QDir folder(ibusFolder());
    const auto files = folder.entryInfoList(QDir::Files, QDir::Time);
    for (const auto& info : files) {
        const auto bytes = core::AtomicFile::readRegular(info.filePath().toStdString(), 64 * 1024);
        if (!bytes) {
            continue;
        }
        QString address;
        qint64 pid = 0;
        for (const QByteArray& raw : QByteArray::fromStdString(*bytes).split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.startsWith(QStringLiteral("IBUS_ADDRESS="))) {
                address = line.mid(13);
            } else if (line.startsWith(QStringLiteral("IBUS_DAEMON_PID="))) {
                pid = line.mid(16).toLongLong();
            }
        }
        // A file left behind by a daemon that is gone says nothing.
        if (!address.isEmpty() && pid > 0 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid))) {
            return address;
        }
    }
    return {};
}

bool DBusInputMethodState::composing() const
{
    for (const auto& ask : {fcitx5, fcitx4}) {
        if (const auto answer = ask()) {
            return *answer;
        }
    }
    return ibus().value_or(false);
}

std::unique_ptr<InputMethodState> makeDesktopInputMethodState()
{
    return std::make_unique<DBusInputMethodState>();
}

} // namespace typlark::platform

#include "DBusInputMethodState.moc"
