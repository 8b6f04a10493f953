// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atspi/atspi.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/atspi/AtspiBus.h"

namespace typlark::platform::atspi::testing {

// An accessibility bus held in memory: a registry, applications with their
// processes as the bus reports them, and their accessible trees. It answers
// the requests the focus lookup makes and notes each one.
class FakeAtspiBus final : public AtspiBus {
public:
    // One accessible node; its children are paths on the same bus, each looked up in m_objects
    // under the pair (bus, path).
    struct Object {
        std::vector<std::string> children;
        // AT-SPI state numbers; GetState packs them into two 32-bit words, so only numbers 0 to 63
        // can be represented.
        std::set<int> states;
        int role = ATSPI_ROLE_FILLER;
        std::vector<std::string> interfaces;
        // A text field's text (UTF-8), caret and selection count, offsets
        // in code points (as GTK counts them); edits it refuses.
        std::string text;
        // Written by SetCaretOffset and read through the CaretOffset property; inserts and deletes
        // leave it where it was.
        int caret = 0;
        // So many deletes are refused first (as when the text changed
        // under the request).
        int refusedDeletes = 0;
        // Inserts of more bytes are refused (a field with a length limit).
        std::size_t insertLimit = std::string::npos;
        // So many edits (delete, insert, caret) are answered with nothing,
        // done or refused all the same: a busy application that answers
        // after the request timed out.
        int unansweredEdits = 0;
    };
    // One recorded request: only the method name is kept, not its arguments.
    struct Call {
        std::string bus;
        std::string path;
        std::string method;
    };

    // Our own connection's name and the process the bus reports for it.
    FakeAtspiBus(std::string ownName, std::uint32_t ownProcess)
        : m_ownName(std::move(ownName))
    {
        // Our own name gets a process so that lookups of it answer, but it is never put in
        // m_applications, so the registry never lists it.
        m_processes[m_ownName] = ownProcess;
    }

    // An application on the registry, its process and toolkit; with
    // Collection (GTK) or without (Qt).
    void addApplication(const std::string& bus, std::uint32_t process, const std::string& toolkit, bool collection)
    {
        std::lock_guard guard(m_lock);
        m_applications.push_back(bus);
        m_processes[bus] = process;
        m_toolkits[bus] = toolkit;
        if (collection) {
            m_collection.insert(bus);
        }
        // operator[] creates an empty root, so GetChildren on the root answers an empty list
        // instead of nullptr.
        m_objects[{bus, root}];
    }
    void removeApplication(const std::string& bus)
    {
        std::lock_guard guard(m_lock);
        std::erase(m_applications, bus);
        m_processes.erase(bus);
        // With its objects erased, later requests to this bus find nothing and return nullptr, as
        // for an application that left.
        std::erase_if(m_objects, [&](const auto& entry) { return entry.first.first == bus; });
    }
    // An object of `bus` at `path` under `parent` (a path of the same bus).
    void add(const std::string& bus, const std::string& parent, const std::string& path, Object object)
    {
        std::lock_guard guard(m_lock);
        // operator[] creates the parent if it was never added; adding the same path twice lists it
        // twice among the children and replaces the stored object.
        m_objects[{bus, parent}].children.push_back(path);
        m_objects[{bus, path}] = std::move(object);
    }
    Object object(const std::string& bus, const std::string& path) const
    {
        std::lock_guard guard(m_lock);
        // Returns a copy, so a test can inspect text and caret after edits; an unknown object
        // throws std::out_of_range.
        return m_objects.at({bus, path});
    }
    void setStates(const std::string& bus, const std::string& path, std::set<int> states)
    {
        std::lock_guard guard(m_lock);
        // Creates the object if it is missing, without linking it under any parent.
        m_objects[{bus, path}].states = std::move(states);
    }

    // The requests made to `bus` so far (the bus daemon's own are not
    // counted).
    std::vector<Call> callsTo(const std::string& bus) const
    {
        std::lock_guard guard(m_lock);
        std::vector<Call> found;
        for (const auto& call : m_calls) {
            if (call.bus == bus) {
                found.push_back(call);
            }
        }
        return found;
    }
    void clearCalls()
    {
        std::lock_guard guard(m_lock);
        m_calls.clear();
        m_roundTrips = 0;
    }
    // Times we waited on an application since the last clearCalls(): a
    // batch counts once.
    int roundTrips() const
    {
        std::lock_guard guard(m_lock);
        return m_roundTrips;
    }

