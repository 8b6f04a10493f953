// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GLibHandles.h"

namespace typlark::platform::atspi {

// An accessible object: the bus name of its application and its path.
struct AtspiRef {
    std::string bus;
    std::string path;

    // The object that stands for the whole application.
    AtspiRef root() const { return {bus, "/org/a11y/atspi/accessible/root"}; }
    bool operator==(const AtspiRef&) const = default;
};

// States an accessible reports, as the bit set GetState answers.
class AtspiStates {
public:
    AtspiStates() = default;
    AtspiStates(std::uint32_t low, std::uint32_t high)
        : m_bits((std::uint64_t(high) << 32) | low)
    {
    }
    // `state`: an AtspiStateType.
    bool contains(int state) const { return state >= 0 && state < 64 && ((m_bits >> state) & 1u) != 0; }

private:
    std::uint64_t m_bits = 0;
};

// One method call of a batch (see AtspiBus::callAll).
struct AtspiCall {
    AtspiRef object;
    const char* interface;
    const char* method;
    // Floating; consumed.
    GVariant* arguments;
    const char* replyType;
};

// The accessibility bus as Typlark uses it: the few AT-SPI requests it makes,
// all built on one method call (a fake bus answers that one in tests).
//
// Requests go to each application over the bus, never over the private
// (peer-to-peer) connection libatspi asks every application it meets for:
// an ATK application (every GTK one) counts whoever asked it for that
// connection as its client, and while it has a client it reports each key
// typed in it to the bus and waits for the answer, which slows every key the
// user types there by about a millisecond for as long as we are running.
// Nor does it register for events, which has the same effect.
//
// Each request waits at most `callTimeoutMs`. Any thread; requests block.
class AtspiBus {
public:
    static constexpr int callTimeoutMs = 800;

    // Connects to the session's accessibility bus (its address from the
    // session bus); none when there is none.
    static std::shared_ptr<AtspiBus> connect(std::string& failure);

    virtual ~AtspiBus() = default;

    // The reply of a method call, of type `replyType`; none on an error or
    // no answer in time. `arguments` (floating) is consumed.
    virtual GVariantPtr call(const AtspiRef& object, const char* interface, const char* method, GVariant* arguments,
                             const char* replyType) const = 0;
    // Our own connection's unique name on the bus.
    virtual std::string uniqueName() const = 0;
    // Sends the calls together and waits for every reply (in the order of
    // the calls; none for an error): the application handles them one after
    // the other, in order, for one round trip instead of one each. Every
    // call is made, whatever the replies to those before it.
    virtual std::vector<GVariantPtr> callAll(std::vector<AtspiCall> calls) const;

    // A property's value (unboxed); none on an error.
    GVariantPtr property(const AtspiRef& object, const char* interface, const char* name) const;

    // Accessible: the children of an object, its states, its role (an
    // AtspiRole) and the interfaces it implements.
    std::optional<std::vector<AtspiRef>> children(const AtspiRef& object) const;
    std::optional<AtspiStates> states(const AtspiRef& object) const;
    // The same as one call of a batch, and what its reply says.
    static AtspiCall statesCall(const AtspiRef& object);
    static std::optional<AtspiStates> statesFrom(const GVariantPtr& reply);
    std::optional<int> role(const AtspiRef& object) const;
    std::vector<std::string> interfaces(const AtspiRef& object) const;
    // The process behind a bus name, from the bus itself (always answered),
    // as the bus sees it: in another process namespace than ours it is not
    // our kind of process id.
    std::optional<std::uint32_t> processOf(const std::string& bus) const;
    // The applications on the bus, from the registry.
    std::optional<std::vector<AtspiRef>> applications() const;

protected:
    AtspiBus() = default;
    AtspiBus(const AtspiBus&) = delete;
    AtspiBus& operator=(const AtspiBus&) = delete;
};

// Reads a list of object references (a(so)).
std::vector<AtspiRef> refsFrom(GVariant* list);

} // namespace typlark::platform::atspi
