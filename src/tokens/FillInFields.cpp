// SPDX-License-Identifier: GPL-3.0-or-later
#include "tokens/FillInFields.h"

#include <algorithm>

#include "tokens/TokenRenderer.h"

namespace typlark::tokens {

std::vector<core::FormField> fillInFields(const core::Snippet& snippet, const RenderContext& context)
{
    // Rendering with the caller's context lets answers and captures it already holds resolve, so
    // only names still unresolved become new fields.
    const auto rendered = TokenRenderer::render(snippet.content, context);
    std::vector<core::FormField> fields = snippet.fields();
    for (const auto& name : rendered.unresolved()) {
        // An unresolved name that matches one of the snippet's own fields adds nothing, so that
        // field keeps its kind and settings.
        const bool known = std::any_of(fields.begin(), fields.end(),
                                       [&](const core::FormField& field) { return field.name == name; });
        if (!known) {
            core::FormField field;
            field.name = name;
            field.kind = core::FormField::Kind::text;
            field.on = true;
            fields.push_back(std::move(field));
        }
    }
    // This runs after the merge, so nameless fields from the snippet's own list are dropped too.
    std::erase_if(fields, [](const core::FormField& field) { return field.name.empty(); });
    return fields;
}

} // namespace typlark::tokens
