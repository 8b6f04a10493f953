// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace typlark::platform {

// A span of an element's text. Offsets and lengths count UTF-16 units on
// every toolkit; the implementation converts from what the toolkit counts.
struct TextRange {
    int location = 0;
    int length = 0;

    int end() const { return location + length; }
    bool operator==(const TextRange&) const = default;
};

// A rectangle in screen pixels, origin at the top-left of the screen.
struct ScreenRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const ScreenRect&) const = default;
};

// An element's selection and text, read at one moment.
struct TextState {
    std::optional<TextRange> selection;
    std::optional<std::string> value;
};

// The text element that had keyboard focus when it was taken. Calls are
// requests to the other application; the caller waits for each only a
// short, bounded time (an answer that does not come counts as a refusal).
class FocusedElement {
public:
    enum class ReplaceStatus {
        replaced,
        // The range lies outside the text or could not be removed.
        rangeRefused,
        // The element is not editable or would not take the text.
        textRefused,
    };

    virtual ~FocusedElement() = default;

    // The element's role name ("text", "password text", …), or "?" when it
    // cannot be read.
    virtual std::string role() const = 0;
    // A password field: nothing may be read from it or typed into it.
    virtual bool isSecure() const = 0;
    // The selection, or the caret as an empty range; none when the element
    // has no text interface.
    virtual std::optional<TextRange> selectedRange() const = 0;
    // The whole text; none when it cannot be read.
    virtual std::optional<std::string> value() const = 0;
    // Both at once: where an element is asked over a bus, one round trip
    // instead of several.
    virtual TextState textState() const { return {selectedRange(), value()}; }
    // Puts `text` in place of `range` and leaves the caret right after it,
    // as typing over a selection would. On a refusal the text is as before.
    virtual ReplaceStatus replace(TextRange range, std::string_view text) = 0;
    // Moves the caret (an empty selection); false when refused.
    virtual bool setCaret(int offset) = 0;
    // The caret's rectangle, or none (see the implementation for what is
    // measured when the caret sits between characters).
    virtual std::optional<ScreenRect> caretBounds() const = 0;
};

// Hands out the element that has keyboard focus now.
class FocusedElementSource {
public:
    virtual ~FocusedElementSource() = default;

    // None when nothing accessible has focus.
    virtual std::unique_ptr<FocusedElement> current() = 0;
    // Looks the focused element up ahead of need, in the background, so the
    // next current() is as quick as a repeated one. Returns at once.
    virtual void prepare() { }
};

} // namespace typlark::platform
