// SPDX-License-Identifier: GPL-3.0-or-later
#include "AtspiBus.h"

#include <gio/gio.h>

#include <algorithm>
#include <cstdlib>

namespace typlark::platform::atspi {

namespace {

constexpr const char* accessibleInterface = "org.a11y.atspi.Accessible";

std::string busAddress(std::string& failure)
{
    // The launcher exports it for sessions without a session bus.
    if (const char* address = std::getenv("AT_SPI_BUS_ADDRESS"); address && *address) {
        return address;
    }
    GErrorSlot error;
    GObjectPtr<GDBusConnection> session{g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out())};
    if (!session) {
        failure = error.message();
        return {};
    }
    GVariantPtr reply{g_dbus_connection_call_sync(session.get(), "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                                  "GetAddress", nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE,
                                                  2000, nullptr, error.out())};
    if (!reply) {
        failure = error.message();
        return {};
    }
    const gchar* address = nullptr;
    g_variant_get(reply.get(), "(&s)", &address);
    return address ? address : "";
}

} // namespace

std::vector<AtspiRef> refsFrom(GVariant* list)
{
    std::vector<AtspiRef> refs;
    if (!list || !g_variant_is_of_type(list, G_VARIANT_TYPE("a(so)"))) {
        return refs;
    }
    GVariantIter iter;
    g_variant_iter_init(&iter, list);
    const gchar* bus = nullptr;
    const gchar* path = nullptr;
    while (g_variant_iter_next(&iter, "(&s&o)", &bus, &path)) {
        refs.push_back({bus, path});
    }
    return refs;
}

namespace {

// The real bus: a GDBus connection of our own.
class GDBusAtspiBus final : public AtspiBus {
public:
    explicit GDBusAtspiBus(GDBusConnection* connection)
        : m_connection(connection)
    {
    }
    ~GDBusAtspiBus() override { g_object_unref(m_connection); }

    GVariantPtr call(const AtspiRef& object, const char* interface, const char* method, GVariant* arguments,
                     const char* replyType) const override
    {
        if (object.bus.empty() || !g_variant_is_object_path(object.path.c_str())) {
            if (arguments) {
                g_variant_unref(g_variant_ref_sink(arguments));
            }
            return nullptr;
        }
        GErrorSlot error;
        return GVariantPtr{
            g_dbus_connection_call_sync(m_connection, object.bus.c_str(), object.path.c_str(), interface, method,
                                        arguments, replyType ? G_VARIANT_TYPE(replyType) : nullptr,
                                        G_DBUS_CALL_FLAGS_NO_AUTO_START, callTimeoutMs, nullptr, error.out())};
    }

    std::vector<GVariantPtr> callAll(std::vector<AtspiCall> calls) const override
    {
        struct Batch {
            std::vector<GVariantPtr> replies;
            std::size_t waiting = 0;
        };
        struct Slot {
            Batch* batch;
            std::size_t index;
        };
        Batch batch;
        batch.replies.resize(calls.size());
        // The replies arrive on a context of this call's own: nothing else
        // queued on this thread runs in between.
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        for (std::size_t i = 0; i < calls.size(); ++i) {
            auto& c = calls[i];
            if (c.object.bus.empty() || !g_variant_is_object_path(c.object.path.c_str())) {
                if (c.arguments) {
                    g_variant_unref(g_variant_ref_sink(c.arguments));
                }
                continue;
            }
            ++batch.waiting;
            g_dbus_connection_call(
                m_connection, c.object.bus.c_str(), c.object.path.c_str(), c.interface, c.method, c.arguments,
                c.replyType ? G_VARIANT_TYPE(c.replyType) : nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, callTimeoutMs,
                nullptr,
                [](GObject* source, GAsyncResult* result, gpointer data) {
                    std::unique_ptr<Slot> slot(static_cast<Slot*>(data));
                    GErrorSlot error;
                    slot->batch->replies[slot->index] = GVariantPtr{
                        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out())};
                    --slot->batch->waiting;
                },
                new Slot{&batch, i});
        }
        // Each call ends by its reply, an error or its time limit.
        while (batch.waiting > 0) {
            g_main_context_iteration(context, TRUE);
        }
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
        return std::move(batch.replies);
    }

