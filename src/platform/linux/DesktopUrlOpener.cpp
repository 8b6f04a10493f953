// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/DesktopUrlOpener.h"

#include <QByteArray>
#include <QDesktopServices>
#include <QUrl>

namespace typlark::platform {

bool DesktopUrlOpener::open(const std::string& url)
{
    return QDesktopServices::openUrl(QUrl::fromEncoded(QByteArray::fromStdString(url)));
}

} // namespace typlark::platform
