// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFile>
#include <QString>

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

} // namespace typlark::test
