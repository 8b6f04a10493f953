// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Relaunch.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace typlark::platform {

std::string relaunchScript()
{
    // Polls TYPLARK_PID with kill -0 every 0.1 s, up to 150 times (about 15 seconds). It then runs
    // the app whether or not that process has ended.
    return "n=0\n"
           "while kill -0 \"$TYPLARK_PID\" 2>/dev/null && [ \"$n\" -lt 150 ]; do sleep 0.1; "
           "n=$((n+1)); done\n"
           "exec \"$TYPLARK_APP\"";
}

bool startAfterExit(const std::string& executable, std::int64_t pid)
{
    QProcess process;
    process.setProgram(QStringLiteral("/bin/sh"));
    process.setArguments({QStringLiteral("-c"), QString::fromStdString(relaunchScript())});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The pid and path go in through the environment, so the script text needs no quoting of them.
    environment.insert(QStringLiteral("TYPLARK_PID"), QString::number(pid));
    environment.insert(QStringLiteral("TYPLARK_APP"), QString::fromStdString(executable));
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // The shell runs detached, so it outlives both this QProcess object and the exiting process;
    // the result says only whether it started.
    return process.startDetached();
}

} // namespace typlark::platform
