// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include "WaitUntil.h"

namespace typlark::test {

// What tests that start the real typlark on the test desktop share.

// Another process gives no event to wait on: look at what it leaves behind
// (files, windows) every 50 ms, up to a deadline. True when the condition
// held in time.
template <typename Condition> bool eventually(Condition condition, int ms = 30'000)
{
    return waitUntil(condition, std::chrono::milliseconds(ms), std::chrono::milliseconds(50));
}

// A file's text, empty while it cannot be read.
inline QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// The caller's environment with a throw-away home: settings and data go
// under `home`, and no library root or open request leaks in from the shell
// that runs the tests.
inline QProcessEnvironment throwAwayHome(const QTemporaryDir& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.remove("TYPLARK_STORE_ROOT");
    env.remove("TYPLARK_OPEN");
    return env;
}

} // namespace typlark::test
