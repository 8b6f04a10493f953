// SPDX-License-Identifier: GPL-3.0-or-later
#include "TaskbarHint.h"

#include <QGuiApplication>
#include <QWidget>

#include "platform/TaskbarHints.h"

namespace typlark::app {

namespace {

constexpr const char* skipProperty = "typlarkSkipTaskbar";

} // namespace

bool skipsTaskbar(const QWidget* window)
{
    return window && window->property(skipProperty).toBool();
}

void setSkipTaskbar(QWidget* window, bool skip)
{
    if (!window) {
        return;
    }
    window->setProperty(skipProperty, skip);
    // Only X11 windows carry the hint; asking another platform for a window
    // id would make it a native window for nothing.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        platform::makeXcbTaskbarHints()->setSkipTaskbar(static_cast<std::uint64_t>(window->winId()),
                                                        window->isVisible(), skip);
    }
}

} // namespace typlark::app
