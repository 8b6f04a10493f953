// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/Date.h"
#include "core/Result.h"
#include "core/Signal.h"
#include "core/SyncSettings.h"

class QWidget;

namespace typlark::app {

// What the Sync pane needs of the sync controller: its state, its
// operations, the set-aside conflicts and the CouchDB account. The
// controller's adapter implements it. Every change goes through here; the
// pane never writes the sync settings itself.
class SyncStatus {
public:
    virtual ~SyncStatus() = default;

    enum class Kind { off, starting, running, failed };
    struct State {
        Kind kind = Kind::off;
        std::string text; // the label while running, the sentence when failed
        bool operator==(const State&) const = default;
    };

    // One file sync set aside: two computers changed the same snippets
    // before either had seen the other.
    struct Conflict {
        struct Pair {
            std::optional<std::string> current; // the library's content; none when gone
            std::string other; // the set-aside content
            bool operator==(const Pair&) const = default;
        };
        std::filesystem::path file;
        std::string groupName;
        std::vector<std::string> labels;
        std::optional<core::Date> when;
        std::vector<Pair> pairs;
        bool operator==(const Conflict&) const = default;
    };

    virtual State state() const = 0;
    virtual bool working() const = 0;
    // Newest first.
    virtual std::vector<Conflict> conflicts() const = 0;
    virtual void refreshConflicts() = 0;

    virtual void setMode(core::SyncSettings::Mode mode) = 0;
    virtual void choose(const std::filesystem::path& folder) = 0;
    virtual void syncNow() = 0;
    // "Keep the One in Use": the file goes to the library's trash; the
    // sentence says why it could not.
    virtual core::Result<void, QString> retire(const Conflict& conflict) = 0;
    // "Keep the Other Computer's".
    virtual void useSetAside(const Conflict& conflict) = 0;

    // CouchDB can be chosen: a server address is set.
    virtual bool couchReady() const = 0;
    // The last switch to CouchDB was refused because the server has no
    // library database this account may use or make: sync stayed as it was.
    virtual bool notReadyNote() const = 0;
    // The CouchDB account form; null while this build has none.
    virtual QWidget* makeCouchForm(QWidget* parent) = 0;

    // Any of the above changed.
    core::Signal<> changed;
};

} // namespace typlark::app
