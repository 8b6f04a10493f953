// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/fake/FakeKeyInjector.h"

#include <cstdio>

namespace typlark::platform {

PostResult FakeKeyInjector::pressKey(KeySym key, Modifiers modifiers, std::chrono::microseconds pause)
{
    // Failure is checked before focus, so noConnection wins over focusMoved. On either failure
    // nothing is recorded and the clock does not move.
    if (failing) {
        return PostError(PostError::Code::noConnection);
    }
    // An expected focus of 0 turns the focus check off.
    if (expectedFocus != 0 && focus != expectedFocus) {
        return PostError(PostError::Code::focusMoved);
    }
    events.push_back({Event::Kind::press, key, modifiers, {}, pause});
    // The clock moves by one per recorded pair: 1000 becomes 1001 after one press. A clock set to
    // none stays none.
    if (time) {
        ++*time;
    }
    // onPost runs after the event is recorded, so the handler sees it as events.back().
    if (onPost) {
        onPost(events.back());
    }
    return {};
}

PostResult FakeKeyInjector::typeText(std::string_view utf8, std::chrono::microseconds pause)
{
    if (failing) {
        return PostError(PostError::Code::noConnection);
    }
    if (expectedFocus != 0 && focus != expectedFocus) {
        return PostError(PostError::Code::focusMoved);
    }
    events.push_back({Event::Kind::text, 0, 0, std::string(utf8), pause});
    if (time) {
        ++*time;
    }
    if (onPost) {
        onPost(events.back());
    }
    return {};
}

// Marks skip the failure and focus checks and leave the clock alone; the first call returns 1.
std::uint32_t FakeKeyInjector::markBurst()
{
    events.push_back({Event::Kind::mark, 0, 0, {}, std::chrono::microseconds(0)});
    return ++marks;
}

std::vector<std::string> FakeKeyInjector::script() const
{
    std::vector<std::string> out;
    for (const auto& event : events) {
        if (event.kind == Event::Kind::text) {
            out.push_back("text:" + event.text);
            continue;
        }
        if (event.kind == Event::Kind::mark) {
            out.push_back("mark");
            continue;
        }
        std::string name;
        // Modifier names always come out in the order Ctrl, Shift, Alt, Super, so control plus
        // shift on v gives "Ctrl+Shift+v".
        if (event.modifiers & bits(Modifier::control)) {
            name += "Ctrl+";
        }
        if (event.modifiers & bits(Modifier::shift)) {
            name += "Shift+";
        }
        if (event.modifiers & bits(Modifier::alt)) {
            name += "Alt+";
        }
        if (event.modifiers & bits(Modifier::super)) {
            name += "Super+";
        }
        switch (event.key) {
        case keysym::backSpace:
            name += "BackSpace";
            break;
        case keysym::left:
            name += "Left";
            break;
        case keysym::right:
            name += "Right";
            break;
        case keysym::v:
            name += "v";
            break;
        case keysym::tab:
            name += "Tab";
            break;
        case keysym::insert:
            name += "Insert";
            break;
        default: {
            // "key:0x" plus at most 8 hex digits for a 32-bit value plus the terminator is 15
            // bytes, which fits in the 16-byte buffer.
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "key:0x%x", static_cast<unsigned>(event.key));
            name += buffer;
        }
        }
        out.push_back(name);
    }
    return out;
}

} // namespace typlark::platform
