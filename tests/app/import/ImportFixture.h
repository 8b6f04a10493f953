// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>

#include "../../core/StoreFixture.h"
#include "app/import/ImportModel.h"
#include "core/BackupManager.h"
#include "core/FlightRecorder.h"

namespace typlark::test {

// An import model over a real store in a temporary folder, a fake reader
// registry and background work that runs when the test says so.
class ImportModelTest : public StoreTest {
protected:
    // The recorder reads the fixture's clock, so event times follow the test; the store is loaded
    // here so every model built later starts from its saved groups.
    ImportModelTest()
        : recorder(layout(), 1'000'000, 1, {[this] { return clock.now(); }, [](std::string_view) {}})
        , backups(layout())
    {
        (void)store().load();
    }

    app::ImportServices services()
    {
        app::ImportServices s;
        s.store = &store();
        s.recorder = &recorder;
        s.backups = &backups;
        s.appVersion = "1.0";
        s.scheduler = &scheduler;
        // With inline_ true, the default, each job runs at once on the caller's thread; set it
        // false to queue jobs until settle() runs them.
        s.runInBackground = [this](std::function<void()> job) {
            if (inline_) {
                job();
            } else {
                jobs.push_back(std::move(job));
            }
        };
        s.rebuildMatcher = [this] { ++rebuilt; };
        // Records every path asked for, then looks the plan up by file name alone, so "a.csv" in
        // any folder matches; an unknown name answers notThisFormat with that name.
        s.plan = [this](const std::filesystem::path& url) -> importers::PlanResult {
            planned.push_back(url);
            const auto found = plans.find(url.filename().string());
            if (found == plans.end()) {
                return importers::ImportError::notThisFormat(url.filename().string());
            }
            return found->second;
        };
        // Records each home it is asked about and answers the same detection every time.
        s.detect = [this](const std::filesystem::path& home) {
            detected.push_back(home);
            return detection;
        };
        s.findLibraries = [this](std::chrono::duration<double>) { return foundLibraries; };
        s.home = dir.path() / "home";
        s.espansoFolder = dir.path() / "home" / ".config" / "espanso";
        return s;
    }

    app::ImportModel& model()
    {
        // Built on first use, so a test can fill plans, detection and inline_ beforehand; after
        // dropModel() the next call builds a fresh model over the same store.
        if (!m_model) {
            m_model = std::make_unique<app::ImportModel>(services());
        }
        return *m_model;
    }
    void dropModel() { m_model.reset(); }

    // Runs the queued background jobs, then what they posted back.
    void settle()
    {
        // A job queued by another job runs in this same loop; pending scheduler work runs only
        // after every queued job.
        while (!jobs.empty()) {
            auto job = std::move(jobs.front());
            jobs.pop_front();
            job();
        }
        scheduler.runPending();
    }

    std::vector<std::string> messages()
    {
        std::vector<std::string> out;
        for (const auto& entry : recorder.entries()) {
            // Only "store" and "error" entries count, in the order they were recorded.
            if (entry.value("kind", "") == "store" || entry.value("kind", "") == "error") {
                out.push_back(entry.value("message", ""));
            }
        }
        return out;
    }
    // Needs at least one recorded entry.
    nlohmann::json lastEvent() { return recorder.entries().back(); }

    core::FlightRecorder recorder;
    core::BackupManager backups;
    std::map<std::string, importers::PlanResult> plans;
    std::vector<std::filesystem::path> planned;
    std::vector<std::filesystem::path> detected;
    importers::TextExpanderLocalStore detection;
    std::vector<importers::TextExpanderLocalStore::Library> foundLibraries;
    std::deque<std::function<void()>> jobs;
    bool inline_ = true;
    int rebuilt = 0;

private:
    std::unique_ptr<app::ImportModel> m_model;
};

// The source is always "a.csv"; the format defaults to "CSV".
inline importers::ImportPlan planOf(std::vector<core::SnippetGroup> groups, std::string format = "CSV")
{
    importers::ImportPlan plan;
    plan.format = std::move(format);
    plan.source = "a.csv";
    plan.groups = std::move(groups);
    return plan;
}

} // namespace typlark::test
