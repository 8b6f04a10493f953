// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/UrlOpener.h"

namespace typlark::platform {

// The desktop's URL handlers through Qt (xdg-open and the portal's OpenURI).
class DesktopUrlOpener final : public UrlOpener {
public:
    bool open(const std::string& url) override;
};

} // namespace typlark::platform