    // A whole batch counts one round trip: m_inBatch stops call() from counting each request on
    // its own; the lock is released around the base callAll so that the call() requests it makes
    // can take m_lock themselves.
    std::vector<GVariantPtr> callAll(std::vector<AtspiCall> calls) const override
    {
        {
            std::lock_guard guard(m_lock);
            ++m_roundTrips;
            m_inBatch = true;
        }
        auto replies = AtspiBus::callAll(std::move(calls));
        std::lock_guard guard(m_lock);
        m_inBatch = false;
        return replies;
    }

    std::string uniqueName() const override { return m_ownName; }

    GVariantPtr call(const AtspiRef& object, const char* interface, const char* method, GVariant* arguments,
                     const char*) const override
    {
        std::lock_guard guard(m_lock);
        // Sinks a floating arguments variant, so GVariantPtr owns it and frees it when the method
        // returns.
        GVariantPtr args{arguments ? g_variant_ref_sink(arguments) : nullptr};
        const std::string name(method);
        // Bus daemon requests are answered from m_processes by the single name argument, as "(u)",
        // or nullptr for an unknown name; they return before being recorded.
        if (object.bus == "org.freedesktop.DBus") {
            const gchar* asked = nullptr;
            g_variant_get(args.get(), "(&s)", &asked);
            const auto process = m_processes.find(asked);
            return process == m_processes.end()
                ? nullptr
                : GVariantPtr{g_variant_ref_sink(g_variant_new("(u)", process->second))};
        }
        // Recorded before the object lookup, so requests to missing objects are still counted.
        m_calls.push_back({object.bus, object.path, name});
        if (!m_inBatch) {
            ++m_roundTrips;
        }
        // Any registry method answers the roots of all applications, in the order they were added.
        if (object.bus == "org.a11y.atspi.Registry") {
            std::vector<AtspiRef> roots;
            for (const auto& application : m_applications) {
                roots.push_back({application, root});
            }
            return refs(roots);
        }
        const auto found = m_objects.find({object.bus, object.path});
        if (found == m_objects.end()) {
            // An application that left, or an object that is gone.
            return nullptr;
        }
        Object& it = found->second;
        // Text methods are tried first; textCall returns nullptr for any other name, so dispatch
        // falls through to the methods below.
        if (auto reply = textCall(it, name, args.get())) {
            return reply;
        }
        if (name == "GetChildren") {
            std::vector<AtspiRef> children;
            for (const auto& path : it.children) {
                children.push_back({object.bus, path});
            }
            return refs(children);
        }
        if (name == "GetState") {
            // State n sets bit n % 32 of word n / 32: state 24 gives 0x01000000 in word 0, and
            // state 40 sets bit 8 of word 1.
            guint32 words[2] = {0, 0};
            for (const int state : it.states) {
                words[state / 32] |= 1u << (state % 32);
            }
            return GVariantPtr{g_variant_ref_sink(
                g_variant_new("(@au)", g_variant_new_fixed_array(G_VARIANT_TYPE_UINT32, words, 2, sizeof(guint32))))};
        }
        if (name == "GetRole") {
            return GVariantPtr{g_variant_ref_sink(g_variant_new("(u)", guint32(it.role)))};
        }
        if (name == "GetInterfaces") {
            GVariantBuilder builder;
            g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
            for (const auto& interfaceName : it.interfaces) {
                g_variant_builder_add(&builder, "s", interfaceName.c_str());
            }
            return GVariantPtr{g_variant_ref_sink(g_variant_new("(as)", &builder))};
        }
        // Applications added without Collection answer nothing; otherwise the match rule in the
        // arguments is ignored and the reply is the first focused descendant, or an empty list.
        if (name == "GetMatches") {
            if (!m_collection.contains(object.bus)) {
                return nullptr;
            }
            std::vector<AtspiRef> matches;
            if (const auto focused = focusedUnder(object.bus, object.path)) {
                matches.push_back({object.bus, *focused});
            }
            return refs(matches);
        }
        // The second argument names the property: CaretOffset answers the caret, and every other
        // property answers the application's toolkit string.
        if (name == "Get" && std::string(interface) == "org.freedesktop.DBus.Properties") {
            const gchar* asked = nullptr;
            g_variant_get_child(args.get(), 1, "&s", &asked);
            if (std::string(asked) == "CaretOffset") {
                return GVariantPtr{g_variant_ref_sink(g_variant_new("(v)", g_variant_new_int32(it.caret)))};
            }
            return GVariantPtr{
                g_variant_ref_sink(g_variant_new("(v)", g_variant_new_string(m_toolkits.at(object.bus).c_str())))};
        }
        return nullptr;
    }

