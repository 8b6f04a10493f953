// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sys/time.h>

#include "TempDir.h"
#include "app/common/RecordFields.h"
#include "core/FlightRecorder.h"

namespace typlark::bench {

namespace fs = std::filesystem;

// A full flight log: four files of 10,000,000 bytes (about 130,000 lines)
// spread over the last 30 days, one line every 20 seconds.
class FullLog {
public:
    // The constructor writes the whole log up front, oldest file first. Timestamps start 30 days
    // back and advance 20 seconds per line, and the clock carries on from one file into the next.
    // Each file stops just before a line would take it past 10,000,000 bytes.
    FullLog()
    {
        const core::StoreLayout layout(m_folder.path());
        // The recorder is created before any file is written. Its 10,000,000 matches the per-file
        // cap the loop below uses.
        m_recorder = std::make_unique<core::FlightRecorder>(layout, 10'000'000, 3);
        // The output streams below do not create folders, so the diagnostics directory must exist
        // before they open.
        fs::create_directories(layout.diagnosticsDirectory());
        const char* apps[] = {"org.gnome.TextEditor", "debian-xterm", "firefox-esr", "org.gnome.Nautilus"};
        // Four of the seven entries are "inserted", so `i % 7` makes four lines in every seven
        // successful insertions.
        const char* outcomes[] = {"inserted",  "inserted", "inserted",     "inserted",
                                  "near-miss", "skipped",  "undo-inserted"};
        const char* strategies[] = {"AXReplace", "KeyEvents", "Pasteboard"};
        const core::Date now = core::currentDate();
        // About 130,000 lines over the last 30 days: one every 20 seconds.
        std::vector<std::string> snippets;
        // There are 200 random snippet IDs. `(i * 7) % 200` walks all of them once every 200
        // lines, because 7 and 200 share no factor.
        for (int n = 0; n < 200; ++n) {
            snippets.push_back(core::Uuid::random().toString());
        }
        core::Date ts = now - std::chrono::hours(24 * 30);
        // The files are written from flight.3 to flight.jsonl, so the newest lines land in
        // flight.jsonl.
        for (const char* name : {"flight.3.jsonl", "flight.2.jsonl", "flight.1.jsonl", "flight.jsonl"}) {
            std::ofstream out(layout.diagnosticsDirectory() / name, std::ios::binary);
            std::size_t bytes = 0;
            for (;;) {
                ts += std::chrono::seconds(20);
                // `m_lines` keeps counting across all four files, so the field pattern keeps
                // rotating and does not restart with each file.
                const int i = static_cast<int>(m_lines);
                // For example, `i = 3` gives snippet index 21, "Email signature 3",
                // `expansionLength` 183, `apps[3]`, `strategies[0]`, `outcomes[3]` ("inserted")
                // and `ms` 14.25.
                const core::FlightDetails details{{"snippetID", snippets[(i * 7) % 200]},
                                                  {"label", "Email signature " + std::to_string(i % 50)},
                                                  {"abbreviationLength", 4},
                                                  {"expansionLength", 180 + i % 40},
                                                  {"app", apps[i % 4]},
                                                  {"strategy", strategies[i % 3]},
                                                  {"outcome", outcomes[i % 7]},
                                                  {"ms", 11.25 + i % 13}};
                // One line in nine, starting with `i = 0`, is a store record; the rest are
                // expansions.
                const auto kind = i % 9 == 0 ? core::FlightKind::store : core::FlightKind::expansion;
                const auto line = core::encodeFlightLine(ts, kind, "AXReplace inserted in org.gnome.TextEditor",
                                                         details);
                // The line that does not fit is dropped, but `ts` has already advanced for it. The
                // next file therefore begins 40 seconds after this file's last line.
                if (bytes + line->size() > 10'000'000) {
                    break;
                }
                out << *line;
                bytes += line->size();
                ++m_lines;
            }
            out.close();
            // As if each file had been written as its events happened.
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(ts.time_since_epoch()).count();
            const timeval times[2] = {{seconds, 0}, {seconds, 0}};
            ::utimes((layout.diagnosticsDirectory() / name).c_str(), times);
        }
    }
    const core::FlightRecorder& recorder() const { return *m_recorder; }
    // The expansion records as the windows read them.
    app::RecordSource records() const
    {
        // The returned source captures `this`, so it must not outlive this `FullLog`. The static
        // in `fullLog()` lives until program exit.
        return [this](core::Date since, const app::RecordVisitor& visit) {
            // Only expansion records reach the visitor; the store lines (one in nine) are skipped.
            m_recorder->readNewestFirst(std::set{core::FlightKind::expansion}, since, visit);
        };
    }
    std::size_t lines() const { return m_lines; }

private:
    // Members are built in declaration order, so the temporary folder exists before the
    // constructor body makes the recorder in it. It is also destroyed after the recorder.
    test::TempDir m_folder{"typlark-bench"};
    std::unique_ptr<core::FlightRecorder> m_recorder;
    std::size_t m_lines = 0;
};

// The log is built once, on the first call, and shared by every benchmark. Benchmarks call this
// before timing, so the cost of writing about 40 MB is not measured.
inline FullLog& fullLog()
{
    static FullLog log;
    return log;
}

} // namespace typlark::bench
