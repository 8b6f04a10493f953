// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeFocusedElement.h"

#include "core/Unicode.h"

namespace typlark::platform {

// A default-built element gets a field of its own; later copies of it share that field.
FakeFocusedElement::FakeFocusedElement()
    : m_field(std::make_shared<Field>())
{
}

FakeFocusedElement::FakeFocusedElement(std::shared_ptr<Field> field)
    : m_field(std::move(field))
{
}

void FakeFocusedElement::setText(std::string_view utf8, int caret)
{
    m_field->text = core::unicode::toUtf16(utf8);
    // The caret counts UTF-16 units. For example, "héllo" is 5 units, so caret -1 gives the
    // selection {5, 0}.
    m_field->selection = TextRange{caret < 0 ? static_cast<int>(m_field->text.size()) : caret, 0};
}

std::string FakeFocusedElement::text() const
{
    return core::unicode::fromUtf16(m_field->text);
}

std::string FakeFocusedElement::role() const
{
    return m_field->role;
}

bool FakeFocusedElement::isSecure() const
{
    return m_field->secure;
}

std::optional<TextRange> FakeFocusedElement::selectedRange() const
{
    if (!m_field->hasText) {
        return std::nullopt;
    }
    return m_field->selection;
}

std::optional<std::string> FakeFocusedElement::value() const
{
    if (!m_field->hasText || !m_field->valueReadable) {
        return std::nullopt;
    }
    // value() is const but counts through the shared field. Once the count reaches
    // editShowsAfterReads, the pending edit becomes the text. With editShowsAfterReads = 2, the
    // first read after replace() still gives the old text and the second gives the new one.
    ++m_field->valueReads;
    if (m_field->pendingText && m_field->valueReads >= m_field->editShowsAfterReads) {
        m_field->text = *m_field->pendingText;
        m_field->pendingText.reset();
    }
    return core::unicode::fromUtf16(m_field->text);
}

FocusedElement::ReplaceStatus FakeFocusedElement::replace(TextRange range, std::string_view text)
{
    Field& field = *m_field;
    // Each call is logged before any check, so refused calls also appear in `calls`.
    field.calls.push_back("replace " + std::to_string(range.location) + "+" + std::to_string(range.length) + " "
                          + std::string(text));
    // The range is checked in UTF-16 units against the visible text, not against a pending edit.
    if (!field.hasText || range.location < 0 || range.length < 0 || range.end() > static_cast<int>(field.text.size())) {
        return ReplaceStatus::rangeRefused;
    }
    // The range is checked before the refusal, so a bad range answers rangeRefused even when
    // refuseReplace is set.
    if (field.refuseReplace) {
        return *field.refuseReplace;
    }
    const std::u16string inserted = core::unicode::toUtf16(text);
    // The caret goes after the inserted units: replacing 2+3 with "ab" puts it at 4.
    const int caret = range.location + static_cast<int>(inserted.size());
    // When edits are ignored, the call still answers replaced and moves the selection, but the
    // text stays as it was.
    if (!field.ignoresEdits) {
        std::u16string edited = field.text;
        edited.replace(static_cast<std::size_t>(range.location), static_cast<std::size_t>(range.length), inserted);
        if (field.rewrite) {
            field.rewrite(edited);
        }
        if (field.editShowsAfterReads > 0) {
            field.pendingText = edited;
            // The read count restarts with each accepted edit, so the delay counts from the newest
            // edit.
            field.valueReads = 0;
        } else {
            field.text = edited;
        }
    }
    // When the caret jumps to the end, it uses the length of the edited text even while that edit
    // is still pending.
    const int end = static_cast<int>((field.pendingText ? *field.pendingText : field.text).size());
    field.selection = TextRange{field.caretToEndAfterEdit ? end : caret, 0};
    return ReplaceStatus::replaced;
}

bool FakeFocusedElement::setCaret(int offset)
{
    Field& field = *m_field;
    field.calls.push_back("caret " + std::to_string(offset));
    // Only negative offsets are refused by range here.
    if (field.refusesCaret || !field.hasText || offset < 0) {
        return false;
    }
    field.selection = TextRange{offset, 0};
    return true;
}

std::optional<ScreenRect> FakeFocusedElement::caretBounds() const
{
    return m_field->bounds;
}

// requests counts every call, including calls made after clear(). Each element handed out is a new
// copy that shares the test's field.
std::unique_ptr<FocusedElement> FakeFocusedElementSource::current()
{
    ++m_requests;
    if (!m_element) {
        return nullptr;
    }
    return std::make_unique<FakeFocusedElement>(*m_element);
}

} // namespace typlark::platform