    static constexpr const char* root = "/org/a11y/atspi/accessible/root";

private:
    static GVariantPtr refs(const std::vector<AtspiRef>& list)
    {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("a(so)"));
        for (const auto& ref : list) {
            g_variant_builder_add(&builder, "(so)", ref.bus.c_str(), ref.path.c_str());
        }
        return GVariantPtr{g_variant_ref_sink(g_variant_new("(a(so))", &builder))};
    }
    static GVariantPtr answer(bool done) { return GVariantPtr{g_variant_ref_sink(g_variant_new("(b)", done))}; }
    // Byte position of code point `offset` (-1 or past the end: the end).
    static std::size_t byteAt(const std::string& text, int offset)
    {
        const auto length = g_utf8_strlen(text.c_str(), -1);
        if (offset < 0 || offset > length) {
            offset = static_cast<int>(length);
        }
        return static_cast<std::size_t>(g_utf8_offset_to_pointer(text.c_str(), offset) - text.c_str());
    }
    // The reply is computed, and any edit applied, before the unanswered check, so an unanswered
    // edit still changes text or caret; only its reply is dropped.
    static GVariantPtr textCall(Object& it, const std::string& name, GVariant* args)
    {
        auto reply = textReply(it, name, args);
        const bool edit = name == "DeleteText" || name == "InsertText" || name == "SetCaretOffset";
        if (edit && it.unansweredEdits > 0) {
            --it.unansweredEdits;
            return nullptr;
        }
        return reply;
    }
    static GVariantPtr textReply(Object& it, const std::string& name, GVariant* args)
    {
        // Offsets are in code points and -1 means the end: text "abc" with (1, -1) answers "bc".
        if (name == "GetText") {
            gint32 from = 0;
            gint32 to = 0;
            g_variant_get(args, "(ii)", &from, &to);
            const auto a = byteAt(it.text, from);
            const auto b = byteAt(it.text, to);
            return GVariantPtr{g_variant_ref_sink(g_variant_new("(s)", it.text.substr(a, b - a).c_str()))};
        }
        if (name == "GetNSelections") {
            return GVariantPtr{g_variant_ref_sink(g_variant_new("(i)", 0))};
        }
        if (name == "SetCaretOffset") {
            // The caret is stored as given, with no clamping to the text length.
            g_variant_get(args, "(i)", &it.caret);
            return answer(true);
        }
        if (name == "DeleteText") {
            gint32 from = 0;
            gint32 to = 0;
            g_variant_get(args, "(ii)", &from, &to);
            // The arguments are read first; each refused delete uses up one count and leaves the
            // text as it was.
            if (it.refusedDeletes > 0) {
                --it.refusedDeletes;
                return answer(false);
            }
            const auto a = byteAt(it.text, from);
            it.text.erase(a, byteAt(it.text, to) - a);
            return answer(true);
        }
        if (name == "InsertText") {
            gint32 at = 0;
            const gchar* what = nullptr;
            gint32 bytes = 0;
            g_variant_get(args, "(i&si)", &at, &what, &bytes);
            // Compares the byte count the caller sends against the limit; the inserted string is
            // taken as exactly that many bytes of the argument.
            if (static_cast<std::size_t>(bytes) > it.insertLimit) {
                return answer(false);
            }
            // The position is in code points through byteAt, so -1 or a position past the end
            // appends.
            it.text.insert(byteAt(it.text, at), std::string(what, static_cast<std::size_t>(bytes)));
            return answer(true);
        }
        return nullptr;
    }
    // A depth-first search in insertion order that checks each child before that child's
    // descendants, never the starting object itself; it takes no lock because call() already holds
    // m_lock.
    std::optional<std::string> focusedUnder(const std::string& bus, const std::string& path) const
    {
        const auto found = m_objects.find({bus, path});
        if (found == m_objects.end()) {
            return std::nullopt;
        }
        for (const auto& child : found->second.children) {
            if (m_objects.at({bus, child}).states.contains(ATSPI_STATE_FOCUSED)) {
                return child;
            }
            if (auto deeper = focusedUnder(bus, child)) {
                return deeper;
            }
        }
        return std::nullopt;
    }

    std::string m_ownName;
    // Mutable so that const methods, including the const call() override, can lock it.
    mutable std::mutex m_lock;
    std::vector<std::string> m_applications;
    // Keyed by bus name; it also holds our own name.
    std::map<std::string, std::uint32_t> m_processes;
    std::map<std::string, std::string> m_toolkits;
    // The buses added with Collection; only these answer GetMatches.
    std::set<std::string> m_collection;
    // Edits change it through the const call().
    mutable std::map<std::pair<std::string, std::string>, Object> m_objects;
    mutable std::vector<Call> m_calls;
    // Counts single calls plus one per batch; reset by clearCalls().
    mutable int m_roundTrips = 0;
    // Set only while a callAll batch is running, so call() does not count each of its requests.
    mutable bool m_inBatch = false;
};

} // namespace typlark::platform::atspi::testing
