// SPDX-License-Identifier: GPL-3.0-or-later
#include "AtspiFocusTracker.h"

#include <atspi/atspi.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "AtspiBus.h"
#include "AtspiFocusedElement.h"
#include "AtspiWorker.h"
#include "GLibHandles.h"

namespace typlark::platform::atspi {

namespace {

// A focused descendant through the Collection interface, where the
// toolkit offers it.
std::optional<AtspiRef> focusedByCollection(const AtspiBus& bus, const AtspiRef& root)
{
    const gint32 states[] = {1 << ATSPI_STATE_FOCUSED, 0};
    const gint32 noRoles[] = {0, 0, 0, 0};
    GVariant* rule = g_variant_new(
        "(@aii@a{ss}i@aii@asib)", g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, states, 2, sizeof(gint32)),
        gint32(ATSPI_Collection_MATCH_ALL), g_variant_new_array(G_VARIANT_TYPE("{ss}"), nullptr, 0),
        gint32(ATSPI_Collection_MATCH_NONE),
        g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, noRoles, 4, sizeof(gint32)),
        gint32(ATSPI_Collection_MATCH_NONE), g_variant_new_array(G_VARIANT_TYPE_STRING, nullptr, 0),
        gint32(ATSPI_Collection_MATCH_NONE), FALSE);
    auto reply = bus.call(root, "org.a11y.atspi.Collection", "GetMatches",
                          g_variant_new("(@(aiia{ss}iaiiasib)uib)", rule,
                                        guint32(ATSPI_Collection_SORT_ORDER_CANONICAL), gint32(1), TRUE),
                          "(a(so))");
    if (!reply) {
        return std::nullopt;
    }
    GVariantPtr list{g_variant_get_child_value(reply.get(), 0)};
    auto matches = refsFrom(list.get());
    if (matches.empty()) {
        return std::nullopt;
    }
    return matches.front();
}

// A focused descendant by walking the showing part of the tree, for
// applications without Collection (Qt). Bounded so a huge tree cannot stall
// an expansion.
std::optional<AtspiRef> focusedByWalk(const AtspiBus& bus, const AtspiRef& root, int& budget)
{
    const auto children = bus.children(root);
    if (!children) {
        return std::nullopt;
    }
    for (const AtspiRef& child : *children) {
        if (budget-- <= 0) {
            break;
        }
        const auto states = bus.states(child);
        if (!states) {
            continue;
        }
        if (states->contains(ATSPI_STATE_FOCUSED)) {
            return child;
        }
        if (states->contains(ATSPI_STATE_SHOWING)) {
            if (auto found = focusedByWalk(bus, child, budget)) {
                return found;
            }
        }
    }
    return std::nullopt;
}

// The focused element in the active window of the application with process
// `pid` (0: of any application); `matched` tells whether an application with
// that process was there at all. Never one of this process's own.
std::optional<AtspiRef> searchFocused(const AtspiBus& bus, guint pid, bool& matched)
{
    matched = false;
    const auto applications = bus.applications();
    if (!applications) {
        return std::nullopt;
    }
    for (const AtspiRef& application : *applications) {
        // Asks the bus, not the application: answered at once.
        const auto owner = bus.processOf(application.bus);
        if (!owner || *owner == guint(getpid()) || (pid != 0 && *owner != pid)) {
            continue;
        }
        matched = true;
        // Only the active window can hold the focus: one request per window.
        const auto windows = bus.children(application);
        if (!windows) {
            continue;
        }
        for (const AtspiRef& window : *windows) {
            const auto states = bus.states(window);
            if (!states || !states->contains(ATSPI_STATE_ACTIVE)) {
                continue;
            }
            if (states->contains(ATSPI_STATE_FOCUSED)) {
                return window;
            }
            auto found = focusedByCollection(bus, window);
            if (!found) {
                int budget = 400;
                found = focusedByWalk(bus, window, budget);
            }
            if (found) {
                return found;
            }
        }
    }
    return std::nullopt;
}

// One thread serves every tracker, made with the first and ended with the
// last.
std::shared_ptr<AtspiWorker> sharedWorker()
{
    static std::mutex lock;
    static std::weak_ptr<AtspiWorker> current;
    std::lock_guard guard(lock);
    if (auto worker = current.lock()) {
        return worker;
    }
    auto made = std::make_shared<AtspiWorker>();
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
        std::shared_ptr<AtspiBus> bus;
        std::optional<AccessibilitySwitchError> switchError;
    };
    auto started = std::make_shared<Started>();
    // Connecting may wait on a bus that is starting: longer than a request.
    const bool answered = worker->call(
        [started] {
            std::string failure;
            started->bus = AtspiBus::connect(failure);
            if (!started->bus) {
                return;
            }
            if (auto enabled = enableAccessibilityForApplications(); !enabled) {
                started->switchError = enabled.error();
            }
        },
        std::chrono::milliseconds(5000));
    if (!answered || !started->bus) {
        return AtspiError{};
    }
    std::unique_ptr<AtspiFocusTracker> tracker(new AtspiFocusTracker(std::move(worker), started->bus, activeApp));
    tracker->m_switchError = started->switchError;
    return tracker;
}

AtspiFocusTracker::AtspiFocusTracker(std::shared_ptr<AtspiWorker> worker, std::shared_ptr<const AtspiBus> bus,
                                     ActiveApp* activeApp)
    : m_worker(std::move(worker))
    , m_bus(std::move(bus))
    , m_activeApp(activeApp)
    , m_toolkits(std::make_shared<std::map<std::string, std::string>>())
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
        [found, pid, bus = m_bus, toolkits = m_toolkits] {
            bool matched = false;
            auto focused = searchFocused(*bus, pid, matched);
            if (!matched && pid != 0) {
                // No application of that process on the bus: a sandboxed
                // one's process is another there.
                focused = searchFocused(*bus, 0, matched);
            }
            if (!focused) {
                return;
            }
            // One question per application and run: its toolkit's name.
            auto toolkit = toolkits->find(focused->bus);
            if (toolkit == toolkits->end()) {
                std::string name;
                if (auto value = bus->property(focused->root(), "org.a11y.atspi.Application", "ToolkitName");
                    value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING)) {
                    name = g_variant_get_string(value.get(), nullptr);
                }
                toolkit = toolkits->emplace(focused->bus, name).first;
            }
            *found = AtspiFocusedElement::make(bus, *focused, toolkit->second);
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
