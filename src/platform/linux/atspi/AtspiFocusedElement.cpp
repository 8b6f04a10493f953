// SPDX-License-Identifier: GPL-3.0-or-later
#include "AtspiFocusedElement.h"

#include <algorithm>
#include <cmath>

namespace typlark::platform::atspi {

namespace {

// The application's toolkit name. The client keeps it per application once
// it has been read; Qt answers the question only on its application object,
// which is found by walking up the parents (slow), so that happens once.
std::string toolkitOf(AtspiAccessible* accessible)
{
    const AtspiApplication* app = ATSPI_OBJECT(accessible)->app;
    if (app && app->toolkit_name) {
        return app->toolkit_name;
    }
    GErrorSlot error;
    if (GObjectPtr<AtspiAccessible> application{atspi_accessible_get_application(accessible, error.out())}) {
        return takeString(atspi_accessible_get_toolkit_name(application.get(), error.out()));
    }
    return {};
}

} // namespace

std::unique_ptr<AtspiFocusedElement> AtspiFocusedElement::make(AtspiAccessible* accessible, AtspiStateSet* states)
{
    if (!accessible) {
        return nullptr;
    }
    GErrorSlot error;
    std::string role = "?";
    const AtspiRole roleValue = atspi_accessible_get_role(accessible, error.out());
    if (!error.failed()) {
        GMallocPtr<gchar> name(atspi_role_get_name(roleValue));
        if (name) {
            role = name.get();
        }
    }
    const bool secure = !error.failed() && roleValue == ATSPI_ROLE_PASSWORD_TEXT;

    GObjectPtr<AtspiStateSet> ownStates;
    if (!states) {
        ownStates.reset(atspi_accessible_get_state_set(accessible));
        states = ownStates.get();
    }
    const bool isEditable = states && atspi_state_set_contains(states, ATSPI_STATE_EDITABLE);
    const std::string toolkit = toolkitOf(accessible);

    return std::unique_ptr<AtspiFocusedElement>(new AtspiFocusedElement(
        retained(accessible), GObjectPtr<AtspiText>(atspi_accessible_get_text_iface(accessible)),
        GObjectPtr<AtspiEditableText>(atspi_accessible_get_editable_text_iface(accessible)), std::move(role), secure,
        isEditable, ToolkitOffsets::forToolkit(toolkit)));
}

AtspiFocusedElement::AtspiFocusedElement(GObjectPtr<AtspiAccessible> accessible, GObjectPtr<AtspiText> text,
                                         GObjectPtr<AtspiEditableText> editable, std::string role, bool secure,
                                         bool isEditable, ToolkitOffsets offsets)
    : m_accessible(std::move(accessible))
    , m_text(std::move(text))
    , m_editable(std::move(editable))
    , m_role(std::move(role))
    , m_secure(secure)
    , m_isEditable(isEditable)
    , m_offsets(offsets)
{
}

std::optional<std::string> AtspiFocusedElement::textUpTo(int toolkitEnd) const
{
    if (!m_text) {
        return std::nullopt;
    }
    GErrorSlot error;
    gchar* text = atspi_text_get_text(m_text.get(), 0, toolkitEnd, error.out());
    if (error.failed()) {
        g_free(text);
        return std::nullopt;
    }
    return takeString(text);
}

std::optional<TextRange> AtspiFocusedElement::selectedRange() const
{
    if (!m_text) {
        return std::nullopt;
    }
    GErrorSlot error;
    int start = atspi_text_get_caret_offset(m_text.get(), error.out());
    if (error.failed() || start < 0) {
        return std::nullopt;
    }
    int end = start;
    const int selections = atspi_text_get_n_selections(m_text.get(), error.out());
    if (!error.failed() && selections > 0) {
        if (AtspiRange* range = atspi_text_get_selection(m_text.get(), 0, error.out())) {
            if (!error.failed() && range->start_offset >= 0 && range->end_offset > range->start_offset) {
                start = range->start_offset;
                end = range->end_offset;
            }
            g_free(range);
        }
    }
    if (m_offsets.offsetUnit() == ToolkitOffsets::Unit::utf16) {
        return TextRange{start, end - start};
    }
    // Code points: convert through the text up to the end of the range.
    const auto prefix = textUpTo(end);
    if (!prefix) {
        return std::nullopt;
    }
    const auto from = m_offsets.toUtf16(*prefix, start);
    const auto to = m_offsets.toUtf16(*prefix, end);
    if (!from || !to) {
        return std::nullopt;
    }
    return TextRange{*from, *to - *from};
}

std::optional<std::string> AtspiFocusedElement::value() const
{
    // A password field's text is never read, not even as bullets.
    if (m_secure) {
        return std::nullopt;
    }
    return textUpTo(-1);
}

FocusedElement::ReplaceStatus AtspiFocusedElement::replace(TextRange range, std::string_view text)
{
    if (!m_text) {
        return ReplaceStatus::rangeRefused;
    }
    if (!m_editable || !m_isEditable) {
        return ReplaceStatus::textRefused;
    }
    const auto current = textUpTo(-1);
    if (!current || range.location < 0 || range.length < 0) {
        return ReplaceStatus::rangeRefused;
    }
    const auto start = m_offsets.fromUtf16(*current, range.location);
    const auto end = m_offsets.fromUtf16(*current, range.end());
    const auto startByte = offsets::bytesFromUtf16(*current, range.location);
    const auto endByte = offsets::bytesFromUtf16(*current, range.end());
    if (!start || !end || !startByte || !endByte) {
        return ReplaceStatus::rangeRefused;
    }
    const std::string removed = current->substr(*startByte, *endByte - *startByte);

    GErrorSlot error;
    if (*end > *start) {
        const bool deleted = atspi_editable_text_delete_text(m_editable.get(), *start, *end, error.out());
        if (!deleted || error.failed()) {
            return ReplaceStatus::rangeRefused;
        }
    }
    const std::string owned(text);
    if (!owned.empty()) {
        const bool inserted = atspi_editable_text_insert_text(m_editable.get(), *start, owned.c_str(),
                                                              m_offsets.insertLength(owned), error.out());
        if (!inserted || error.failed()) {
            // Put back what was removed so a refusal changes nothing.
            if (!removed.empty()) {
                atspi_editable_text_insert_text(m_editable.get(), *start, removed.c_str(),
                                                m_offsets.insertLength(removed), error.out());
            }
            setToolkitCaret(*end);
            return ReplaceStatus::textRefused;
        }
    }
    // Qt moves the caret to the end of the field after an edit, GTK leaves
    // it where the edit happened: put it after the new text either way.
    const int insertedUnits = offsets::utf16Length(owned);
    const int caret = m_offsets.offsetUnit() == ToolkitOffsets::Unit::utf16
        ? *start + insertedUnits
        : *start + offsets::codePointsFromUtf16(owned, insertedUnits).value_or(0);
    setToolkitCaret(caret);
    return ReplaceStatus::replaced;
}

bool AtspiFocusedElement::setToolkitCaret(int toolkitOffset) const
{
    GErrorSlot error;
    const bool moved = atspi_text_set_caret_offset(m_text.get(), toolkitOffset, error.out());
    return moved && !error.failed();
}

bool AtspiFocusedElement::setCaret(int offset)
{
    if (!m_text) {
        return false;
    }
    if (m_offsets.offsetUnit() == ToolkitOffsets::Unit::utf16) {
        return offset >= 0 && setToolkitCaret(offset);
    }
    const auto text = textUpTo(-1);
    if (!text) {
        return false;
    }
    const auto toolkitOffset = m_offsets.fromUtf16(*text, offset);
    return toolkitOffset && setToolkitCaret(*toolkitOffset);
}

std::optional<ScreenRect> AtspiFocusedElement::caretBounds() const
{
    if (!m_text) {
        return std::nullopt;
    }
    const auto range = selectedRange();
    if (!range) {
        return std::nullopt;
    }
    const auto text = textUpTo(-1);
    if (!text) {
        return std::nullopt;
    }
    GErrorSlot error;
    AtspiRect* rect = nullptr;
    if (range->length > 0) {
        const auto start = m_offsets.fromUtf16(*text, range->location);
        const auto end = m_offsets.fromUtf16(*text, range->end());
        if (!start || !end) {
            return std::nullopt;
        }
        rect = atspi_text_get_range_extents(m_text.get(), *start, *end, ATSPI_COORD_TYPE_SCREEN, error.out());
    } else {
        // Measure a whole code point: the one before the caret, or the first.
        const auto codePoint = offsets::codePointsFromUtf16(*text, range->location);
        if (!codePoint) {
            return std::nullopt;
        }
        const int measured = std::max(0, *codePoint - 1);
        const auto units = offsets::utf16FromCodePoints(*text, measured);
        const auto toolkitOffset = m_offsets.offsetUnit() == ToolkitOffsets::Unit::utf16 ? units
                                                                                         : std::optional<int>(measured);
        if (!toolkitOffset) {
            return std::nullopt;
        }
        rect = atspi_text_get_character_extents(m_text.get(), *toolkitOffset, ATSPI_COORD_TYPE_SCREEN, error.out());
    }
    if (!rect) {
        return std::nullopt;
    }
    ScreenRect result{double(rect->x), double(rect->y), double(rect->width), double(rect->height)};
    g_free(rect);
    if (error.failed() || !std::isfinite(result.x) || !std::isfinite(result.y) || result.width < 0
        || result.height < 0) {
        return std::nullopt;
    }
    result.width = std::max(result.width, 1.0);
    result.height = std::max(result.height, 1.0);
    return result;
}

} // namespace typlark::platform::atspi
