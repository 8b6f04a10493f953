// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/KeyInjector.h"

namespace typlark::platform {

// Stands in where synthesized keys cannot reach other applications (a
// Wayland session): every post fails with a sentence that says why, rather
// than silently doing nothing.
class UnavailableKeyInjector final : public KeyInjector {
public:
    explicit UnavailableKeyInjector(PostError::Code why = PostError::Code::waylandSession)
        : m_why(why)
    {
    }

    PostResult pressKey(KeySym, Modifiers, std::chrono::microseconds) override { return PostError(m_why); }
    PostResult typeText(std::string_view, std::chrono::microseconds) override { return PostError(m_why); }
    void endBurst() override { }
    std::optional<std::uint32_t> inputTime() override { return std::nullopt; }
    std::uint32_t clientIdBase() const override { return 0; }

private:
    PostError::Code m_why;
};

} // namespace typlark::platform
