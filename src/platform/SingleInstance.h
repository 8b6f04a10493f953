// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace typlark::platform {

// One running copy per session: the running copy owns a well-known name
// (its application id) and answers open requests forwarded by a later copy.
class SingleInstance {
public:
    // What a second copy hands to the running one.
    struct Forward {
        std::optional<std::string> request; // TYPLARK_OPEN when not empty
        std::vector<std::string> links; // typlark:// arguments
    };

    // What the running copy does with forwarded requests; each runs on the
    // GUI thread after the call that brought it has been answered.
    struct Handlers {
        std::function<void(const std::string& request)> open;
        std::function<void(const std::string& link)> openLink;
        std::function<void()> reopen;
        std::function<void()> activate;
    };

    virtual ~SingleInstance() = default;

    // The first of the given names owned by another process: the running
    // copy's id.
    virtual std::optional<std::string> findRunningCopy(const std::vector<std::string>& ids) const = 0;
    // Hands the request and links to the copy owning `service`, then brings
    // it forward (with nothing to hand over, the copy is opened again: its
    // editor comes forward). False when the copy did not answer.
    virtual bool forward(const std::string& service, const Forward& forward) const = 0;
    // Claims the name and answers forwarded requests through the handlers.
    // False when another process holds the name or there is no bus.
    virtual bool listen(const std::string& name, Handlers handlers) = 0;
};

// Over the D-Bus session bus.
std::unique_ptr<SingleInstance> makeSessionBusSingleInstance();

} // namespace typlark::platform
