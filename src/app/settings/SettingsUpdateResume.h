// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/Clock.h"
#include "core/Date.h"
#include "core/Scheduler.h"
#include "core/StoreLayout.h"

namespace typlark::app {

// Reopens the settings window on the same page after an update relaunched
// the application: just before the relaunch a small receipt names the page
// shown, and the next start reads it, deletes it, and opens that page a
// second later when it is fresh and sound.
class SettingsUpdateResume {
public:
    struct Receipt {
        std::string pane;
        core::Date writtenAt;
    };
    static constexpr std::chrono::seconds freshFor{600};
    static constexpr std::size_t sizeLimit = 4096;
    static constexpr std::chrono::milliseconds reopenAfter{1000};

    // $XDG_DATA_HOME/Typlark/settings-update-resume.json, whatever library
    // root is configured.
    static std::filesystem::path receiptFile(const core::StoreLayout::Environment& env);

    // systemLog gets the line when the receipt cannot be written.
    SettingsUpdateResume(std::filesystem::path file, const core::Clock& clock, core::Scheduler& scheduler,
                         std::function<void(const std::string&)> systemLog);

    // The raw value of the page the settings window showed last.
    const std::string& pane() const { return m_pane; }
    void setPane(std::string pane) { m_pane = std::move(pane); }

    // Writes the receipt while the settings window shows; otherwise removes
    // any old one.
    void remember(bool settingsVisible);
    // Reads and deletes the receipt; with a fresh, sound one, calls open with
    // its page a second later.
    void restore(std::function<void(const std::string& pane)> open);

    // The receipt at that path, if fresh and sound; deletes the file either way.
    static std::optional<Receipt> consume(const std::filesystem::path& file, core::Date now);
    // The receipt's bytes: {"pane":…,"writtenAt":seconds since 2001-01-01}.
    static std::string encode(const Receipt& receipt);

private:
    std::filesystem::path m_file;
    const core::Clock& m_clock;
    core::Scheduler& m_scheduler;
    std::function<void(const std::string&)> m_systemLog;
    std::string m_pane = "general";
};

} // namespace typlark::app
