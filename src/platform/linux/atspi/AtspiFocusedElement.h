// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <vector>

#include "AtspiBus.h"
#include "ToolkitOffsets.h"
#include "platform/FocusedElement.h"

namespace typlark::platform::atspi {

// A focused AT-SPI element. Reads and edits go through its Text and
// EditableText interfaces; positions are converted between UTF-16 units and
// what the element's toolkit counts.
class AtspiFocusedElement final : public FocusedElement {
public:
    // Reads the role, the interfaces and whether the element is editable
    // once. `toolkit`: its application's toolkit name.
    static std::unique_ptr<AtspiFocusedElement> make(std::shared_ptr<const AtspiBus> bus, AtspiRef object,
                                                     const std::string& toolkit);

    std::string role() const override { return m_role; }
    bool isSecure() const override { return m_secure; }
    std::optional<TextRange> selectedRange() const override;
    std::optional<std::string> value() const override;
    // The caret, the selection count and the text in one batch.
    TextState textState() const override;
    // The calls of that batch, for a caller that sends more with them (the
    // focus check), and what their replies (from `first` on) say.
    std::vector<AtspiCall> textStateCalls() const;
    TextState textStateFrom(const std::vector<GVariantPtr>& replies, std::size_t first) const;
    // Whether textState() asks the application (a password field's text is
    // never read).
    bool readsText() const { return m_text && !m_secure; }
    ReplaceStatus replace(TextRange range, std::string_view text) override;
    // replace() where `current` is the element's whole text as just read:
    // it is not read again.
    ReplaceStatus replaceIn(const std::string& current, TextRange range, std::string_view text);
    bool setCaret(int offset) override;
    // The selection's rectangle, or for a bare caret the character before it
    // (the first one with the caret at 0); width and height at least 1.
    std::optional<ScreenRect> caretBounds() const override;

    const ToolkitOffsets& offsets() const { return m_offsets; }
    const AtspiRef& object() const { return m_object; }
    // States read again for an element kept from an earlier lookup (its
    // role and interfaces do not change).
    void updateStates(const AtspiStates& states);

private:
    AtspiFocusedElement(std::shared_ptr<const AtspiBus> bus, AtspiRef object, bool hasText, bool hasEditableText,
                        std::string role, bool secure, bool isEditable, ToolkitOffsets offsets);

    GVariantPtr callText(const char* method, GVariant* arguments, const char* replyType) const;

    // A toolkit range read through the text up to its end.
    std::optional<TextRange> rangeIn(const std::string& text, int toolkitStart, int toolkitEnd) const;
    // The text from the start to `toolkitEnd` (-1: all of it).
    std::optional<std::string> textUpTo(int toolkitEnd) const;
    bool setToolkitCaret(int toolkitOffset) const;

    std::shared_ptr<const AtspiBus> m_bus;
    AtspiRef m_object;
    bool m_text;
    bool m_editable;
    std::string m_role;
    bool m_secure;
    bool m_isEditable;
    ToolkitOffsets m_offsets;
};

} // namespace typlark::platform::atspi
