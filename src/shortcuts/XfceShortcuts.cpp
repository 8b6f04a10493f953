// SPDX-License-Identifier: GPL-3.0-or-later
#include <memory>
#include <optional>
#include <string>

#include "Accelerators.h"
#include "DesktopShortcuts.h"
#include "PreferenceKeys.h"
#include "XmlLibrary.h"

namespace typlark::shortcuts::desktop {

namespace {

// Lets unique_ptr free a parsed document through the loaded library's freeDoc. It is only used
// after get() has returned a library.
struct DocDeleter {
    void operator()(xmlDoc* doc) const { XmlLibrary::get()->freeDoc(doc); }
};

// Copies the attribute's text into a std::string, then frees the library-allocated buffer with the
// library's own deallocator. The result is none when the attribute is absent.
std::optional<std::string> attribute(const XmlLibrary& lib, xmlNode* node, const char* name)
{
    xmlChar* raw = lib.getProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!raw)
        return std::nullopt;
    std::string out(reinterpret_cast<const char*>(raw));
    (*lib.freeMemory)(raw);
    return out;
}

// Returns the first child element named "property" whose name attribute equals name. A missing
// attribute is an empty optional, which never compares equal; a null parent or no match gives
// null.
xmlNode* property(const XmlLibrary& lib, xmlNode* parent, std::string_view name)
{
    for (xmlNode* child = parent ? parent->children : nullptr; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE && lib.stringCompare(child->name, BAD_CAST "property") == 0
            && attribute(lib, child, "name") == std::string(name))
            return child;
    }
    return nullptr;
}

// The bindings of one section ("commands" or "xfwm4"): the custom set when
// it is in force, else the defaults.
void appendSection(const XmlLibrary& lib, xmlNode* section, bool actions, std::vector<ShortcutClaim>& out)
{
    if (!section)
        return;
    // The "custom" set is in force unless its "override" entry has the value "false". In that
    // case, or when there is no custom set, the "default" set is read.
    xmlNode* chosen = property(lib, section, "custom");
    if (chosen) {
        const auto override = property(lib, chosen, "override");
        if (override && attribute(lib, override, "value") == std::string("false"))
            chosen = nullptr;
    }
    if (!chosen)
        chosen = property(lib, section, "default");
    for (xmlNode* child = chosen ? chosen->children : nullptr; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE || lib.stringCompare(child->name, BAD_CAST "property") != 0)
            continue;
        const auto name = attribute(lib, child, "name");
        const auto value = attribute(lib, child, "value");
        // "override" is a flag of the set, not a binding, so it is skipped along with entries that
        // lack a name or a value.
        if (!name || !value || *name == "override")
            continue;
        const auto combo = accelerators::fromGtkAccelerator(*name);
        // Entries whose name does not parse as an accelerator, or that use no modifier, are left
        // out.
        if (!combo || !combo->hasModifier())
            continue;
        std::string label = *value;
        // In the window-manager section the value is an action name. A trailing "_key" is dropped
        // before it is made readable, so "close_window_key" becomes "close_window"; command values
        // stay as written.
        if (actions) {
            if (label.ends_with("_key"))
                label.resize(label.size() - 4);
            label = preferences::readable(label);
        }
        out.push_back(
            {*combo, "Xfce", std::string("xfce4-keyboard-settings"), label, ShortcutClaim::Source::system, true});
    }
}

} // namespace

std::vector<ShortcutClaim> xfceClaims(std::string_view xml)
{
    std::vector<ShortcutClaim> out;
    // Empty input gives no claims, and so does input too long for the int length the library
    // takes.
    if (xml.empty() || xml.size() > INT32_MAX)
        return out;
    // Without the library the file cannot be read: no claims from it.
    const XmlLibrary* lib = XmlLibrary::get();
    if (!lib)
        return out;
    std::unique_ptr<xmlDoc, DocDeleter> doc(lib->readMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                                                            XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc)
        return out;
    xmlNode* channel = lib->docGetRootElement(doc.get());
    // Only a document whose root element is "channel" is read.
    if (!channel || lib->stringCompare(channel->name, BAD_CAST "channel") != 0)
        return out;
    // Commands come first, then window-manager actions; only the second call sets actions to true.
    appendSection(*lib, property(*lib, channel, "commands"), false, out);
    appendSection(*lib, property(*lib, channel, "xfwm4"), true, out);
    return out;
}

} // namespace typlark::shortcuts::desktop
