// SPDX-License-Identifier: GPL-3.0-or-later
#include "AtspiFocusTracker.h"

#include <unistd.h>

#include "AtspiFocusedElement.h"

namespace typlark::platform::atspi {

namespace {

constexpr const char* focusEvent = "object:state-changed:focused";

// A focused descendant through the Collection interface, where the
// toolkit offers it.
GObjectPtr<AtspiAccessible> focusedByCollection(AtspiAccessible* root)
{
    GObjectPtr<AtspiCollection> collection{atspi_accessible_get_collection_iface(root)};
    if (!collection) {
        return nullptr;
    }
    GObjectPtr<AtspiStateSet> wanted{atspi_state_set_new(nullptr)};
    atspi_state_set_add(wanted.get(), ATSPI_STATE_FOCUSED);
    GObjectPtr<AtspiMatchRule> rule{
        atspi_match_rule_new(wanted.get(), ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_NONE, nullptr,
                             ATSPI_Collection_MATCH_NONE, nullptr, ATSPI_Collection_MATCH_NONE, FALSE)};
    GErrorSlot error;
    GArray* matches = atspi_collection_get_matches(collection.get(), rule.get(), ATSPI_Collection_SORT_ORDER_CANONICAL,
                                                   1, TRUE, error.out());
    if (!matches) {
        return nullptr;
    }
    GObjectPtr<AtspiAccessible> found;
    if (matches->len > 0) {
        found = retained(g_array_index(matches, AtspiAccessible*, 0));
    }
    for (guint i = 0; i < matches->len; ++i) {
        g_object_unref(g_array_index(matches, AtspiAccessible*, i));
    }
    g_array_free(matches, TRUE);
    return found;
}

// A focused descendant by walking the showing part of the tree, for
// applications without Collection (Qt). Bounded so a huge tree cannot stall
// an expansion.
GObjectPtr<AtspiAccessible> focusedByWalk(AtspiAccessible* root, int& budget)
{
    GErrorSlot error;
    const int children = atspi_accessible_get_child_count(root, error.out());
    for (int i = 0; i < children && budget > 0; ++i) {
        --budget;
        GObjectPtr<AtspiAccessible> child{atspi_accessible_get_child_at_index(root, i, error.out())};
        if (!child) {
            continue;
        }
        GObjectPtr<AtspiStateSet> states{atspi_accessible_get_state_set(child.get())};
        if (!states) {
            continue;
        }
        if (atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED)) {
            return child;
        }
        if (atspi_state_set_contains(states.get(), ATSPI_STATE_SHOWING)) {
            if (auto found = focusedByWalk(child.get(), budget)) {
                return found;
            }
        }
    }
    return nullptr;
}

} // namespace

core::Result<std::unique_ptr<AtspiFocusTracker>, AtspiError> AtspiFocusTracker::start()
{
    // 0: connected now, 1: already connected by an earlier tracker.
    if (atspi_init() > 1) {
        return AtspiError{};
    }
    // An application that stopped answering, or one started moments ago
    // (15 s by default), must not hold the caller for long.
    atspi_set_timeout(800, 2000);
    std::unique_ptr<AtspiFocusTracker> tracker(new AtspiFocusTracker());
    if (auto enabled = enableAccessibilityForApplications(); !enabled) {
        tracker->m_switchError = enabled.error();
    }
    tracker->m_listener.reset(atspi_event_listener_new(&AtspiFocusTracker::onFocusEvent, tracker.get(), nullptr));
    GErrorSlot error;
    if (!atspi_event_listener_register(tracker->m_listener.get(), focusEvent, error.out())) {
        return AtspiError{};
    }
    return tracker;
}

AtspiFocusTracker::~AtspiFocusTracker()
{
    if (m_listener) {
        atspi_event_listener_deregister(m_listener.get(), focusEvent, nullptr);
    }
}

void AtspiFocusTracker::onFocusEvent(AtspiEvent* event, void* self)
{
    if (event && event->source) {
        static_cast<AtspiFocusTracker*>(self)->focusChanged(event->source, event->detail1 != 0);
    }
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

void AtspiFocusTracker::focusChanged(AtspiAccessible* source, bool gained)
{
    if (gained) {
        // Asks the bus, not the application: answered at once.
        GErrorSlot error;
        m_focusIsOwn = atspi_accessible_get_process_id(source, error.out()) == guint(getpid());
        m_focused = m_focusIsOwn ? nullptr : retained(source);
    } else if (m_focused.get() == source) {
        m_focused.reset();
    }
}

GObjectPtr<AtspiAccessible> AtspiFocusTracker::searchFocused() const
{
    GObjectPtr<AtspiAccessible> desktop{atspi_get_desktop(0)};
    if (!desktop) {
        return nullptr;
    }
    GErrorSlot error;
    const int applications = atspi_accessible_get_child_count(desktop.get(), error.out());
    for (int i = 0; i < applications; ++i) {
        GObjectPtr<AtspiAccessible> application{atspi_accessible_get_child_at_index(desktop.get(), i, error.out())};
        if (!application || atspi_accessible_get_process_id(application.get(), error.out()) == guint(getpid())) {
            continue;
        }
        // Only the active window can hold the focus: one request per window
        // when the focus is somewhere no accessible application is.
        const int windows = atspi_accessible_get_child_count(application.get(), error.out());
        for (int w = 0; w < windows; ++w) {
            GObjectPtr<AtspiAccessible> window{atspi_accessible_get_child_at_index(application.get(), w, error.out())};
            if (!window) {
                continue;
            }
            GObjectPtr<AtspiStateSet> states{atspi_accessible_get_state_set(window.get())};
            if (!states || !atspi_state_set_contains(states.get(), ATSPI_STATE_ACTIVE)) {
                continue;
            }
            if (atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED)) {
                return window;
            }
            auto found = focusedByCollection(window.get());
            if (!found) {
                int budget = 400;
                found = focusedByWalk(window.get(), budget);
            }
            if (found) {
                return found;
            }
        }
    }
    return nullptr;
}

std::unique_ptr<FocusedElement> AtspiFocusTracker::current()
{
    if (m_focusIsOwn) {
        return nullptr;
    }
    // Requests below may deliver events re-entrantly; work on our own ref.
    GObjectPtr<AtspiAccessible> focused = retained(m_focused.get());
    GObjectPtr<AtspiStateSet> states;
    if (focused) {
        states.reset(atspi_accessible_get_state_set(focused.get()));
        if (!states || !atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED)) {
            m_focused.reset();
            focused.reset();
            states.reset();
        }
    }
    if (!focused) {
        focused = searchFocused();
        if (!focused) {
            return nullptr;
        }
        m_focused = retained(focused.get());
    }
    GErrorSlot error;
    const guint pid = atspi_accessible_get_process_id(focused.get(), error.out());
    if (error.failed() || pid == guint(getpid())) {
        return nullptr;
    }
    return AtspiFocusedElement::make(focused.get(), states.get());
}

} // namespace typlark::platform::atspi
