// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include "core/FormField.h"
#include "core/Snippet.h"
#include "tokens/RenderContext.h"

namespace typlark::tokens {

// The fill-in fields a snippet's content needs, rendered with the caller's
// context: the snippet's own fields, then a text field for each name the
// content leaves unresolved; fields without a name are dropped. The preview
// passes a context that never reads the clipboard.
std::vector<core::FormField> fillInFields(const core::Snippet& snippet, const RenderContext& context);

} // namespace typlark::tokens
