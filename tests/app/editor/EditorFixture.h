// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include "SnippetBuilder.h"
#include "core/SnippetStore.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <stdlib.h>

#include "TempDir.h"
#include "app/editor/EditorModel.h"
#include "core/FlightRecorder.h"
#include "core/ManualScheduler.h"

namespace typlark::test {

using namespace std::chrono_literals;

// Counts rebuilds and hands out whatever conflicts a test sets.
class FakeExpansionLink final : public app::ExpansionLink {
public:
    // Each call only bumps the count, so a test can tell how many times the model asked for a
    // rebuild.
    void rebuildMatcher() override { ++rebuilds; }
    // Hands back whatever the test has put in conflictList; empty unless a test fills it.
    const std::vector<matcher::Conflict>& conflicts() const override { return conflictList; }
    const std::vector<matcher::ConflictCluster>& conflictClusters() const override { return clusterList; }

    int rebuilds = 0;
    std::vector<matcher::Conflict> conflictList;
    std::vector<matcher::ConflictCluster> clusterList;
};

// Every snippet made here gets the same fixed creation time, so nothing a test checks depends on
// the wall clock.
inline core::Snippet makeSnippet(std::string label, std::string abbreviation = "", std::string content = "text")
{
    return test::SnippetBuilder(std::move(abbreviation), std::move(content))
        .label(std::move(label))
        .created(core::Date{} + std::chrono::seconds(1'600'000'000));
}

// A store over a fresh folder with a hand-driven clock and scheduler, a
// flight recorder, a fake expansion link and the model over them.
class EditorTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so temp, dir, clock and scheduler exist before the
    // store and recorder that use them; the recorder reads its time from the hand-driven clock
    // too.
    EditorTest()
        : scheduler(clock)
        , store(core::StoreLayout(dir), 500ms, scheduler, clock)
        , recorder(core::StoreLayout(dir), 10'000'000, 3,
                   core::FlightRecorder::Hooks{[this] { return clock.now(); }, {}})
    {
        (void)store.load();
        // Made only after the store has loaded, over the same store, recorder, scheduler, clock
        // and link the test itself drives.
        model = std::make_unique<app::EditorModel>(
            app::EditorModel::Dependencies{store, recorder, scheduler, clock, link});
    }
    // The model holds the other members through its dependencies, so it is dropped here before any
    // of them.
    ~EditorTest() override { model.reset(); }

    // Adds a group with the snippets; returns its id.
    core::Uuid addGroup(const std::string& name, std::int64_t order, std::vector<core::Snippet> snippets = {},
                        bool readOnly = false)
    {
        core::SnippetGroup group;
        // A random id per call, so two groups with the same name are still two groups.
        group.id = core::Uuid::random();
        group.name = name;
        group.order = order;
        group.readOnly = readOnly;
        group.snippets = std::move(snippets);
        store.add(group);
        return group.id;
    }

    // The labels of the list, in order.
    std::vector<std::string> listLabels() const
    {
        std::vector<std::string> labels;
        for (const auto& snippet : model->snippets()) {
            labels.push_back(snippet->label);
        }
        return labels;
    }

    // Gives readable text instead of failing: "(none)" for no id, "(missing)" when the store has
    // no snippet with it.
    std::string labelOf(const std::optional<core::Uuid>& id) const
    {
        if (!id) {
            return "(none)";
        }
        const auto found = store.snippet(*id);
        return found ? found->label : "(missing)";
    }

    // A set: the order of the selection is lost and repeated labels collapse to one.
    std::set<std::string> selectedLabels() const
    {
        std::set<std::string> labels;
        for (const auto& id : model->selection()) {
            labels.insert(labelOf(id));
        }
        return labels;
    }

    // The flight log's messages, oldest first.
    std::vector<std::string> messages() const
    {
        std::vector<std::string> out;
        for (const auto& entry : recorder.entries()) {
            // An entry with no message reads as an empty string.
            out.push_back(entry.value("message", ""));
        }
        return out;
    }

    // First, so it goes last.
    TempDir temp{"typlark-editor"};
    // Read from temp, which must therefore be declared above it.
    std::filesystem::path dir = temp.path();
    core::ManualClock clock;
    core::ManualScheduler scheduler;
    core::SnippetStore store;
    core::FlightRecorder recorder;
    FakeExpansionLink link;
    std::unique_ptr<app::EditorModel> model;
};

} // namespace typlark::test
