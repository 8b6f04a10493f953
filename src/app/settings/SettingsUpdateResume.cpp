// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/SettingsUpdateResume.h"

#include <cmath>
#include <sstream>

#include <nlohmann/json.hpp>

#include "core/AtomicFile.h"

namespace typlark::app {

namespace fs = std::filesystem;

namespace {

// Receipts count seconds from 2001-01-01 00:00:00 UTC.
constexpr double kReferenceOffset = 978'307'200.0;

} // namespace

fs::path SettingsUpdateResume::receiptFile(const core::StoreLayout::Environment& env)
{
    // The receipt goes at the standard layout's root for this environment, so the next start finds
    // it at the same place.
    return core::StoreLayout::standard(env).root() / "settings-update-resume.json";
}

SettingsUpdateResume::SettingsUpdateResume(fs::path file, const core::Clock& clock, core::Scheduler& scheduler,
                                           std::function<void(const std::string&)> systemLog)
    : m_file(std::move(file))
    , m_clock(clock)
    , m_scheduler(scheduler)
    , m_systemLog(std::move(systemLog))
{
}

std::string SettingsUpdateResume::encode(const Receipt& receipt)
{
    // Shifts the Unix-epoch seconds back by the reference offset; consume adds the same constant
    // again, so the two must agree.
    const double seconds = core::secondsSinceEpoch(receipt.writtenAt) - kReferenceOffset;
    return nlohmann::json{{"pane", receipt.pane}, {"writtenAt", seconds}}.dump();
}

void SettingsUpdateResume::remember(bool settingsVisible)
{
    if (!settingsVisible) {
        // An update started with the window away leaves no receipt behind.
        std::error_code ignored;
        // Removal errors are ignored; a missing file is the ordinary case here.
        fs::remove(m_file, ignored);
        return;
    }
    // A failed write is only logged, when a log is given; the update goes on without a receipt.
    const auto written = core::AtomicFile::write(encode({m_pane, m_clock.now()}), m_file);
    if (!written && m_systemLog) {
        m_systemLog("Could not remember Settings for update: " + written.error().message());
    }
}

std::optional<SettingsUpdateResume::Receipt> SettingsUpdateResume::consume(const fs::path& file, core::Date now)
{
    const auto read = [&]() -> std::optional<Receipt> {
        // Too big is refused before a byte is read; a pipe is not waited on.
        const auto bytes = core::AtomicFile::readRegular(file, static_cast<std::int64_t>(sizeLimit) - 1);
        if (!bytes) {
            return std::nullopt;
        }
        const std::string& data = *bytes;
        // The false argument parses without exceptions; malformed text yields a discarded value,
        // which is not an object and is rejected below.
        const auto json = nlohmann::json::parse(data, nullptr, false);
        if (!json.is_object() || !json.contains("pane") || !json["pane"].is_string() || !json.contains("writtenAt")
            || !json["writtenAt"].is_number()) {
            return std::nullopt;
        }
        const double seconds = json["writtenAt"].get<double>() + kReferenceOffset;
        // A very large number can become infinite once the offset is added; such a value never
        // reaches dateFromSeconds.
        if (!std::isfinite(seconds)) {
            return std::nullopt;
        }
        const core::Date writtenAt = core::dateFromSeconds(seconds);
        // Keeps only a receipt from the last 600 seconds. One dated after now is dropped, as is
        // one 600 s old or older: written 599 s ago it opens, 600 s ago it does not.
        if (now < writtenAt || now - writtenAt >= freshFor) {
            return std::nullopt;
        }
        Receipt receipt{json["pane"].get<std::string>(), writtenAt};
        if (receipt.pane.empty()) {
            return std::nullopt;
        }
        return receipt;
    };
    const std::optional<Receipt> receipt = read();
    std::error_code ignored;
    // Deleted whether or not it was sound, so a bad or stale receipt is never read at a later
    // start.
    fs::remove(file, ignored);
    return receipt;
}

void SettingsUpdateResume::restore(std::function<void(const std::string& pane)> open)
{
    const auto receipt = consume(m_file, m_clock.now());
    if (!receipt || !open) {
        return;
    }
    // The pane is copied into the scheduled call, and open runs after reopenAfter (one second),
    // never at once.
    m_scheduler.schedule(reopenAfter, [open = std::move(open), pane = receipt->pane] { open(pane); });
}

} // namespace typlark::app
