// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace typlark::platform::portal {

// Where the desktop portal answers on the session bus; each of its
// interfaces lives on this one object.
inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString path = QStringLiteral("/org/freedesktop/portal/desktop");

} // namespace typlark::platform::portal
