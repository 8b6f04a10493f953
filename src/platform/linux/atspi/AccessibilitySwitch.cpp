// SPDX-License-Identifier: GPL-3.0-or-later
#include "AccessibilitySwitch.h"

#include <gio/gio.h>

#include "GLibHandles.h"

namespace typlark::platform::atspi {

namespace {
constexpr const char* busName = "org.a11y.Bus";
constexpr const char* busPath = "/org/a11y/bus";
constexpr const char* statusInterface = "org.a11y.Status";
constexpr int callTimeoutMs = 2000;
} // namespace

std::string AccessibilitySwitchError::message() const
{
    std::string sentence = "Accessibility could not be switched on for other applications.";
    if (!detail.empty()) {
        sentence += " (" + detail + ")";
    }
    return sentence;
}

bool accessibilityEnabledForApplications()
{
    GErrorSlot error;
    GObjectPtr<GDBusConnection> bus{g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out())};
    if (!bus) {
        return false;
    }
    GVariant* reply = g_dbus_connection_call_sync(bus.get(), busName, busPath, "org.freedesktop.DBus.Properties", "Get",
                                                  g_variant_new("(ss)", statusInterface, "IsEnabled"),
                                                  G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr,
                                                  error.out());
    if (!reply) {
        return false;
    }
    GVariant* boxed = nullptr;
    g_variant_get(reply, "(v)", &boxed);
    const bool enabled = boxed && g_variant_is_of_type(boxed, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(boxed);
    if (boxed) {
        g_variant_unref(boxed);
    }
    g_variant_unref(reply);
    return enabled;
}

core::Result<void, AccessibilitySwitchError> enableAccessibilityForApplications()
{
    if (accessibilityEnabledForApplications()) {
        return {};
    }
    GErrorSlot error;
    GObjectPtr<GDBusConnection> bus{g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out())};
    if (!bus) {
        return AccessibilitySwitchError{error.message()};
    }
    GVariant* reply = g_dbus_connection_call_sync(
        bus.get(), busName, busPath, "org.freedesktop.DBus.Properties", "Set",
        g_variant_new("(ssv)", statusInterface, "IsEnabled", g_variant_new_boolean(TRUE)), nullptr,
        G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr, error.out());
    if (!reply) {
        return AccessibilitySwitchError{error.message()};
    }
    g_variant_unref(reply);
    return {};
}

} // namespace typlark::platform::atspi
