// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AtspiBus.h"
#include "platform/FocusedElement.h"

namespace typlark::platform::atspi {

class AtspiFocusedElement;

// Finds the element with keyboard focus, asking as few questions as it can:
// an expansion waits for every one, and the application being asked is the
// one the user is typing in.
//
// What does not change is kept: the process behind each application's bus
// name, each application's toolkit, and per application the element that
// last had focus with its role and interfaces. A field that still has the
// focus is then one question (its states); otherwise the application's
// active window is searched, and where the process is not known on the bus
// (a sandboxed application has another process id there) every
// application's.
//
// Our own application is never asked: the thread that would answer is the
// one waiting. It is recognised by our own connection's unique name, whose
// process the bus reports as it sees it, which is right where ours is in
// another process namespace (`getpid()` is not then).
//
// Not thread-safe: used on the AT-SPI thread only.
class AtspiFocusSearch {
public:
    // `ownProcess`: our process id where the bus cannot tell us ours.
    AtspiFocusSearch(std::shared_ptr<const AtspiBus> bus, std::uint32_t ownProcess);
    ~AtspiFocusSearch();
    AtspiFocusSearch(const AtspiFocusSearch&) = delete;
    AtspiFocusSearch& operator=(const AtspiFocusSearch&) = delete;

    // The focused element in the application with process `process` (as X
    // knows it; 0: unknown), or in any application's active window when no
    // application has that process on the bus. None when nothing
    // accessible has focus.
    // With `read`, a field that still has the focus has its caret and text
    // read with the question whether it has (one round trip for both), into
    // `read`.
    std::shared_ptr<AtspiFocusedElement> focused(std::uint32_t process, std::optional<TextState>* read = nullptr);

private:
    struct Application;

    // The applications on the bus with their processes; none when the
    // registry did not answer.
    std::optional<std::vector<AtspiRef>> applications();
    // Those whose process is known to be `process`.
    std::vector<AtspiRef> knownApplicationsOf(std::uint32_t process);
    bool isOwn(const AtspiRef& application);
    std::optional<std::uint32_t> processOf(const std::string& bus);
    // Where the process of our own connection is unknown: ours.
    std::uint32_t ownProcess();
    // The field that had focus in `application` last time, if it still has.
    std::shared_ptr<AtspiFocusedElement> stillFocused(const std::string& application, std::optional<TextState>* read);
    std::shared_ptr<AtspiFocusedElement> searchIn(const AtspiRef& application, std::optional<TextState>* read);
    std::shared_ptr<AtspiFocusedElement> element(const AtspiRef& object);
    void forget(const std::string& application);

    std::shared_ptr<const AtspiBus> m_bus;
    std::uint32_t m_ownProcessFallback;
    std::optional<std::uint32_t> m_ownProcess;
    // By bus name.
    std::map<std::string, Application> m_applications;
};

} // namespace typlark::platform::atspi
