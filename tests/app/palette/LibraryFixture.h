// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <stdlib.h>

#include "SnippetBuilder.h"
#include "TempDir.h"
#include "core/FlightRecorder.h"
#include "core/ManualScheduler.h"
#include "core/SnippetStore.h"

namespace typlark::test {

using namespace std::chrono_literals;

// A library in a fresh folder with a manual clock, and the flight log's
// messages for asserting what was recorded.
struct LibraryFixture {
    // First, so it goes last.
    TempDir temp{"typlark-palette"};
    std::filesystem::path root = temp.path();
    // Members start in declaration order: the clock before the scheduler and both before the
    // store, which is handed them, so reordering these lines would pass unbuilt objects; the store
    // and the recorder share the folder under root.
    core::ManualClock clock;
    core::ManualScheduler scheduler{clock};
    core::SnippetStore store{core::StoreLayout(root), 500ms, scheduler, clock};
    // The recorder stamps its entries with the manual clock's time, read through this lambda.
    core::FlightRecorder recorder{core::StoreLayout(root), 10'000'000, 3, {[this] { return clock.now(); }, {}}};

    // A failed load is flagged, but the test body still runs.
    LibraryFixture() { EXPECT_TRUE(store.load()); }

    core::SnippetGroup addGroup(std::string name, std::vector<core::Snippet> snippets = {})
    {
        core::SnippetGroup group;
        group.id = core::Uuid::random();
        group.name = std::move(name);
        // Order is one past the current group count: with two groups already in the store, the new
        // one gets 3.
        group.order = static_cast<std::int64_t>(store.groups().size()) + 1;
        group.createdAt = clock.now();
        group.modifiedAt = group.createdAt;
        group.snippets = std::move(snippets);
        store.add(group);
        return group;
    }

    static core::Snippet snippet(std::string abbreviation, std::string label = {}, std::string content = "text",
                                 std::vector<std::string> tags = {})
    {
        return test::SnippetBuilder(std::move(abbreviation), std::move(content))
            .label(std::move(label))
            .tags(std::move(tags));
    }

    std::vector<std::string> messages() const
    {
        std::vector<std::string> out;
        // With no log file yet the stream fails and the result is empty.
        std::ifstream in(recorder.logFile());
        std::string line;
        while (std::getline(in, line)) {
            // Parsing without exceptions turns a malformed line into a discarded value, which is
            // no object and so is skipped.
            const auto json = nlohmann::json::parse(line, nullptr, false);
            if (json.is_object() && json.contains("message"))
                out.push_back(json["message"].get<std::string>());
        }
        return out;
    }
};

} // namespace typlark::test
