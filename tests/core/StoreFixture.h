// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "SnippetBuilder.h"
#include "StoreTempDir.h"
#include "core/ManualScheduler.h"
#include "core/SnippetStore.h"

namespace typlark::test {

using namespace std::chrono_literals;

// 2025-03-14T09:26:53Z
inline const core::Date kStart = core::Date{} + std::chrono::seconds(1'741'944'413);

// Backdates creation a day before kStart, so every made snippet was created before the clock's
// start.
inline core::Snippet makeSnippet(std::string abbreviation, std::string content = "text", std::string label = "")
{
    return test::SnippetBuilder(std::move(abbreviation), std::move(content))
        .label(std::move(label))
        .created(kStart - 24h);
}

// A random id keeps groups from separate calls apart; creation is 48 hours before kStart, and the
// modified time starts equal to it.
inline core::SnippetGroup makeGroup(std::string name, std::int64_t order = 1, std::vector<core::Snippet> snippets = {})
{
    core::SnippetGroup g;
    g.id = core::Uuid::random();
    g.name = std::move(name);
    g.order = order;
    g.createdAt = kStart - 48h;
    g.modifiedAt = g.createdAt;
    g.snippets = std::move(snippets);
    return g;
}

// A store over a fresh folder, driven by a manual clock and scheduler, with
// a record of what its hooks reported.
class StoreTest : public ::testing::Test {
protected:
    // The scheduler is built from clock, which works because clock is declared before scheduler
    // and so is constructed first.
    StoreTest()
        : scheduler(clock)
    {
        clock.set(kStart);
    }

    // The store is opened on first use, so a test can plant files in dir before the store reads
    // the folder.
    core::SnippetStore& store()
    {
        if (!m_store) {
            reopen();
        }
        return *m_store;
    }

    // A new store over the same folder (as after a restart).
    core::SnippetStore& reopen()
    {
        // The old store is destroyed before the new one opens the same folder; while both are
        // alive, the new one would meet the old one's library lock.
        m_store.reset();
        m_store = std::make_unique<core::SnippetStore>(core::StoreLayout(dir.path()), 500ms, scheduler, clock);
        // Each hook call appends its id list, so tests can see which groups were saved or removed
        // and in which batches; these lists are fixture members and so outlive reopen().
        m_store->saved.connect([this](const core::SnippetStore::GroupIDs& ids) { saved.push_back(ids); });
        m_store->removed.connect([this](const core::SnippetStore::GroupIDs& ids) { removed.push_back(ids); });
        return *m_store;
    }

    // Closing releases the store and with it the library lock, as the lock tests check after this
    // call.
    void closeStore() { m_store.reset(); }

    core::StoreLayout layout() const { return core::StoreLayout(dir.path()); }

    TempDir dir;
    core::ManualClock clock;
    core::ManualScheduler scheduler;
    std::vector<core::SnippetStore::GroupIDs> saved;
    std::vector<core::SnippetStore::GroupIDs> removed;

private:
    std::unique_ptr<core::SnippetStore> m_store;
};

} // namespace typlark::test
