// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "platform/UrlOpener.h"

namespace typlark::platform {

class FakeUrlOpener final : public UrlOpener {
public:
    bool open(const std::string& url) override
    {
        opened.push_back(url);
        return handles;
    }

    // Every URL asked for, oldest first.
    std::vector<std::string> opened;
    // What open() answers.
    bool handles = true;
};

} // namespace typlark::platform
