// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/PermissionProbes.h"

#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>
#include <glib.h>

#include <cstdlib>
#include <vector>

#include "platform/linux/XErrors.h"
#include "platform/linux/atspi/AccessibilitySwitch.h"

namespace typlark::platform {

namespace {

bool onPath(const char* program)
{
    // The returned string is newly allocated or null; only whether it exists matters, so it is
    // freed at once.
    gchar* found = g_find_program_in_path(program);
    const bool exists = found != nullptr;
    g_free(found);
    return exists;
}

bool spawn(const std::vector<const char*>& argv)
{
    // g_spawn_async wants a null-terminated gchar** argv, hence the copy, the const_cast and the
    // trailing nullptr.
    std::vector<gchar*> args;
    for (const char* a : argv) {
        args.push_back(const_cast<gchar*>(a));
    }
    args.push_back(nullptr);
    // Does not wait for the child and sends its output to /dev/null; true only means the program
    // was started.
    return g_spawn_async(
        nullptr, args.data(), nullptr,
        static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
        nullptr, nullptr, nullptr, nullptr);
}

} // namespace

LinuxPermissionProbe::LinuxPermissionProbe()
{
    // Every probe below returns false when this open failed.
    m_display = XOpenDisplay(nullptr);
    if (m_display) {
        ignoreErrorsOn(m_display);
    }
}

std::string LinuxPermissionProbe::blockedReason()
{
    if (m_display) {
        return {};
    }
    // Only picks the wording: a set, non-empty WAYLAND_DISPLAY gives the Wayland message.
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland) {
        return "This is a Wayland session without access to an X display, so Typlark can neither notice nor type "
               "keys here; log in to an X11 session to use it.";
    }
    return "No X display can be reached, so Typlark can neither notice nor type keys here.";
}

bool LinuxPermissionProbe::listenPreflight()
{
    return canCreateListenTap();
}

bool LinuxPermissionProbe::canCreateListenTap()
{
    if (!m_display) {
        return false;
    }
    int major = 0;
    int minor = 0;
    // A display without the RECORD extension fails here.
    if (!XRecordQueryVersion(m_display, &major, &minor)) {
        return false;
    }
    XRecordRange* range = XRecordAllocRange();
    if (!range) {
        return false;
    }
    // A context for KeyPress events from all clients is created and freed at once, only to learn
    // whether the server grants it.
    range->device_events.first = KeyPress;
    range->device_events.last = KeyPress;
    XRecordClientSpec clients = XRecordAllClients;
    const XRecordContext context = XRecordCreateContext(m_display, 0, &clients, 1, &range, 1);
    // Freed right after the call, whether or not a context came back.
    XFree(range);
    if (!context) {
        return false;
    }
    XRecordFreeContext(m_display, context);
    // Sends the free and waits for the server, so no probe request is left pending when this
    // returns.
    XSync(m_display, False);
    return true;
}

bool LinuxPermissionProbe::postPreflight()
{
    if (!m_display) {
        return false;
    }
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    // Only whether XTEST exists is used; the returned codes and version are dropped.
    return XTestQueryExtension(m_display, &event, &error, &major, &minor);
}

bool LinuxPermissionProbe::accessibilityTrusted()
{
    if (!m_display) {
        return false;
    }
    return atspi::accessibilityEnabledForApplications();
}

void LinuxPermissionProbe::requestListen()
{
    // Nothing to ask on X11: the display either offers RECORD or it does not.
}

bool LinuxPermissionProbe::requestAccessibility()
{
    if (!m_display) {
        return false;
    }
    (void)atspi::enableAccessibilityForApplications();
    return atspi::accessibilityEnabledForApplications();
}

bool LinuxPermissionProbe::requestPost()
{
    // Nothing to ask for on X11 either, so this is the same test as postPreflight.
    return postPreflight();
}

bool LinuxPermissionProbe::hasPane(Pane pane)
{
    // Only accessibility has a pane, and only when one of these three settings programs is on
    // PATH.
    return pane == Pane::accessibility
        && (onPath("gnome-control-center") || onPath("systemsettings") || onPath("xfce4-accessibility-settings"));
}

bool LinuxPermissionProbe::openPane(Pane pane)
{
    // Only accessibility has a place in the desktop's settings.
    if (pane != Pane::accessibility) {
        return false;
    }
    // The first program found wins, in this order; true means it was started, not that the pane
    // opened.
    if (onPath("gnome-control-center")) {
        return spawn({"gnome-control-center", "universal-access"});
    }
    if (onPath("systemsettings")) {
        return spawn({"systemsettings", "kcm_access"});
    }
    if (onPath("xfce4-accessibility-settings")) {
        return spawn({"xfce4-accessibility-settings"});
    }
    return false;
}

} // namespace typlark::platform
