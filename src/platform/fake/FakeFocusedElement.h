// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/FocusedElement.h"

namespace typlark::platform {

// A text field in memory for engine tests. Copies share one field, so a test
// keeps one to arrange and inspect while the engine works on the copy the
// source hands out. Text is kept in UTF-16, as the interface counts it.
class FakeFocusedElement final : public FocusedElement {
public:
    struct Field {
        std::string role = "text";
        bool secure = false;
        // No text interface: selectedRange() and value() give none.
        bool hasText = true;
        std::u16string text;
        TextRange selection;
        // value() gives none while false.
        bool valueReadable = true;
        // Every replace() answers this refusal and changes nothing.
        std::optional<ReplaceStatus> refuseReplace;
        // replace() answers `replaced` but the text stays as it was.
        bool ignoresEdits = false;
        // An accepted edit shows in value() only after this many reads.
        int editShowsAfterReads = 0;
        // Qt's habit: the caret jumps to the end of the field after an edit.
        bool caretToEndAfterEdit = false;
        bool refusesCaret = false;
        // Runs on the text after each accepted edit (an application that
        // rewrites what it was given).
        std::function<void(std::u16string&)> rewrite;
        std::optional<ScreenRect> bounds;

        // Every edit call, in order: "replace <location>+<length> <text>",
        // "caret <offset>".
        std::vector<std::string> calls;
        int valueReads = 0;
        std::optional<std::u16string> pendingText;
    };

    FakeFocusedElement();
    explicit FakeFocusedElement(std::shared_ptr<Field> field);

    Field& field() { return *m_field; }
    const Field& field() const { return *m_field; }
    // Sets the text (UTF-8) and puts the caret at `caret` UTF-16 units, or at
    // the end when negative.
    void setText(std::string_view utf8, int caret = -1);
    std::string text() const;

    std::string role() const override;
    bool isSecure() const override;
    std::optional<TextRange> selectedRange() const override;
    std::optional<std::string> value() const override;
    ReplaceStatus replace(TextRange range, std::string_view text) override;
    bool setCaret(int offset) override;
    std::optional<ScreenRect> caretBounds() const override;

private:
    std::shared_ptr<Field> m_field;
};

// Hands out the fake field, or nothing once cleared.
class FakeFocusedElementSource final : public FocusedElementSource {
public:
    FakeFocusedElementSource() = default;
    explicit FakeFocusedElementSource(FakeFocusedElement element)
        : m_element(std::move(element))
    {
    }

    void set(FakeFocusedElement element) { m_element = std::move(element); }
    void clear() { m_element.reset(); }
    int requests() const { return m_requests; }

    std::unique_ptr<FocusedElement> current() override;

private:
    std::optional<FakeFocusedElement> m_element;
    int m_requests = 0;
};

} // namespace typlark::platform
