// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "app/editor/EditorModel.h"
#include "app/editor/ExpansionLink.h"
#include "core/Clock.h"
#include "core/FlightRecorder.h"

namespace typlark::core {
class SnippetStore;
}

namespace typlark::app {

// What every editor sheet works through: the editor's model (draft,
// selection, undo, the conflict fixes) and the services it was made with.
struct SheetServices {
    EditorModel& model;
    core::SnippetStore& store;
    core::FlightRecorder& recorder;
    const core::Clock& clock;
    ExpansionLink& expansion;
};

// "1 snippet", "3 snippets": a count and a noun whose plural adds an "s".
inline std::string counted(long long count, const std::string& noun)
{
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

} // namespace typlark::app
