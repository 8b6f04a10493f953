// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/DBusSingleInstance.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTimer>

namespace typlark::platform {

namespace {

// A running copy answers at once; the call only waits for its event loop.
constexpr int instanceCallTimeoutMs = 10'000;

} // namespace

DBusSingleInstance::DBusSingleInstance(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
}

// Returns the first id, in the given order, that another process owns on the bus. A name this
// process owns itself is skipped, so a copy that already listens does not find itself. With no
// bus, no copy is found.
std::optional<std::string> DBusSingleInstance::findRunningCopy(const std::vector<std::string>& ids) const
{
    if (!m_bus.isConnected() || !m_bus.interface()) {
        return std::nullopt;
    }
    const auto ownPid = static_cast<uint>(QCoreApplication::applicationPid());
    for (const std::string& name : ids) {
        const QString id = QString::fromStdString(name);
        const auto registered = m_bus.interface()->isServiceRegistered(id);
        if (!registered.isValid() || !registered.value()) {
            continue;
        }
        const auto pid = m_bus.interface()->servicePid(id);
        // When the owner's pid cannot be read, the name still counts as another copy.
        if (pid.isValid() && pid.value() == ownPid) {
            continue;
        }
        return name;
    }
    return std::nullopt;
}

bool DBusSingleInstance::forward(const std::string& service, const Forward& forward) const
{
    // Each call blocks for up to ten seconds. Only a real reply counts as success; an error or a
    // timeout does not.
    const auto call = [&](const char* method, const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QString::fromStdString(service), QString::fromLatin1(objectPath), QString::fromLatin1(interfaceName),
            QString::fromLatin1(method));
        message.setArguments(arguments);
        const QDBusMessage reply = m_bus.call(message, QDBus::Block, instanceCallTimeoutMs);
        return reply.type() == QDBusMessage::ReplyMessage;
    };
    bool ok = true;
    bool handed = false;
    // An empty request is treated like none. With no links either, Reopen is sent instead of
    // Activate.
    if (forward.request && !forward.request->empty()) {
        // ok is combined after the call, so every later call is still made after a failure. Any
        // single failure makes the whole forward false.
        ok = call("Open", {QString::fromStdString(*forward.request)}) && ok;
        handed = true;
    }
    for (const std::string& link : forward.links) {
        ok = call("OpenURL", {QString::fromStdString(link)}) && ok;
        handed = true;
    }
    // For example, a request with two links sends Open, OpenURL twice, then Activate; with nothing
    // to hand over, only Reopen is sent.
    ok = call(handed ? "Activate" : "Reopen", {}) && ok;
    return ok;
}

bool DBusSingleInstance::listen(const std::string& name, Handlers handlers)
{
    // Handlers are kept even when listening fails, but the slots are reachable only while the
    // object stays registered.
    m_handlers = std::move(handlers);
    if (!m_bus.isConnected() || !m_bus.interface()) {
        return false;
    }
    // The object first, so a copy that sees the name finds it.
    if (!m_bus.registerObject(QString::fromLatin1(objectPath), this, QDBusConnection::ExportAllSlots)) {
        return false;
    }
    // Without queueing or replacement, a name a running copy already owns fails at once, and the
    // exported object is withdrawn again.
    const auto reply = m_bus.interface()->registerService(QString::fromStdString(name),
                                                          QDBusConnectionInterface::DontQueueService,
                                                          QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        m_bus.unregisterObject(QString::fromLatin1(objectPath));
        return false;
    }
    return true;
}

void DBusSingleInstance::Open(const QString& request)
{
    // The handler runs later from the event loop, so the sender's blocking call gets its reply at
    // once. The text is captured by value because the reference argument ends with this slot.
    QTimer::singleShot(0, this, [this, text = request.toStdString()] {
        if (m_handlers.open) {
            m_handlers.open(text);
        }
    });
}

void DBusSingleInstance::OpenURL(const QString& link)
{
    QTimer::singleShot(0, this, [this, link = link.toStdString()] {
        // A handler that was never set leaves the request ignored.
        if (m_handlers.openLink) {
            m_handlers.openLink(link);
        }
    });
}

void DBusSingleInstance::Reopen()
{
    QTimer::singleShot(0, this, [this] {
        if (m_handlers.reopen) {
            m_handlers.reopen();
        }
    });
}

void DBusSingleInstance::Activate()
{
    QTimer::singleShot(0, this, [this] {
        if (m_handlers.activate) {
            m_handlers.activate();
        }
    });
}

std::unique_ptr<SingleInstance> makeSessionBusSingleInstance()
{
    return std::make_unique<DBusSingleInstance>(QDBusConnection::sessionBus());
}

} // namespace typlark::platform
