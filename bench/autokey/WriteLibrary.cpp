// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the Typlark library the side-by-side bench expands from:
//   autokey_library_writer ROOT MODE APP_IDS ABBREVIATION=TEXT_FILE...
// MODE: auto (Typlark's own choice), paste or keys (forced for each of the
// comma-separated APP_IDS). The group's prefix (";") comes before each
// abbreviation when typed.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "core/Clock.h"
#include "core/ManualScheduler.h"
#include "core/SnippetStore.h"

using namespace typlark;
using namespace std::chrono_literals;

int main(int argc, char** argv)
{
    // ROOT, MODE and APP_IDS are required; with exactly those three, no pairs follow and the group
    // is added with no snippets.
    if (argc < 4) {
        std::cerr << "usage: autokey_library_writer ROOT auto|paste|keys APP_IDS ABBREVIATION=TEXT_FILE...\n";
        return 2;
    }
    const std::string mode = argv[2];
    // A bad mode exits with status 2, like a usage error, while read or write failures of the
    // library exit with 1.
    if (mode != "auto" && mode != "paste" && mode != "keys") {
        std::cerr << "autokey_library_writer: the mode is auto, paste or keys, not " << mode << "\n";
        return 2;
    }
    core::ManualClock clock;
    core::ManualScheduler scheduler(clock);
    // Nothing here runs the manual scheduler, so the write comes from the explicit flush at the
    // end.
    core::SnippetStore store(core::StoreLayout(argv[1]), 500ms, scheduler, clock);
    if (!store.load()) {
        std::cerr << "autokey_library_writer: cannot read " << argv[1] << "\n";
        return 1;
    }
    core::SnippetGroup group;
    group.id = core::Uuid::random();
    group.name = "Side by side";
    for (int i = 4; i < argc; ++i) {
        const std::string pair = argv[i];
        const auto equals = pair.find('=');
        // The first '=' splits the pair, so "sig=a=b.txt" gives abbreviation "sig" and file
        // "a=b.txt"; without '=' the whole argument is opened, but the check below still rejects
        // it.
        std::ifstream file(pair.substr(equals == std::string::npos ? 0 : equals + 1), std::ios::binary);
        if (equals == std::string::npos || !file) {
            std::cerr << "autokey_library_writer: expected ABBREVIATION=TEXT_FILE, got " << pair << "\n";
            return 2;
        }
        std::ostringstream text;
        // Binary mode and rdbuf copy the file byte for byte, line endings included.
        text << file.rdbuf();
        core::Snippet snippet;
        snippet.id = core::Uuid::random();
        snippet.abbreviation = pair.substr(0, equals);
        snippet.label = snippet.abbreviation;
        snippet.content = text.str();
        group.snippets.push_back(std::move(snippet));
    }
    // The group is added only after every pair has been read, so a bad pair leaves the library
    // unchanged.
    store.add(group);
    // Otherwise a user's settings, who has been through the welcome.
    store.editSettings([&](core::Settings& s) {
        s.hasSeenWelcome = true;
        s.libraryPrefixMigrated = true;
        std::istringstream ids(argv[3]);
        // Ids split on commas, so "a,,b" also yields an empty id; in auto mode no override is
        // written.
        for (std::string id; std::getline(ids, id, ',');) {
            if (mode == "keys") {
                s.injectionOverrides[id] = core::InjectionChoice::keyEvents;
            } else if (mode == "paste") {
                s.injectionOverrides[id] = core::InjectionChoice::pasteboard;
            }
        }
    });
    if (!store.flush()) {
        std::cerr << "autokey_library_writer: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
