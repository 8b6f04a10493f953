// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>

#include "core/SnippetGroup.h"
#include "sync/SyncError.h"

namespace typlark::sync {

// A transport that stores one document per group. Operations report through
// a completion; an implementation with its own thread calls it on the main
// thread (through the scheduler it was given).
class SyncEngine {
public:
    using Done = std::function<void(SyncResult)>;

    virtual ~SyncEngine() = default;
    // "Folder", "Off", ...
    virtual std::string name() const = 0;
    virtual void start(Done done) = 0;
    virtual void stop(std::function<void()> done) = 0;
    virtual void push(core::SnippetGroup group, Done done) = 0;
};

// The null transport: everything succeeds at once and changes nothing. It
// calls each completion before returning.
class NoSyncEngine final : public SyncEngine {
public:
    NoSyncEngine() = default;
    explicit NoSyncEngine(std::string name)
        : m_name(std::move(name))
    {
    }

    std::string name() const override { return m_name; }
    void start(Done done) override { finish(done); }
    void stop(std::function<void()> done) override
    {
        if (done) {
            done();
        }
    }
    void push(core::SnippetGroup, Done done) override { finish(done); }

private:
    static void finish(const Done& done)
    {
        if (done) {
            done(SyncResult());
        }
    }

    std::string m_name = "Off";
};

} // namespace typlark::sync
