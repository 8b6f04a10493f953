// SPDX-License-Identifier: GPL-3.0-or-later
#include "AtspiFocusSearch.h"

#include <atspi/atspi.h>

#include <iterator>
#include <set>

#include "AtspiFocusedElement.h"

namespace typlark::platform::atspi {

namespace {

// A focused descendant through the Collection interface, where the
// toolkit offers it; `unsupported` tells when it does not.
std::optional<AtspiRef> focusedByCollection(const AtspiBus& bus, const AtspiRef& root, bool& unsupported)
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
        unsupported = true;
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

} // namespace

struct AtspiFocusSearch::Application {
    std::optional<std::uint32_t> process;
    std::optional<std::string> toolkit;
    bool noCollection = false;
    std::shared_ptr<AtspiFocusedElement> lastFocused;
};

AtspiFocusSearch::AtspiFocusSearch(std::shared_ptr<const AtspiBus> bus, std::uint32_t ownProcess)
    : m_bus(std::move(bus))
    , m_ownProcessFallback(ownProcess)
{
}

AtspiFocusSearch::~AtspiFocusSearch() = default;

std::uint32_t AtspiFocusSearch::ownProcess()
{
    if (!m_ownProcess) {
        m_ownProcess = m_bus->processOf(m_bus->uniqueName());
    }
    return m_ownProcess.value_or(m_ownProcessFallback);
}

std::optional<std::uint32_t> AtspiFocusSearch::processOf(const std::string& bus)
{
    auto& application = m_applications[bus];
    if (!application.process) {
        // Asks the bus, not the application: answered at once.
        application.process = m_bus->processOf(bus);
    }
    return application.process;
}

bool AtspiFocusSearch::isOwn(const AtspiRef& application)
{
    const auto process = processOf(application.bus);
    // Whose it is cannot be told: not asked either.
    return !process || *process == ownProcess();
}

std::optional<std::vector<AtspiRef>> AtspiFocusSearch::applications()
{
    auto listed = m_bus->applications();
    if (!listed) {
        return std::nullopt;
    }
    // Applications that left the bus are forgotten with what was kept.
    std::set<std::string> present;
    for (const auto& application : *listed) {
        present.insert(application.bus);
    }
    std::erase_if(m_applications, [&](const auto& entry) { return !present.contains(entry.first); });
    return listed;
}

void AtspiFocusSearch::forget(const std::string& application)
{
    m_applications.erase(application);
}

std::shared_ptr<AtspiFocusedElement> AtspiFocusSearch::stillFocused(const std::string& application,
                                                                    std::optional<TextState>* read)
{
    const auto found = m_applications.find(application);
    if (found == m_applications.end() || !found->second.lastFocused) {
        return nullptr;
    }
    auto element = std::move(found->second.lastFocused);
    // The caret and the text go with the question: the application answers
    // the batch in one turn, and an expansion reads them next anyway.
    std::vector<AtspiCall> calls{AtspiBus::statesCall(element->object())};
    const bool reading = read && element->readsText();
    if (reading) {
        auto more = element->textStateCalls();
        std::move(more.begin(), more.end(), std::back_inserter(calls));
    }
    const auto replies = m_bus->callAll(std::move(calls));
    const auto states = AtspiBus::statesFrom(replies[0]);
    if (!states || !states->contains(ATSPI_STATE_FOCUSED)) {
        return nullptr;
    }
    element->updateStates(*states);
    if (reading) {
        *read = element->textStateFrom(replies, 1);
    }
    found->second.lastFocused = element;
    return element;
}

std::shared_ptr<AtspiFocusedElement> AtspiFocusSearch::element(const AtspiRef& object)
{
    auto& application = m_applications[object.bus];
    if (!application.toolkit) {
        // One question per application: its toolkit's name.
        std::string name;
        if (auto value = m_bus->property(object.root(), "org.a11y.atspi.Application", "ToolkitName");
            value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING)) {
            name = g_variant_get_string(value.get(), nullptr);
        }
        application.toolkit = name;
    }
    std::shared_ptr<AtspiFocusedElement> made = AtspiFocusedElement::make(m_bus, object, *application.toolkit);
    application.lastFocused = made;
    return made;
}

std::shared_ptr<AtspiFocusedElement> AtspiFocusSearch::searchIn(const AtspiRef& application,
                                                                std::optional<TextState>* read)
{
    if (auto element = stillFocused(application.bus, read)) {
        return element;
    }
    // Only the active window can hold the focus: one request per window.
    const auto windows = m_bus->children(application);
    if (!windows) {
        // Gone, or not answering: looked up afresh next time.
        forget(application.bus);
        return nullptr;
    }
    for (const AtspiRef& window : *windows) {
        const auto states = m_bus->states(window);
        if (!states || !states->contains(ATSPI_STATE_ACTIVE)) {
            continue;
        }
        if (states->contains(ATSPI_STATE_FOCUSED)) {
            return element(window);
        }
        std::optional<AtspiRef> found;
        auto& known = m_applications[application.bus];
        if (!known.noCollection) {
            found = focusedByCollection(*m_bus, window, known.noCollection);
        }
        if (!found) {
            int budget = 400;
            found = focusedByWalk(*m_bus, window, budget);
        }
        if (found) {
            return element(*found);
        }
    }
    return nullptr;
}

std::vector<AtspiRef> AtspiFocusSearch::knownApplicationsOf(std::uint32_t process)
{
    std::vector<AtspiRef> found;
    for (const auto& [bus, application] : m_applications) {
        if (application.process == process) {
            found.push_back(AtspiRef{bus, {}}.root());
        }
    }
    return found;
}

std::shared_ptr<AtspiFocusedElement> AtspiFocusSearch::focused(std::uint32_t process, std::optional<TextState>* read)
{
    std::optional<std::vector<AtspiRef>> listed;
    if (process != 0) {
        // The application of that process as last seen on the bus; the
        // registry is asked again only when none is known.
        auto known = knownApplicationsOf(process);
        if (known.empty()) {
            listed = applications();
            if (!listed) {
                return nullptr;
            }
            for (const auto& application : *listed) {
                (void)processOf(application.bus);
            }
            known = knownApplicationsOf(process);
        }
        if (!known.empty()) {
            for (const auto& application : known) {
                if (isOwn(application)) {
                    continue;
                }
                if (auto found = searchIn(application, read)) {
                    return found;
                }
            }
            return nullptr;
        }
    }
    // No application of that process on the bus (a sandboxed one's process
    // is another there, or the window has no accessible application): the
    // active window of any application but ours.
    if (!listed) {
        listed = applications();
    }
    if (!listed) {
        return nullptr;
    }
    for (const auto& application : *listed) {
        if (isOwn(application)) {
            continue;
        }
        if (auto found = searchIn(application, read)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace typlark::platform::atspi
