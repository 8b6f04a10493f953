// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "app/AppController.h"

namespace typlark::test {

// A controller that notes which opener each request reached (and still
// records what the real one records).
class RecordingController : public app::AppController {
public:
    using AppController::AppController;

    // One entry per opener call, in call order; each entry encodes its arguments, for example
    // "welcome:2" or "settings:general#prefix".
    std::vector<std::string> opened;

    void showWelcome(std::optional<int> pane) override
    {
        // With pane 3 the entry is "welcome:3"; with no pane it stays "welcome".
        std::string word = "welcome";
        if (pane) {
            word.append(":").append(std::to_string(*pane));
        }
        opened.push_back(word);
        AppController::showWelcome(pane);
    }
    void showPermissions() override
    {
        opened.push_back("permissions");
        AppController::showPermissions();
    }
    void showSettings(const std::optional<std::string>& tab, bool guide,
                      const std::optional<std::string>& section) override
    {
        // With guide true, tab "general" and section "prefix" this gives "guide:general#prefix";
        // with neither tab nor section and guide false it gives "settings".
        opened.push_back(std::string(guide ? "guide" : "settings") + (tab ? ":" + *tab : std::string())
                         + (section ? "#" + *section : std::string()));
        AppController::showSettings(tab, guide, section);
    }
    void showEditor(const std::optional<core::Uuid>& selecting) override
    {
        opened.push_back("editor");
        AppController::showEditor(selecting);
    }
    // This override and the others that only push a word do not call the AppController version, so
    // nothing beyond the record happens for them.
    void showConflicts() override { opened.push_back("conflicts"); }
    void showFindReplace() override { opened.push_back("find"); }
    void showLog() override
    {
        opened.push_back("log");
        AppController::showLog();
    }
    void showStatistics() override { opened.push_back("statistics"); }
    void showSuggestions() override { opened.push_back("suggestions"); }
    void showImport() override { opened.push_back("import"); }
    void showExport() override { opened.push_back("export"); }
    void showPalette() override { opened.push_back("palette"); }
    void openMenu() override { opened.push_back("menu"); }
    void installUpdate() override { opened.push_back("install-update"); }
    void previewUpdate(const std::string& stage, const std::optional<std::string>& notes) override
    {
        // Stage "s" with notes "n" gives "update:s:n", and without notes "update:s".
        opened.push_back("update:" + stage + (notes ? ":" + *notes : std::string()));
    }
    void runLatencyBench(const std::optional<std::string>& strategy) override
    {
        // With no strategy the entry is just "bench".
        opened.push_back("bench" + (strategy ? ":" + *strategy : std::string()));
    }
};

} // namespace typlark::test
