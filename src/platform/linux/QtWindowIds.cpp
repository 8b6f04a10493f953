// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/QtWindowIds.h"

#include <QGuiApplication>
#include <xcb/xcb.h>

namespace typlark::platform {

QtWindowIds qtWindowIds()
{
    auto* app = qGuiApp;
    // Without a Qt application, or off X where the native interface is null, both fields stay 0
    // and owns() is false for every window.
    if (!app) {
        return {};
    }
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    const xcb_setup_t* setup = connection ? xcb_get_setup(connection) : nullptr;
    if (!setup) {
        return {};
    }
    return {setup->resource_id_base, setup->resource_id_mask};
}

} // namespace typlark::platform
