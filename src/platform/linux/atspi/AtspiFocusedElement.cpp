// SPDX-License-Identifier: GPL-3.0-or-later
#include "AtspiFocusedElement.h"

#include <atspi/atspi.h>

#include <algorithm>
#include <cmath>

namespace typlark::platform::atspi {

namespace {

constexpr const char* textInterface = "org.a11y.atspi.Text";
constexpr const char* editableTextInterface = "org.a11y.atspi.EditableText";

bool answeredTrue(const GVariantPtr& reply)
{
    gboolean done = FALSE;
    if (reply) {
        g_variant_get(reply.get(), "(b)", &done);
    }
    return done;
}

} // namespace

std::unique_ptr<AtspiFocusedElement> AtspiFocusedElement::make(std::shared_ptr<const AtspiBus> bus, AtspiRef object,
                                                               const std::string& toolkit)
{
    if (!bus) {
        return nullptr;
    }
    std::string role = "?";
    const auto roleValue = bus->role(object);
    if (roleValue) {
        GMallocPtr<gchar> name(atspi_role_get_name(static_cast<AtspiRole>(*roleValue)));
        if (name) {
            role = name.get();
        }
    }
    const bool secure = roleValue == ATSPI_ROLE_PASSWORD_TEXT;
    const auto states = bus->states(object);
    const bool isEditable = states && states->contains(ATSPI_STATE_EDITABLE);
    const auto interfaces = bus->interfaces(object);
    const auto has = [&](const char* name) {
        return std::find(interfaces.begin(), interfaces.end(), name) != interfaces.end();
    };
    const bool hasText = has(textInterface);
    const bool hasEditableText = has(editableTextInterface);
    return std::unique_ptr<AtspiFocusedElement>(
        new AtspiFocusedElement(std::move(bus), std::move(object), hasText, hasEditableText, std::move(role), secure,
                                isEditable, ToolkitOffsets::forToolkit(toolkit)));
}

AtspiFocusedElement::AtspiFocusedElement(std::shared_ptr<const AtspiBus> bus, AtspiRef object, bool hasText,
                                         bool hasEditableText, std::string role, bool secure, bool isEditable,
                                         ToolkitOffsets offsets)
    : m_bus(std::move(bus))
    , m_object(std::move(object))
    , m_text(hasText)
    , m_editable(hasEditableText)
    , m_role(std::move(role))
    , m_secure(secure)
    , m_isEditable(isEditable)
    , m_offsets(offsets)
{
}

void AtspiFocusedElement::updateStates(const AtspiStates& states)
{
    m_isEditable = states.contains(ATSPI_STATE_EDITABLE);
}

GVariantPtr AtspiFocusedElement::callText(const char* method, GVariant* arguments, const char* replyType) const
{
    return m_bus->call(m_object, textInterface, method, arguments, replyType);
}

std::optional<std::string> AtspiFocusedElement::textUpTo(int toolkitEnd) const
{
    if (!m_text) {
        return std::nullopt;
    }
    auto reply = callText("GetText", g_variant_new("(ii)", 0, toolkitEnd), "(s)");
    if (!reply) {
        return std::nullopt;
    }
    const gchar* text = nullptr;
    g_variant_get(reply.get(), "(&s)", &text);
    return std::string(text ? text : "");
}

std::optional<TextRange> AtspiFocusedElement::rangeIn(const std::string& text, int toolkitStart, int toolkitEnd) const
{
    if (m_offsets.offsetUnit() == ToolkitOffsets::Unit::utf16) {
        return TextRange{toolkitStart, toolkitEnd - toolkitStart};
    }
    const auto from = m_offsets.toUtf16(text, toolkitStart);
    const auto to = m_offsets.toUtf16(text, toolkitEnd);
    if (!from || !to) {
        return std::nullopt;
    }
    return TextRange{*from, *to - *from};
}

TextState AtspiFocusedElement::textState() const
{
    // A password field's text is never read: its range the slow way.
    if (!readsText()) {
        return {selectedRange(), std::nullopt};
    }
    return textStateFrom(m_bus->callAll(textStateCalls()), 0);
}

std::vector<AtspiCall> AtspiFocusedElement::textStateCalls() const
{
    return {
        {m_object, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", textInterface, "CaretOffset"),
         "(v)"},
        {m_object, textInterface, "GetNSelections", nullptr, "(i)"},
        {m_object, textInterface, "GetText", g_variant_new("(ii)", 0, -1), "(s)"},
    };
}

TextState AtspiFocusedElement::textStateFrom(const std::vector<GVariantPtr>& replies, std::size_t first) const
{
    TextState state;
    if (replies.size() < first + 3) {
        return state;
    }
    const auto& caretReply = replies[first];
    const auto& selectionsReply = replies[first + 1];
    const auto& textReply = replies[first + 2];
    if (textReply) {
        const gchar* text = nullptr;
        g_variant_get(textReply.get(), "(&s)", &text);
        state.value = std::string(text ? text : "");
    }
    if (!caretReply || !state.value) {
        return state;
    }
    GVariantPtr caret;
    {
        GVariant* boxed = nullptr;
        g_variant_get(caretReply.get(), "(v)", &boxed);
        caret.reset(boxed);
    }
    if (!caret || !g_variant_is_of_type(caret.get(), G_VARIANT_TYPE_INT32) || g_variant_get_int32(caret.get()) < 0) {
        return state;
    }
    int start = g_variant_get_int32(caret.get());
    int end = start;
    gint32 selections = 0;
    if (selectionsReply) {
        g_variant_get(selectionsReply.get(), "(i)", &selections);
    }
    if (selections > 0) {
        if (auto range = callText("GetSelection", g_variant_new("(i)", 0), "(ii)")) {
            gint32 from = 0;
            gint32 to = 0;
            g_variant_get(range.get(), "(ii)", &from, &to);
            if (from >= 0 && to > from) {
                start = from;
                end = to;
            }
        }
    }
    state.selection = rangeIn(*state.value, start, end);
    return state;
}

std::optional<TextRange> AtspiFocusedElement::selectedRange() const
{
    if (!m_text) {
        return std::nullopt;
    }
    auto caret = m_bus->property(m_object, textInterface, "CaretOffset");
    if (!caret || !g_variant_is_of_type(caret.get(), G_VARIANT_TYPE_INT32)) {
        return std::nullopt;
    }
    int start = g_variant_get_int32(caret.get());
    if (start < 0) {
        return std::nullopt;
    }
    int end = start;
    gint32 selections = 0;
    if (auto count = callText("GetNSelections", nullptr, "(i)")) {
        g_variant_get(count.get(), "(i)", &selections);
    }
    if (selections > 0) {
        if (auto range = callText("GetSelection", g_variant_new("(i)", 0), "(ii)")) {
            gint32 from = 0;
            gint32 to = 0;
            g_variant_get(range.get(), "(ii)", &from, &to);
            if (from >= 0 && to > from) {
                start = from;
                end = to;
            }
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
    return rangeIn(*prefix, start, end);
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
    if (!current) {
        return ReplaceStatus::rangeRefused;
    }
    return replaceIn(*current, range, text);
}

FocusedElement::ReplaceStatus AtspiFocusedElement::replaceIn(const std::string& current, TextRange range,
                                                             std::string_view text)
{
    if (!m_text) {
        return ReplaceStatus::rangeRefused;
    }
    if (!m_editable || !m_isEditable) {
        return ReplaceStatus::textRefused;
    }
    if (range.location < 0 || range.length < 0) {
        return ReplaceStatus::rangeRefused;
    }
    const auto start = m_offsets.fromUtf16(current, range.location);
    const auto end = m_offsets.fromUtf16(current, range.end());
    const auto startByte = offsets::bytesFromUtf16(current, range.location);
    const auto endByte = offsets::bytesFromUtf16(current, range.end());
    if (!start || !end || !startByte || !endByte) {
        return ReplaceStatus::rangeRefused;
    }
    const std::string removed = current.substr(*startByte, *endByte - *startByte);

    const auto insertCall = [&](const std::string& what) {
        return AtspiCall{m_object, editableTextInterface, "InsertText",
                         g_variant_new("(isi)", *start, what.c_str(), m_offsets.insertLength(what)), "(b)"};
    };
    const auto caretCall = [&](int toolkitOffset) {
        return AtspiCall{m_object, textInterface, "SetCaretOffset", g_variant_new("(i)", toolkitOffset), "(b)"};
    };
    // Qt moves the caret to the end of the field after an edit, GTK leaves
    // it where the edit happened: put it after the new text either way.
    const std::string owned(text);
    const int insertedUnits = offsets::utf16Length(owned);
    const int insertedToolkit = m_offsets.offsetUnit() == ToolkitOffsets::Unit::utf16
        ? insertedUnits
        : offsets::codePointsFromUtf16(owned, insertedUnits).value_or(0);

    // The delete, the insert and the caret go together: the application
    // handles them in order, and the text is there one round trip later.
    std::vector<AtspiCall> edit;
    const bool deleting = *end > *start;
    const bool inserting = !owned.empty();
    if (deleting) {
        edit.push_back({m_object, editableTextInterface, "DeleteText", g_variant_new("(ii)", *start, *end), "(b)"});
    }
    if (inserting) {
        edit.push_back(insertCall(owned));
    }
    edit.push_back(caretCall(*start + insertedToolkit));
    const auto replies = m_bus->callAll(std::move(edit));
    bool deleted = !deleting || answeredTrue(replies[0]);
    bool inserted = !inserting || answeredTrue(replies[deleting ? 1 : 0]);
    if (deleted && inserted) {
        return ReplaceStatus::replaced;
    }
    // A busy application may carry out an edit after its answer timed out.
    // Taken for a refusal, the caret put back and the text typed again on
    // top, it garbles the field. The next read shows what it did: the
    // application answers it after the edit.
    const bool unanswered = std::any_of(replies.begin(), replies.end(),
                                        [](const GVariantPtr& reply) { return !reply; });
    if (unanswered) {
        const auto now = textUpTo(-1);
        const std::string after = current.substr(0, *startByte) + owned + current.substr(*endByte);
        if (!now || *now != current || *now == after) {
            // Carried out, or not known: the caller reads the result back.
            return ReplaceStatus::replaced;
        }
        deleted = !deleting;
        inserted = !inserting;
    }
    // Put back what was there so a refusal changes nothing.
    std::vector<AtspiCall> undo;
    if (inserting && inserted) {
        undo.push_back({m_object, editableTextInterface, "DeleteText",
                        g_variant_new("(ii)", *start, *start + insertedToolkit), "(b)"});
    }
    if (deleting && deleted && !removed.empty()) {
        undo.push_back(insertCall(removed));
    }
    undo.push_back(caretCall(*end));
    m_bus->callAll(std::move(undo));
    return deleted ? ReplaceStatus::textRefused : ReplaceStatus::rangeRefused;
}

bool AtspiFocusedElement::setToolkitCaret(int toolkitOffset) const
{
    return answeredTrue(callText("SetCaretOffset", g_variant_new("(i)", toolkitOffset), "(b)"));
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
    GVariantPtr rect;
    if (range->length > 0) {
        const auto start = m_offsets.fromUtf16(*text, range->location);
        const auto end = m_offsets.fromUtf16(*text, range->end());
        if (!start || !end) {
            return std::nullopt;
        }
        rect = callText("GetRangeExtents",
                        g_variant_new("(iiu)", *start, *end, static_cast<guint32>(ATSPI_COORD_TYPE_SCREEN)), "(iiii)");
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
        rect = callText("GetCharacterExtents",
                        g_variant_new("(iu)", *toolkitOffset, static_cast<guint32>(ATSPI_COORD_TYPE_SCREEN)), "(iiii)");
    }
    if (!rect) {
        return std::nullopt;
    }
    gint32 x = 0;
    gint32 y = 0;
    gint32 width = 0;
    gint32 height = 0;
    g_variant_get(rect.get(), "(iiii)", &x, &y, &width, &height);
    ScreenRect result{double(x), double(y), double(width), double(height)};
    if (!std::isfinite(result.x) || !std::isfinite(result.y) || result.width < 0 || result.height < 0) {
        return std::nullopt;
    }
    result.width = std::max(result.width, 1.0);
    result.height = std::max(result.height, 1.0);
    return result;
}

} // namespace typlark::platform::atspi
