// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/common/RecordFields.h"
#include "core/FlightFields.h"

namespace typlark::test {

// Records written as JSON in a test, oldest first, read the way the flight
// log reads them: each as its line, the newest first.
inline app::RecordSource jsonRecords(std::vector<nlohmann::json> records)
{
    return [records = std::move(records)](core::Date, const app::RecordVisitor& visit) {
        core::FlightFields fields;
        for (auto it = records.rbegin(); it != records.rend(); ++it) {
            const std::string line = it->dump();
            if (fields.parse(line) && !visit(fields)) {
                return;
            }
        }
    };
}

} // namespace typlark::test
