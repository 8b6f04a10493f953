// SPDX-License-Identifier: GPL-3.0-or-later
#include "PaletteModel.h"

#include <algorithm>
#include <memory>

#include "core/FlightRecorder.h"
#include "core/SnippetStore.h"

namespace typlark::app {

PaletteModel::PaletteModel(core::SnippetStore& store, core::FlightRecorder& recorder, core::Scheduler& scheduler,
                           const core::Clock& clock, Hooks hooks)
    : m_store(store)
    , m_recorder(recorder)
    , m_scheduler(scheduler)
    , m_clock(clock)
    , m_hooks(std::move(hooks))
{
    // The index points into the store's groups: any change of the groups or
    // the settings (the global prefix) makes it stale.
    m_storeSubscription = store.changed.subscribe([this](core::StoreChange change) {
        // A change of kind state leaves the index in place; any other kind drops it, and the next
        // search() builds a fresh one, so several store changes between two searches cost one
        // build.
        if (change != core::StoreChange::state)
            m_index.reset();
    });
}

void PaletteModel::changed()
{
    if (onChange)
        onChange();
}

void PaletteModel::done()
{
    if (onDone)
        onDone();
}

void PaletteModel::setQuery(std::string query)
{
    m_query = std::move(query);
    search();
}

void PaletteModel::search()
{
    // The index is built from the store's groups and settings as they are at this moment, and it
    // is kept until the subscription drops it.
    if (!m_index)
        m_index.emplace(m_store.groups(), m_store.settings());
    m_results = m_index->search(m_query, m_clock.now(), resultLimit);
    // The selection is kept while it still names a row; otherwise it falls back to the first row.
    // With no results it stays 0, and hasSelection() is false until hits arrive.
    if (m_selected != 0 && m_selected >= m_results.size())
        m_selected = 0;
    changed();
}

void PaletteModel::reset()
{
    // setQuery already searches and notifies while the old selection, status and generation are
    // still set, so the second search() below is what reports the cleared state to onChange.
    setQuery({});
    m_selected = 0;
    m_status.reset();
    ++m_generation;
    search();
}

void PaletteModel::moveSelection(int delta)
{
    if (m_results.empty())
        return;
    // The sum is clamped as a signed value so a negative delta at row 0 gives 0 and does not wrap
    // the unsigned index. For example, with 3 results, row 2 and delta +5, next is 2 and nothing
    // is notified.
    const long long next = std::clamp<long long>(static_cast<long long>(m_selected) + delta, 0,
                                                 static_cast<long long>(m_results.size()) - 1);
    if (static_cast<std::size_t>(next) == m_selected)
        return;
    m_selected = static_cast<std::size_t>(next);
    changed();
}

void PaletteModel::pick(std::size_t index)
{
    if (index >= m_results.size())
        return;
    m_selected = index;
    changed();
    submit();
}

void PaletteModel::submit()
{
    if (!hasSelection())
        return;
    // The snippet is copied because the callbacks below run after submit() has returned, when a
    // new search may already have replaced m_results.
    const core::Snippet snippet = m_results[m_selected].snippet;
    done();

    // The palette window had the keyboard: the snippet goes into the window
    // it was opened over, once that has the keyboard back, and nowhere else.
    auto notLanded = [this] { m_recorder.record(core::FlightKind::expansion, "palette insert did not land"); };
    // This runs once focus has gone back, or failed to. It holds its own copy of the snippet and
    // of notLanded.
    auto afterFocus = [this, snippet, notLanded](bool returned) {
        if (!returned) {
            // The window is gone, so the content goes to the clipboard and the user is told, since
            // the palette is already hidden.
            if (m_hooks.copyText)
                m_hooks.copyText(snippet.content);
            m_recorder.record(core::FlightKind::expansion, "palette insert did not land: its window is gone");
            if (m_hooks.tell)
                m_hooks.tell("The window you searched from is gone, so \u201C" + snippet.displayLabel()
                             + "\u201D was copied to the clipboard instead.");
            return;
        }
        if (!m_hooks.insert) {
            notLanded();
            return;
        }
        m_hooks.insert(snippet, [notLanded](bool landed) {
            if (!landed)
                notLanded();
        });
    };
    // The return of focus waits insertDelay on the scheduler. Without a returnFocus hook, the code
    // goes on as if focus had come back.
    m_scheduler.schedule(insertDelay, [this, afterFocus] {
        if (m_hooks.returnFocus)
            m_hooks.returnFocus(afterFocus);
        else
            afterFocus(true);
    });
}

void PaletteModel::copySelected()
{
    if (!hasSelection())
        return;
    const auto& snippet = m_results[m_selected].snippet;
    if (m_hooks.copyText)
        m_hooks.copyText(snippet.content);
    // The status is set and announced before done(), so the window still showing can draw it.
    m_status = "Copied " + snippet.label;
    changed();
    done();
}

void PaletteModel::editSelected()
{
    if (!hasSelection())
        return;
    // The id is taken while the row is still selected. The editor opens after the palette is
    // hidden.
    const core::Uuid id = m_results[m_selected].snippet.id;
    done();
    if (m_hooks.showEditor)
        m_hooks.showEditor(id);
}

std::string PaletteModel::frontmostAppName() const
{
    // A missing hook and an empty name both fall back to the generic wording.
    std::string name = m_hooks.targetAppName ? m_hooks.targetAppName() : std::string();
    return name.empty() ? "the front app" : name;
}

} // namespace typlark::app
