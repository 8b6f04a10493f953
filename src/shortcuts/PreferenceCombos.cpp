// SPDX-License-Identifier: GPL-3.0-or-later
#include "PreferenceCombos.h"

#include <plist/plist.h>

#include <cctype>
#include <charconv>
#include <cstdlib>

#include "PlistDepth.h"
#include "core/JSONDepth.h"

namespace typlark::shortcuts::preferences {

// Frees a whole parsed tree through its root.
void PlistDeleter::operator()(void* node) const
{
    plist_free(static_cast<plist_t>(node));
}

namespace {

// Deleter for the buffers that plist getters and iterators return; they are released with
// std::free.
struct Freed {
    void operator()(void* p) const { std::free(p); }
};

// The text is copied into the result before `owned` frees the buffer on return. A string node with
// no buffer gives "".
std::optional<std::string> stringValue(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return std::nullopt;
    char* raw = nullptr;
    plist_get_string_val(node, &raw);
    std::unique_ptr<char, Freed> owned(raw);
    return std::string(raw ? raw : "");
}

// Strict decimal parsing: an optional leading '+' is allowed, but no spaces and no '-'. All of the
// text must be consumed. For example, "+42" gives 42, while "42x", "" and "4294967296" (out of
// range) give none.
std::optional<std::uint32_t> decimal(std::string_view text)
{
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Both dictionary kinds read the same way: by member name to a number.
template <typename Get> std::optional<KeyCombo> comboWith(Get&& get)
{
    // The carbon pair wins only when both members are numbers. With only carbonKeyCode present,
    // the lookup falls through to keyCode.
    if (const auto key = get("carbonKeyCode")) {
        if (const auto bits = get("carbonModifiers"))
            return KeyCombo(*key, *bits);
    }
    const auto key = get("keyCode");
    if (!key)
        return std::nullopt;
    if (const auto flags = get("modifierFlags"))
        return KeyCombo::fromFlags(*key, *flags);
    const auto mods = get("modifiers");
    if (!mods)
        return std::nullopt;
    // A modifiers value above 0xFFFF is read as flags. For example, 0x100000 goes through
    // fromFlags, while 256 is used directly as stored bits.
    if (*mods > 0xFFFF)
        return KeyCombo::fromFlags(*key, *mods);
    return KeyCombo(*key, *mods);
}

// The depth is checked before parsing. Parsing runs without exceptions, so invalid text comes back
// as a discarded value and gives none.
std::optional<nlohmann::json> parseJson(std::string_view text)
{
    if (!core::jsonDepthWithin(text, maxDepth))
        return std::nullopt;
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

// Only a string member counts, and it is reworded through readable; for example, "hotkeyOpen"
// gives "Open".
std::optional<std::string> jsonLabel(const nlohmann::json& object, std::string_view member)
{
    const auto it = object.find(member);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return readable(it->get<std::string>());
}

} // namespace

// The length must fit the 32-bit size that plist_from_memory takes, and the depth is checked
// first. If parsing fails, root stays null and a null PlistPtr is returned.
PlistPtr parsePlist(std::string_view bytes)
{
    if (bytes.empty() || bytes.size() > UINT32_MAX || !plistDepthWithin(bytes, maxDepth))
        return nullptr;
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
    return PlistPtr(root);
}

// Trace of "hotkeyShowMainWindow": stripping "hotkey" leaves "ShowMainWindow". A space goes before
// each capital that follows a non-capital, giving "Show Main Window". Everything is then
// lower-cased and the first letter capitalised: "Show main window". Prefixes are stripped in list
// order, at most once each, so "GlobalShortcut_hotkeyOpen" loses both.
std::string readable(std::string_view key)
{
    std::string_view text = key;
    for (std::string_view prefix : {recorderKeyPrefix, std::string_view("hotkey"), std::string_view("Hotkey"),
                                    std::string_view("shortcut"), std::string_view("Shortcut")}) {
        if (text.starts_with(prefix))
            text.remove_prefix(prefix.size());
    }
    std::string spaced;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (i > 0 && std::isupper(c) && !spaced.empty() && !std::isupper(static_cast<unsigned char>(spaced.back())))
            spaced += ' ';
        spaced += char(c);
    }
    for (char& c : spaced) {
        if (c == '_' || c == '.')
            c = ' ';
    }
    const auto first = spaced.find_first_not_of(" \t");
    // Nothing but blanks remained after stripping, as with "hotkey" alone, so the original key is
    // returned unchanged.
    if (first == std::string::npos)
        return std::string(key);
    const auto last = spaced.find_last_not_of(" \t");
    std::string out = spaced.substr(first, last - first + 1);
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    out[0] = char(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

// Unsigned values are truncated to their low 32 bits. A real must lie in [0, 2^32) and is
// truncated toward zero. A boolean gives 0 or 1, and a string is parsed strictly by decimal.
std::optional<std::uint32_t> number(plist_t node)
{
    if (!node)
        return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_UINT: {
        std::uint64_t v = 0;
        plist_get_uint_val(node, &v);
        return static_cast<std::uint32_t>(v);
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return v >= 0 && v < 4294967296.0 ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(v)) : std::nullopt;
    }
    case PLIST_BOOLEAN: {
        std::uint8_t v = 0;
        plist_get_bool_val(node, &v);
        return v ? 1u : 0u;
    }
    case PLIST_STRING:
        // Dereferencing is sound here because this case is reached only for string nodes.
        return decimal(*stringValue(node));
    default:
        return std::nullopt;
    }
}

// Integers are converted modulo 2^32, so -1 becomes 4294967295. Other kinds follow the same rules
// as the plist overload.
std::optional<std::uint32_t> number(const nlohmann::json* value)
{
    if (!value)
        return std::nullopt;
    if (value->is_number_unsigned())
        return static_cast<std::uint32_t>(value->get<std::uint64_t>());
    if (value->is_number_integer())
        return static_cast<std::uint32_t>(value->get<std::int64_t>());
    if (value->is_number_float()) {
        const double v = value->get<double>();
        return v >= 0 && v < 4294967296.0 ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(v)) : std::nullopt;
    }
    if (value->is_boolean())
        return value->get<bool>() ? 1u : 0u;
    if (value->is_string())
        return decimal(value->get_ref<const std::string&>());
    return std::nullopt;
}

std::optional<KeyCombo> combo(plist_t dictionary)
{
    if (!dictionary || plist_get_node_type(dictionary) != PLIST_DICT)
        return std::nullopt;
    // Each member name is looked up in the dictionary, and its value goes through number.
    return comboWith([&](const char* name) { return number(plist_dict_get_item(dictionary, name)); });
}

std::optional<KeyCombo> combo(const nlohmann::json& object)
{
    if (!object.is_object())
        return std::nullopt;
    return comboWith([&](const char* name) -> std::optional<std::uint32_t> {
        const auto it = object.find(name);
        return it == object.end() ? std::nullopt : number(&*it);
    });
}

// Depth-first search. A dictionary that is itself a combination is returned alone, without a
// label, and its members are not searched.
std::vector<Found> combos(plist_t value, std::string_view key, int depth)
{
    std::vector<Found> out;
    if (!value || depth > maxDepth)
        return out;
    switch (plist_get_node_type(value)) {
    case PLIST_DICT: {
        if (const auto found = combo(value))
            return {{*found, std::nullopt}};
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(value, &it);
        // The iterator is freed once the loop ends; each key returned by the iterator is freed
        // after its member is searched.
        std::unique_ptr<void, Freed> iterator(it);
        while (true) {
            char* rawKey = nullptr;
            plist_t member = nullptr;
            plist_dict_next_item(value, it, &rawKey, &member);
            std::unique_ptr<char, Freed> memberKey(rawKey);
            // A null member means the iteration has finished.
            if (!member)
                break;
            auto inner = combos(member, rawKey ? rawKey : "", depth + 1);
            out.insert(out.end(), inner.begin(), inner.end());
        }
        return out;
    }
    case PLIST_ARRAY: {
        const auto n = plist_array_get_size(value);
        for (std::uint32_t i = 0; i < n; ++i) {
            auto inner = combos(plist_array_get_item(value, i), key, depth + 1);
            out.insert(out.end(), inner.begin(), inner.end());
        }
        return out;
    }
    case PLIST_STRING: {
        const auto text = *stringValue(value);
        // Only strings that mention a key code are tried as JSON; any other string is skipped.
        if (text.find("carbonKeyCode") == std::string::npos && text.find("keyCode") == std::string::npos)
            return out;
        if (const auto parsed = parseJson(text))
            return jsonCombos(*parsed, depth + 1);
        return out;
    }
    // Data of at least maxDataBytes is skipped. Smaller data is tried first as a nested property
    // list, then as JSON, one level deeper.
    case PLIST_DATA: {
        char* raw = nullptr;
        std::uint64_t length = 0;
        plist_get_data_val(value, &raw, &length);
        std::unique_ptr<char, Freed> owned(raw);
        if (!raw || length >= maxDataBytes)
            return out;
        const std::string_view bytes(raw, length);
        if (const auto nested = parsePlist(bytes))
            return combos(nested.get(), key, depth + 1);
        if (const auto parsed = parseJson(bytes))
            return jsonCombos(*parsed, depth + 1);
        return out;
    }
    default:
        return out;
    }
}

// An object that holds a combination is labelled with its actionKey, or with its name if it has no
// actionKey. Otherwise, combinations found in its members that lack a label take this object's
// actionKey. Arrays are flattened in order.
std::vector<Found> jsonCombos(const nlohmann::json& value, int depth)
{
    std::vector<Found> out;
    if (depth > maxDepth)
        return out;
    if (value.is_object()) {
        if (const auto found = combo(value)) {
            std::optional<std::string> label = jsonLabel(value, "actionKey");
            if (!label && value.contains("name"))
                label = jsonLabel(value, "name");
            return {{*found, label}};
        }
        const auto action = jsonLabel(value, "actionKey");
        for (const auto& [name, member] : value.items()) {
            for (auto found : jsonCombos(member, depth + 1)) {
                if (!found.label)
                    found.label = action;
                out.push_back(std::move(found));
            }
        }
        return out;
    }
    if (value.is_array()) {
        for (const auto& element : value) {
            auto inner = jsonCombos(element, depth + 1);
            out.insert(out.end(), inner.begin(), inner.end());
        }
    }
    return out;
}

} // namespace typlark::shortcuts::preferences
