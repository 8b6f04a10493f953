// SPDX-License-Identifier: GPL-3.0-or-later
#include "EngineWords.h"

#include "engine/ExpansionEngine.h"

namespace typlark::app {

std::string EngineWords::word(std::string_view engine)
{
    const auto strategy = engine::strategyFromRaw(engine);
    // Text that names no known strategy is returned exactly as given.
    if (!strategy) {
        return std::string(engine);
    }
    switch (*strategy) {
    case engine::Strategy::accessibility:
        return "Swap in place";
    case engine::Strategy::keyEvents:
        return "Type it out";
    case engine::Strategy::pasteboard:
        return "Paste";
    }
    // This is reached only if the strategy holds a value outside the three cases above; the raw
    // text is returned then.
    return std::string(engine);
}

} // namespace typlark::app