    std::string uniqueName() const override
    {
        const gchar* name = g_dbus_connection_get_unique_name(m_connection);
        return name ? name : "";
    }

private:
    GDBusConnection* m_connection;
};

} // namespace

std::shared_ptr<AtspiBus> AtspiBus::connect(std::string& failure)
{
    const std::string address = busAddress(failure);
    if (address.empty()) {
        if (failure.empty()) {
            failure = "no accessibility bus";
        }
        return nullptr;
    }
    GErrorSlot error;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                          | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, error.out());
    if (!connection) {
        failure = error.message();
        return nullptr;
    }
    // A bus that goes away must not end the process.
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    return std::make_shared<GDBusAtspiBus>(connection);
}

std::vector<GVariantPtr> AtspiBus::callAll(std::vector<AtspiCall> calls) const
{
    std::vector<GVariantPtr> replies;
    for (auto& c : calls) {
        replies.push_back(call(c.object, c.interface, c.method, c.arguments, c.replyType));
    }
    return replies;
}

GVariantPtr AtspiBus::property(const AtspiRef& object, const char* interface, const char* name) const
{
    auto reply = call(object, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", interface, name), "(v)");
    if (!reply) {
        return nullptr;
    }
    GVariant* value = nullptr;
    g_variant_get(reply.get(), "(v)", &value);
    return GVariantPtr{value};
}

std::optional<std::vector<AtspiRef>> AtspiBus::children(const AtspiRef& object) const
{
    auto reply = call(object, accessibleInterface, "GetChildren", nullptr, "(a(so))");
    if (!reply) {
        return std::nullopt;
    }
    GVariantPtr list{g_variant_get_child_value(reply.get(), 0)};
    return refsFrom(list.get());
}

std::optional<AtspiStates> AtspiBus::states(const AtspiRef& object) const
{
    return statesFrom(call(object, accessibleInterface, "GetState", nullptr, "(au)"));
}

AtspiCall AtspiBus::statesCall(const AtspiRef& object)
{
    return {object, accessibleInterface, "GetState", nullptr, "(au)"};
}

std::optional<AtspiStates> AtspiBus::statesFrom(const GVariantPtr& reply)
{
    if (!reply) {
        return std::nullopt;
    }
    GVariantPtr words{g_variant_get_child_value(reply.get(), 0)};
    gsize count = 0;
    const auto* bits = static_cast<const guint32*>(g_variant_get_fixed_array(words.get(), &count, sizeof(guint32)));
    return AtspiStates(count > 0 ? bits[0] : 0u, count > 1 ? bits[1] : 0u);
}

std::optional<int> AtspiBus::role(const AtspiRef& object) const
{
    auto reply = call(object, accessibleInterface, "GetRole", nullptr, "(u)");
    if (!reply) {
        return std::nullopt;
    }
    guint32 role = 0;
    g_variant_get(reply.get(), "(u)", &role);
    return static_cast<int>(role);
}

std::vector<std::string> AtspiBus::interfaces(const AtspiRef& object) const
{
    std::vector<std::string> names;
    auto reply = call(object, accessibleInterface, "GetInterfaces", nullptr, "(as)");
    if (!reply) {
        return names;
    }
    GVariantIter* iter = nullptr;
    g_variant_get(reply.get(), "(as)", &iter);
    const gchar* name = nullptr;
    while (g_variant_iter_next(iter, "&s", &name)) {
        names.emplace_back(name);
    }
    g_variant_iter_free(iter);
    return names;
}

std::optional<std::uint32_t> AtspiBus::processOf(const std::string& bus) const
{
    auto reply = call({"org.freedesktop.DBus", "/org/freedesktop/DBus"}, "org.freedesktop.DBus",
                      "GetConnectionUnixProcessID", g_variant_new("(s)", bus.c_str()), "(u)");
    if (!reply) {
        return std::nullopt;
    }
    guint32 pid = 0;
    g_variant_get(reply.get(), "(u)", &pid);
    return pid;
}

std::optional<std::vector<AtspiRef>> AtspiBus::applications() const
{
    return children({"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"});
}

} // namespace typlark::platform::atspi
