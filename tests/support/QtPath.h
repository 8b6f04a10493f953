// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFile>
#include <QString>

#include <filesystem>

namespace typlark::test {

// A path as Qt's file classes take it: qtPath(dir / "settings.ini").
inline QString qtPath(const std::filesystem::path& path)
{
    return QFile::decodeName(path.c_str());
}

} // namespace typlark::test
