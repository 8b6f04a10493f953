// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "RunningTyplark.h"
#include "WaitUntil.h"
#include "core/StoreTempDir.h"

// Two computers' libraries for the sync tests that run two real typlark
// processes: the group files they start with and what they hold later.
namespace typlark::app::sync::testing {

inline nlohmann::json readJson(const std::filesystem::path& file)
{
    // Parsing with allow_exceptions set to false means a missing or broken file yields a discarded
    // value instead of throwing. texts below treats that value as having no snippets.
    const std::string text = typlark::test::readFile(file);
    return nlohmann::json::parse(text, nullptr, false);
}

inline void writeJson(const std::filesystem::path& file, const nlohmann::json& value)
{
    // The file is written beside its target and renamed over it, so a typlark process watching the
    // folder never reads a half-written group. The .edit~ ending also keeps the temporary file out
    // of jsonNames.
    const auto temp = file.parent_path() / (file.filename().string() + ".edit~");
    typlark::test::writeFile(temp, value.dump(2));
    std::filesystem::rename(temp, file);
}

// The texts of a group file's snippets, by abbreviation.
inline std::map<std::string, std::string> texts(const std::filesystem::path& file)
{
    std::map<std::string, std::string> out;
    const nlohmann::json doc = readJson(file);
    // This check covers both the discarded value from a failed parse and a file without a payload;
    // each gives an empty map.
    if (!doc.is_object() || !doc.contains("payload")) {
        return out;
    }
    for (const auto& s : doc["payload"]["snippets"]) {
        // When two snippets share an abbreviation, the text of the later one wins.
        out[s["abbreviation"].get<std::string>()] = s["content"].get<std::string>();
    }
    return out;
}

inline std::vector<std::string> jsonNames(const std::filesystem::path& folder)
{
    std::vector<std::string> out;
    for (const auto& name : typlark::test::entries(folder)) {
        // Hidden names starting with a dot are left out, and so is any name with another ending.
        if (name.ends_with(".json") && !name.starts_with('.')) {
            out.push_back(name);
        }
    }
    return out;
}

inline const std::string kWork = "7D3C1E52-0F4B-4C1D-9E0A-6B2F8A1C3D4E";
inline const std::string kHome = "0A9B8C7D-6E5F-4A3B-8C1D-2E3F4A5B6C7D";

inline nlohmann::json snippetJson(const std::string& id, const std::string& abbreviation, const std::string& content)
{
    // Timestamps are fixed and the count, tags, fields, notes and label are empty, so two snippets
    // built from the same three arguments are equal.
    return {{"id", id},
            {"abbreviation", abbreviation},
            {"content", content},
            {"label", ""},
            {"createdAt", "2025-03-01T10:00:00Z"},
            {"modifiedAt", "2025-03-01T10:00:00Z"},
            {"expansionCount", 0},
            {"isRegex", false},
            {"tags", nlohmann::json::array()},
            {"notes", ""},
            {"customPrefix", ""},
            {"fields", nlohmann::json::array()}};
}

inline nlohmann::json groupJson(const std::string& id, const std::string& name, nlohmann::json snippets)
{
    // The group's own fields sit under payload, next to schemaVersion 1; texts reads the snippets
    // back from payload.snippets.
    return {{"payload",
             {{"id", id},
              {"name", name},
              {"prefix", ""},
              {"prefixMode", "global"},
              {"order", 1},
              {"timing", "delimiter"},
              {"caseMode", "ignore"},
              {"plainTextOnly", true},
              {"excludedApps", nlohmann::json::array()},
              {"createdAt", "2025-03-01T10:00:00Z"},
              {"modifiedAt", "2025-03-01T10:00:00Z"},
              {"readOnly", false},
              {"snippets", std::move(snippets)}}},
            {"schemaVersion", 1}};
}

// One computer: typlark on a library and a home of its own.
struct Computer {
    explicit Computer(const std::string& name)
        : app(TYPLARK_EXECUTABLE, name)
        , root(app.root())
    {
        app.setEnv("TYPLARK_SYNC_SELFTEST", std::nullopt);
    }

    typlark::test::RunningTyplark app;
    // Copied once from app at construction, so groupFile and log always point into this computer's
    // library.
    std::filesystem::path root;

    // Starts typlark on this library and waits until its flight log has one
    // more `started` line (the first exchange is over).
    void launch(const std::string& started, int ms)
    {
        // The count is taken before starting, so a `started` line left by an earlier launch on the
        // same library does not end the wait at once.
        const int before = count(started);
        typlark::test::TyplarkStart how;
        // start gets no readiness condition; the wait on the flight log below takes its place.
        how.readyWhen = {};
        app.start(how);
        // Polls every 50 ms for up to `ms` milliseconds; on a timeout the whole flight log goes
        // into the failure message.
        ASSERT_TRUE(typlark::test::waitUntil([&] { return count(started) > before; }, std::chrono::milliseconds(ms),
                                             std::chrono::milliseconds(50)))
            << log();
    }
    // Quits as the desktop does (SIGTERM) and expects a clean exit.
    void quit()
    {
        const auto code = app.quit();
        // An empty code means the process did not end after SIGTERM; the exit code is checked only
        // once it did.
        ASSERT_TRUE(code) << "typlark did not end on SIGTERM";
        EXPECT_EQ(*code, 0) << app.errors();
    }

    std::filesystem::path groupFile(const std::string& id) const { return root / "groups" / (id + ".json"); }
    std::string log() const { return typlark::test::readFile(root / "diagnostics" / "flight.jsonl"); }
    int count(const std::string& text) const
    {
        // The log is read afresh on every call, so each poll in launch sees the lines written
        // since the last one.
        const std::string all = log();
        int n = 0;
        // Searching again from at + 1 counts overlapping matches, so "aa" is found twice in "aaa".
        for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) {
            ++n;
        }
        return n;
    }
};

} // namespace typlark::app::sync::testing
