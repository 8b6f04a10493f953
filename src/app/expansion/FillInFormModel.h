// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/FormField.h"
#include "core/Snippet.h"
#include "tokens/RenderContext.h"

namespace typlark::app {

// The state of one fill-in form: the snippet, the fields to ask for, the
// current text of every value field, the on/off state of every toggle and
// section, and a live preview from the creator's render callback. `values`
// and `sections` are exactly what RenderContext takes as fillIns and
// sections. GUI thread only.
class FormModel {
public:
    using Render = std::function<std::string(const FormModel&)>;

    // `dateContext` renders the initial text of date fields (its now,
    // calendar and time zone are used; nothing else is read).
    FormModel(core::Snippet snippet, std::vector<core::FormField> fields, Render render,
              const tokens::RenderContext& dateContext = tokens::RenderContext::empty());

    const core::Snippet& snippet() const { return m_snippet; }
    const std::vector<core::FormField>& fields() const { return m_fields; }
    const std::map<std::string, std::string>& values() const { return m_values; }
    const std::map<std::string, bool>& sections() const { return m_sections; }
    const std::string& preview() const { return m_preview; }

    // The edit rule of every control: a missing value reads as empty, a
    // missing toggle or section as on; each edit stores the entry and then
    // re-renders the preview at once.
    std::string value(const std::string& name) const;
    bool section(const std::string& name) const;
    void setValue(const std::string& name, std::string text);
    void setSection(const std::string& name, bool on);

    // Called after values, sections or preview changed (the panel's one
    // observer).
    std::function<void()> changed;

private:
    void rerender();

    core::Snippet m_snippet;
    std::vector<core::FormField> m_fields;
    Render m_render;
    std::map<std::string, std::string> m_values;
    std::map<std::string, bool> m_sections;
    std::string m_preview;
};

} // namespace typlark::app
