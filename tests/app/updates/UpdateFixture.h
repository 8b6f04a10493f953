// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TempDir.h"
#include "app/updates/UpdateController.h"
#include "app/updates/UpdateDriver.h"
#include "core/FlightRecorder.h"
#include "core/ManualScheduler.h"
#include "core/SnippetStore.h"

namespace typlark::app::updates::testing {

// A window that only counts what the driver asks of it.
struct FakeWindow final : UpdateWindowHost {
    // Both fields point into counters the test owns, so what a window did stays readable after the
    // driver drops it, and every window the factory makes shares the same count and visibility.
    int* shows;
    bool* visible;
    FakeWindow(int* s, bool* v)
        : shows(s)
        , visible(v)
    {
    }
    // Each call adds one to the show count, so a window shown twice counts 2; close() only clears
    // the visibility and leaves the count alone.
    void show() override
    {
        ++*shows;
        *visible = true;
    }
    bool isVisible() const override { return *visible; }
    void close() override { *visible = false; }
};

// A scripted updater: records what the controller asks and lets the test
// play the delegate's reports.
struct FakeUpdater final : Updater {
    // Every call the controller makes is appended as a short text in call order, for example
    // "downloads off" or "interval 3600", so a test can compare the whole sequence at once.
    std::vector<std::string>* calls;
    bool canCheck = true;
    // When set, start() still records "start" first and then returns the error text "no key" in
    // place of success.
    bool startFails = false;
    explicit FakeUpdater(std::vector<std::string>* c)
        : calls(c)
    {
    }
    core::Result<void, std::string> start() override
    {
        calls->push_back("start");
        if (startFails) {
            return std::string("no key");
        }
        return {};
    }
    void stop() override { calls->push_back("stop"); }
    void setAutomaticallyChecks(bool on) override { calls->push_back(std::string("checks ") + (on ? "on" : "off")); }
    void setAutomaticallyDownloads(bool on) override
    {
        calls->push_back(std::string("downloads ") + (on ? "on" : "off"));
    }
    void setCheckInterval(std::chrono::seconds s) override
    {
        calls->push_back("interval " + std::to_string(s.count()));
    }
    // Returns the flag as set by the test (true unless changed), so a test can make the updater
    // look busy without any transfer running.
    bool canCheckForUpdates() const override { return canCheck; }
    void checkForUpdateInformation() override { calls->push_back("information"); }
    void checkForUpdates() override { calls->push_back("interactive"); }
};

// Members are built in declaration order and destroyed in reverse: the temporary folder is built
// first and so removed last, after the store and the recorder that write under it are gone.
struct UpdateFixture {
    // First, so it goes last.
    typlark::test::TempDir temp{"typlark-updates"};
    std::filesystem::path root = temp.path();
    core::ManualClock clock;
    core::ManualScheduler scheduler{clock};
    // Store and recorder both run on the manual clock, so their time moves only when a test moves
    // it.
    core::SnippetStore store{core::StoreLayout(root), std::chrono::milliseconds(500), scheduler, clock};
    // Every recorder entry takes its time from the manual clock through this lambda, so entries
    // are stamped with test-controlled time.
    core::FlightRecorder recorder{core::StoreLayout(root), 10'000'000, 3, {[this] { return clock.now(); }, {}}};
    int windowShows = 0;
    bool windowVisible = false;
    std::vector<std::string> opened;

    // A store that fails to load marks the test failed here, before any driver is built on top of
    // it.
    UpdateFixture() { EXPECT_TRUE(store.load()); }

    // Each call builds a fresh context: current version "1.2", update settings read from the store
    // every time they are asked for, opened links collected in `opened`, and a window factory
    // whose windows report into windowShows and windowVisible.
    UpdateDriverContext driverContext()
    {
        return UpdateDriverContext{
            recorder,
            clock,
            "1.2",
            [this] { return store.settings().updates; },
            [this](const QString& url) { opened.push_back(url.toStdString()); },
            [this](UpdateSession&) { return std::make_unique<FakeWindow>(&windowShows, &windowVisible); }};
    }

    std::vector<std::string> messages()
    {
        // Flushing first puts pending entries into entries(), so a message recorded just before
        // this call is included.
        recorder.flushState();
        std::vector<std::string> out;
        for (const auto& e : recorder.entries()) {
            // An entry without a "message" field appears as an empty string, which keeps the
            // output the same length as the entry list.
            out.push_back(e.value("message", ""));
        }
        return out;
    }
};

} // namespace typlark::app::updates::testing
