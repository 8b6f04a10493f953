// SPDX-License-Identifier: GPL-3.0-or-later
#include "AtspiFocusTracker.h"

#include <atspi/atspi.h>
#include <unistd.h>

#include <mutex>

#include "AtspiFocusedElement.h"
#include "AtspiWorker.h"
#include "GLibHandles.h"

namespace typlark::platform::atspi {

namespace {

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

// The focused element in the active window of the application with process
// `pid` (0: of any application); `matched` tells whether an application with
// that process was there at all. Never one of this process's own.
GObjectPtr<AtspiAccessible> searchFocused(guint pid, bool& matched)
{
    matched = false;
    GObjectPtr<AtspiAccessible> desktop{atspi_get_desktop(0)};
    if (!desktop) {
        return nullptr;
    }
    GErrorSlot error;
    const int applications = atspi_accessible_get_child_count(desktop.get(), error.out());
    for (int i = 0; i < applications; ++i) {
        GObjectPtr<AtspiAccessible> application{atspi_accessible_get_child_at_index(desktop.get(), i, error.out())};
        if (!application) {
            continue;
        }
        // Asks the bus, not the application: answered at once.
        const guint owner = atspi_accessible_get_process_id(application.get(), error.out());
        if (owner == guint(getpid()) || (pid != 0 && owner != pid)) {
            continue;
        }
        matched = true;
        // Only the active window can hold the focus: one request per window.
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

// libatspi keeps one connection for the whole process: one thread serves
// every tracker, made with the first and ended with the last.
std::shared_ptr<AtspiWorker> sharedWorker()
{
    static std::mutex lock;
    static std::weak_ptr<AtspiWorker> current;
    std::lock_guard guard(lock);
    if (auto worker = current.lock()) {
        return worker;
    }
    auto made = std::shared_ptr<AtspiWorker>(new AtspiWorker(), [](AtspiWorker* worker) {
        // Hand the connection back to the default context before this
        // thread's own goes, so a later worker can take it over.
        worker->call([] { atspi_set_main_context(nullptr); }, std::chrono::milliseconds(2000));
        delete worker;
    });
    current = made;
    return made;
}

// The element on the AT-SPI thread, read and edited there; released there.
class WorkerElement final : public FocusedElement {
public:
    WorkerElement(std::shared_ptr<AtspiWorker> worker, std::shared_ptr<AtspiFocusedElement> element)
        : m_worker(std::move(worker))
        , m_element(std::move(element))
        , m_role(m_element->role())
        , m_secure(m_element->isSecure())
    {
    }
    ~WorkerElement() override
    {
        m_worker->post([element = std::move(m_element)]() mutable { element.reset(); });
    }
    WorkerElement(const WorkerElement&) = delete;
    WorkerElement& operator=(const WorkerElement&) = delete;

    std::string role() const override { return m_role; }
    bool isSecure() const override { return m_secure; }
    std::optional<TextRange> selectedRange() const override
    {
        return ask<std::optional<TextRange>>([](AtspiFocusedElement& e) { return e.selectedRange(); })
            .value_or(std::nullopt);
    }
    std::optional<std::string> value() const override
    {
        return ask<std::optional<std::string>>([](AtspiFocusedElement& e) { return e.value(); }).value_or(std::nullopt);
    }
    ReplaceStatus replace(TextRange range, std::string_view text) override
    {
        return ask<ReplaceStatus>(
                   [range, text = std::string(text)](AtspiFocusedElement& e) { return e.replace(range, text); },
                   AtspiFocusTracker::editLimit)
            .value_or(ReplaceStatus::textRefused);
    }
    bool setCaret(int offset) override
    {
        return ask<bool>([offset](AtspiFocusedElement& e) { return e.setCaret(offset); }).value_or(false);
    }
    std::optional<ScreenRect> caretBounds() const override
    {
        return ask<std::optional<ScreenRect>>([](AtspiFocusedElement& e) { return e.caretBounds(); })
            .value_or(std::nullopt);
    }

private:
    // None when the answer did not come in time; from then on the element
    // is not asked again (its application is not answering).
    template <typename T, typename Read>
    std::optional<T> ask(Read read, std::chrono::milliseconds limit = AtspiFocusTracker::answerLimit) const
    {
        if (m_silent) {
            return std::nullopt;
        }
        auto answer = std::make_shared<std::optional<T>>();
        if (!m_worker->call([element = m_element, answer, read] { *answer = read(*element); }, limit)) {
            m_silent = true;
            return std::nullopt;
        }
        return std::move(*answer);
    }

    std::shared_ptr<AtspiWorker> m_worker;
    std::shared_ptr<AtspiFocusedElement> m_element;
    std::string m_role;
    bool m_secure;
    mutable bool m_silent = false;
};

} // namespace

core::Result<std::unique_ptr<AtspiFocusTracker>, AtspiError> AtspiFocusTracker::start(ActiveApp* activeApp)
{
    auto worker = sharedWorker();
    struct Started {
        bool connected = false;
        std::optional<AccessibilitySwitchError> switchError;
    };
    auto started = std::make_shared<Started>();
    // Connecting may wait on a bus that is starting: longer than a request.
    const bool answered = worker->call(
        [started, context = worker->context()] {
            // 0: connected now, 1: already connected.
            if (atspi_init() > 1) {
                return;
            }
            atspi_set_main_context(context);
            // An application that stopped answering, or one started moments
            // ago (15 s by default), must not hold the thread for long.
            atspi_set_timeout(800, 2000);
            started->connected = true;
            if (auto enabled = enableAccessibilityForApplications(); !enabled) {
                started->switchError = enabled.error();
            }
        },
        std::chrono::milliseconds(5000));
    if (!answered || !started->connected) {
        return AtspiError{};
    }
    std::unique_ptr<AtspiFocusTracker> tracker(new AtspiFocusTracker(std::move(worker), activeApp));
    tracker->m_switchError = started->switchError;
    return tracker;
}

AtspiFocusTracker::AtspiFocusTracker(std::shared_ptr<AtspiWorker> worker, ActiveApp* activeApp)
    : m_worker(std::move(worker))
    , m_activeApp(activeApp)
{
}

AtspiFocusTracker::~AtspiFocusTracker() = default;

std::unique_ptr<FocusedElement> AtspiFocusTracker::current()
{
    guint pid = 0;
    if (m_activeApp) {
        if (const auto app = m_activeApp->frontmost(); app && app->pid > 0) {
            pid = guint(app->pid);
        }
    }
    if (pid == guint(getpid())) {
        // One of our own windows: nothing to ask anyone.
        return nullptr;
    }
    auto found = std::make_shared<std::shared_ptr<AtspiFocusedElement>>();
    const bool answered = m_worker->call(
        [found, pid] {
            bool matched = false;
            auto focused = searchFocused(pid, matched);
            if (!matched && pid != 0) {
                // No application of that process on the bus: a sandboxed
                // one's process is another there.
                focused = searchFocused(0, matched);
            }
            if (focused) {
                *found = AtspiFocusedElement::make(focused.get());
            }
        },
        answerLimit);
    if (!answered) {
        // Released on the AT-SPI thread, whenever the lookup ends.
        m_worker->post([found] { found->reset(); });
        return nullptr;
    }
    if (!*found) {
        return nullptr;
    }
    return std::make_unique<WorkerElement>(m_worker, std::move(*found));
}

} // namespace typlark::platform::atspi
