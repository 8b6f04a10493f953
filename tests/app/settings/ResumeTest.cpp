// SPDX-License-Identifier: GPL-3.0-or-later
// The receipt that reopens the settings page after an update relaunch.
#include <gtest/gtest.h>

#include <filesystem>

#include "../../core/StoreTempDir.h"
#include "app/settings/SettingsUpdateResume.h"
#include "core/ManualScheduler.h"

using namespace typlark;
using namespace std::chrono_literals;
using app::SettingsUpdateResume;
namespace fs = std::filesystem;

namespace {

struct Resume {
    test::TempDir dir;
    core::ManualClock clock;
    core::ManualScheduler scheduler{clock};
    fs::path file = dir / "Typlark/settings-update-resume.json";
    std::vector<std::string> syslog;
    SettingsUpdateResume resume{file, clock, scheduler, [this](const std::string& line) { syslog.push_back(line); }};

    void write(const std::string& pane, std::chrono::seconds ago)
    {
        test::writeFile(file, SettingsUpdateResume::encode({pane, clock.now() - ago}));
    }
};

} // namespace

TEST(SettingsUpdateResume, ReceiptsByAgeAndContent)
{
    struct Case {
        std::string name;
        std::function<void(Resume&)> write;
        bool used;
    };
    const std::vector<Case> cases = {
        {"599 s old", [](Resume& r) { r.write("advanced", 599s); }, true},
        {"600 s old", [](Resume& r) { r.write("advanced", 600s); }, false},
        {"from the future", [](Resume& r) { r.write("advanced", -5s); }, false},
        {"empty pane", [](Resume& r) { r.write("", 1s); }, false},
        {"ISO date",
         [](Resume& r) { test::writeFile(r.file, R"({"pane":"sync","writtenAt":"2026-12-13T10:00:00Z"})"); }, false},
        {"not JSON", [](Resume& r) { test::writeFile(r.file, "pane=sync"); }, false},
        {"4,095 bytes",
         [](Resume& r) {
             std::string bytes = SettingsUpdateResume::encode({"sync", r.clock.now()});
             bytes.insert(bytes.size() - 1, std::string(4095 - bytes.size(), ' '));
             ASSERT_EQ(bytes.size(), 4095u);
             test::writeFile(r.file, bytes);
         },
         true},
        {"4,096 bytes",
         [](Resume& r) {
             std::string bytes = SettingsUpdateResume::encode({"sync", r.clock.now()});
             bytes.insert(bytes.size() - 1, std::string(4096 - bytes.size(), ' '));
             test::writeFile(r.file, bytes);
         },
         false},
        {"no file", [](Resume&) {}, false},
    };
    for (const Case& c : cases) {
        Resume r;
        c.write(r);
        const auto receipt = SettingsUpdateResume::consume(r.file, r.clock.now());
        EXPECT_EQ(receipt.has_value(), c.used) << c.name;
        EXPECT_FALSE(fs::exists(r.file)) << c.name << ": the receipt is gone either way";
    }
}

TEST(SettingsUpdateResume, ReceiptFormat)
{
    core::ManualClock clock;
    // 2001-01-01 plus 100.5 s.
    const core::Date at = core::dateFromSeconds(978'307'200.0 + 100.5);
    EXPECT_EQ(SettingsUpdateResume::encode({"advanced", at}), R"({"pane":"advanced","writtenAt":100.5})");
}

TEST(SettingsUpdateResume, RestoreOpensTheTabASecondLater)
{
    Resume r;
    r.write("advanced", 10s);
    std::vector<std::string> opened;
    r.resume.restore([&](const std::string& pane) { opened.push_back(pane); });
    EXPECT_FALSE(fs::exists(r.file));
    r.scheduler.advance(999ms);
    EXPECT_TRUE(opened.empty()) << "not at once";
    r.scheduler.advance(1ms);
    EXPECT_EQ(opened, std::vector<std::string>{"advanced"});
}

TEST(SettingsUpdateResume, RememberOnlyWhileTheWindowShows)
{
    Resume r;
    r.write("sync", 10s); // an old receipt
    r.resume.setPane("suggestions");
    r.resume.remember(false);
    EXPECT_FALSE(fs::exists(r.file)) << "hidden window: no receipt, and the old one is gone";

    r.resume.remember(true);
    ASSERT_TRUE(fs::exists(r.file));
    const auto receipt = SettingsUpdateResume::consume(r.file, r.clock.now());
    ASSERT_TRUE(receipt);
    EXPECT_EQ(receipt->pane, "suggestions");
    EXPECT_TRUE(r.syslog.empty());
}

TEST(SettingsUpdateResume, AFailedWriteGoesToTheSystemLog)
{
    Resume r;
    test::writeFile(r.dir / "blocker", "a file where the folder should be");
    SettingsUpdateResume resume(r.dir / "blocker/settings-update-resume.json", r.clock, r.scheduler,
                                [&](const std::string& line) { r.syslog.push_back(line); });
    resume.remember(true);
    ASSERT_EQ(r.syslog.size(), 1u);
    EXPECT_EQ(r.syslog.front().rfind("Could not remember Settings for update: ", 0), 0u) << r.syslog.front();
}

TEST(SettingsUpdateResume, ReceiptLivesInTheStandardDataFolder)
{
    const auto env = [](std::string_view name) -> std::optional<std::string> {
        if (name == "XDG_DATA_HOME") {
            return "/data";
        }
        if (name == "TYPLARK_STORE_ROOT") {
            return "/elsewhere";
        }
        return std::nullopt;
    };
    EXPECT_EQ(SettingsUpdateResume::receiptFile(env), fs::path("/data/Typlark/settings-update-resume.json"));
}
