// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/LoginctlScreenLocker.h"

#include <QProcess>
#include <QString>

namespace typlark::platform {

void LoginctlScreenLocker::lock()
{
    // Started detached and never waited on, so a failed lock or a loginctl not on PATH goes
    // unreported.
    QProcess::startDetached(QStringLiteral("loginctl"), {QStringLiteral("lock-session")});
}

} // namespace typlark::platform
