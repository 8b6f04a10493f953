// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace typlark::platform {

// Opens a web page or a local file or folder with the desktop's handler for
// it (the default browser, the file manager). GUI thread.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // url: fully encoded ("https://…", "file:///…"). False when no handler
    // took it. Never waits for the handler.
    virtual bool open(const std::string& url) = 0;
};

} // namespace typlark::platform
