// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/KeyInjector.h"

namespace typlark::platform {

// Records every posted pair instead of typing, so tests can assert the exact
// key stream. Posting can be made to fail.
class FakeKeyInjector final : public KeyInjector {
public:
    struct Event {
        enum class Kind { press, text, mark } kind;
        KeySym key = 0;
        Modifiers modifiers = 0;
        std::string text;
        std::chrono::microseconds pause{0};
        bool operator==(const Event&) const = default;
    };

    PostResult pressKey(KeySym key, Modifiers modifiers, std::chrono::microseconds pause) override;
    PostResult typeText(std::string_view utf8, std::chrono::microseconds pause) override;
    void endBurst() override { ++bursts; }
    bool canTypeExactly(std::string_view) override { return typesExactly; }
    // Recorded as a "mark" in the stream; marks count from 1.
    std::uint32_t markBurst() override;
    std::uint32_t lastMark() const override { return marks; }
    std::uint64_t focusedWindow() override { return focus; }
    void expectFocus(std::uint64_t window) override { expectedFocus = window; }
    std::uint32_t clientIdBase() const override { return idBase; }
    // Moves on by one with every posted pair, like a server clock.
    std::optional<std::uint32_t> inputTime() override { return time; }

    // Every pair posted, in order.
    std::vector<Event> events;
    int bursts = 0;
    std::uint32_t marks = 0;
    std::uint32_t idBase = 0x00a00000;
    std::optional<std::uint32_t> time = 1000;
    // When set, posting fails and nothing is recorded.
    bool failing = false;
    // What canTypeExactly answers.
    bool typesExactly = true;
    // The focused window; posting fails while it is not the expected one.
    std::uint64_t focus = 0;
    std::uint64_t expectedFocus = 0;
    // Called after each recorded pair (for tests that react to keys, such as
    // a reader of the clipboard on the paste chord).
    std::function<void(const Event&)> onPost;

    // Compact description of the stream: "BackSpace", "Left", "Ctrl+v",
    // "Ctrl+Shift+v", "Right", "text:<chunk>", "mark", other keys as
    // "key:0x...".
    std::vector<std::string> script() const;
};

} // namespace typlark::platform
