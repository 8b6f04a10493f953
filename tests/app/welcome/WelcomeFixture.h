// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include "SnippetBuilder.h"
#include "core/SnippetStore.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <stdlib.h>

#include "TempDir.h"
#include "app/welcome/WelcomeState.h"
#include "core/FlightRecorder.h"
#include "core/ManualScheduler.h"
#include "core/SampleLibrary.h"
#include "platform/fake/FakeTextEditorLauncher.h"

namespace typlark::test {

using namespace std::chrono_literals;

// Builds a snippet through SnippetBuilder, stamped with a creation time a fixed number of seconds
// after a default-constructed Date, so snippets made in any test carry the same time whatever the
// wall clock says; an omitted label is passed on as an empty string.
inline core::Snippet snippet(std::string abbreviation, std::string content, std::string label = {})
{
    return SnippetBuilder(std::move(abbreviation), std::move(content))
        .label(std::move(label))
        .created(core::Date{} + std::chrono::seconds(1'600'000'000));
}

// A library over a fresh folder with a hand-driven clock and scheduler, a
// flight recorder, and the welcome state over them. Permissions and the
// autostart entry are plain flags.
class WelcomeTest : public ::testing::Test {
protected:
    // The initializer list follows declaration order: the scheduler needs the clock, and the store
    // and recorder need dir. Both the store and the recorder sit under dir/"root". The recorder's
    // time hook reads the manual clock, so recorded entries carry the test's time.
    WelcomeTest()
        : scheduler(clock)
        , store(core::StoreLayout(dir / "root"), 500ms, scheduler, clock)
        , recorder(core::StoreLayout(dir / "root"), 10'000'000, 3,
                   core::FlightRecorder::Hooks{[this] { return clock.now(); }, {}})
    {
        (void)store.load();
        // Set before any test asks the sample library for its groups.
        samples.ownerName = "Ada Lovelace";
    }
    // Drops the welcome state in the body, before any member is torn down, since it was built from
    // services that name the store, recorder, clock and samples.
    ~WelcomeTest() override { state.reset(); }

    // A group of the user's with the snippets and the global prefix.
    core::Uuid addGroup(std::string name, std::vector<core::Snippet> snippets, bool readOnly = false)
    {
        core::SnippetGroup group;
        group.id = core::Uuid::random();
        group.name = std::move(name);
        group.prefixMode = core::PrefixMode::global;
        group.snippets = std::move(snippets);
        group.readOnly = readOnly;
        // Both stamps come from the manual clock, so a fresh group's created and modified times
        // are equal.
        group.createdAt = clock.now();
        group.modifiedAt = clock.now();
        // The id is copied before the group is moved into the store, so the returned value does
        // not depend on a moved-from object.
        const auto id = group.id;
        store.add(std::move(group));
        return id;
    }
    // Offers the sample library's groups, stamped with the clock's time, to the store's seed call;
    // its result is dropped.
    void seedSamples() { (void)store.seedIfEmpty(samples.groups(clock.now())); }
    void setTerminators(core::Terminators keys)
    {
        // keys is captured by reference, which holds because editSettings runs the lambda before
        // setTerminators returns.
        store.editSettings([&keys](core::Settings& s) { s.terminators = keys; });
    }

    // Every hook captures this and reads the fixture's flags at call time, so a test can change
    // permitted, clipboard, competitor or espansoFiles after the state exists and the change shows
    // on the next query.
    app::WelcomeState::Services services()
    {
        app::TryItModel::Hooks tryIt;
        tryIt.permissionsSatisfied = [this] { return permitted; };
        tryIt.clipboardText = [this] { return clipboard; };
        tryIt.textEditor = &editor;
        tryIt.scratchRoot = dir.string();
        // The nullptr slot is the one WelcomeWindowTest later fills with s.permissions; the rest
        // start empty and are set below.
        app::WelcomeState::Services s{store, recorder, clock, samples, nullptr, {}, {}, {}, {}, {}, {}};
        s.tryIt = tryIt;
        s.loginEnabled = [this] { return loginOn; };
        // While loginFailure holds text, the switch reports it and leaves loginOn unchanged;
        // otherwise it stores the new value and reports no error.
        s.setLogin = [this](bool on) -> std::optional<std::string> {
            if (loginFailure) {
                return loginFailure;
            }
            loginOn = on;
            return std::nullopt;
        };
        s.competitorName = [this] { return competitor; };
        // The lookup answers at once, inside the call, with espansoFiles.
        s.findEspanso = [this](std::function<void(bool)> done) { done(espansoFiles); };
        return s;
    }
    app::WelcomeState& makeState()
    {
        // Replaces any earlier state, so the returned reference is only good until the next
        // makeState or the fixture's destructor.
        state = std::make_unique<app::WelcomeState>(services());
        return *state;
    }

    // Keeps the recorder's order. A missing "kind" or "message" field reads as an empty string, so
    // an entry without a kind matches only an empty kind.
    std::vector<std::string> messages(std::string_view kind) const
    {
        std::vector<std::string> out;
        for (const auto& entry : recorder.entries()) {
            if (entry.value("kind", std::string()) == kind) {
                out.push_back(entry.value("message", std::string()));
            }
        }
        return out;
    }

    // First, so it goes last.
    TempDir temp{"typlark-welcome"};
    // Declared after temp, so it is initialized from a TempDir that already exists.
    std::filesystem::path dir = temp.path();
    core::ManualClock clock;
    core::ManualScheduler scheduler;
    core::SnippetStore store;
    core::FlightRecorder recorder;
    core::SampleLibrary samples;
    platform::FakeTextEditorLauncher editor;
    // Read by the try-it permission hook in services(); WelcomeWindowTest replaces that hook with
    // the real permission state.
    bool permitted = true;
    std::optional<std::string> clipboard;
    bool loginOn = false;
    // Any text here makes the next setLogin fail with that text.
    std::optional<std::string> loginFailure;
    std::string competitor;
    // What the lookup hook reports to its callback.
    bool espansoFiles = false;
    std::unique_ptr<app::WelcomeState> state;
};

} // namespace typlark::test
