// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/expansion/FillInFormModel.h"

#include "tokens/TokenRenderer.h"

namespace typlark::app {

using Kind = core::FormField::Kind;

FormModel::FormModel(core::Snippet snippet, std::vector<core::FormField> fields, Render render,
                     const tokens::RenderContext& dateContext)
    : m_snippet(std::move(snippet))
    , m_fields(std::move(fields))
    , m_render(std::move(render))
{
    // A date field starts with the text of a fresh date and is edited as
    // text from then on; it is rendered on its own, with nothing outside.
    tokens::RenderContext dates;
    // Only now, calendar and time zone are copied; every other member of the date context keeps
    // its default.
    dates.now = dateContext.now;
    dates.calendar = dateContext.calendar;
    dates.timeZone = dateContext.timeZone;

    // A later field with a name already stored overwrites that entry, so the last field of a name
    // sets its starting value or state.
    for (const auto& field : m_fields) {
        switch (field.kind) {
        case Kind::text:
        case Kind::area:
            m_values[field.name] = field.defaultValue;
            break;
        case Kind::popup:
            m_values[field.name] = field.initialChoice();
            break;
        case Kind::date:
            // The field's format is wrapped in a date token and rendered once; the resulting text
            // is stored like any typed value, and later edits replace it.
            m_values[field.name] = tokens::TokenRenderer::render("{date " + field.dateFormat + "}", dates).text();
            break;
        case Kind::toggle:
        case Kind::section:
            m_sections[field.name] = field.on;
            break;
        }
    }
    // The first preview is computed here, not through rerender(), so changed is not called while
    // the model is being built.
    m_preview = m_render ? m_render(*this) : std::string();
}

std::string FormModel::value(const std::string& name) const
{
    const auto found = m_values.find(name);
    return found == m_values.end() ? std::string() : found->second;
}

bool FormModel::section(const std::string& name) const
{
    const auto found = m_sections.find(name);
    // A name never stored reads as on, matching the header's rule for missing sections.
    return found == m_sections.end() || found->second;
}

void FormModel::setValue(const std::string& name, std::string text)
{
    const auto found = m_values.find(name);
    // An equal value returns early with no re-render and no changed call; a name not yet stored is
    // always inserted, even when the text is empty.
    if (found != m_values.end() && found->second == text) {
        return;
    }
    m_values[name] = std::move(text);
    rerender();
}

void FormModel::setSection(const std::string& name, bool on)
{
    // Same early return as setValue: only a real change of state re-renders the preview.
    const auto found = m_sections.find(name);
    if (found != m_sections.end() && found->second == on) {
        return;
    }
    m_sections[name] = on;
    rerender();
}

void FormModel::rerender()
{
    // Recomputed before changed runs, so the observer always reads the new preview.
    m_preview = m_render ? m_render(*this) : std::string();
    if (changed) {
        changed();
    }
}

} // namespace typlark::app
