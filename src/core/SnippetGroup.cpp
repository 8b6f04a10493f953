// SPDX-License-Identifier: GPL-3.0-or-later
#include "SnippetGroup.h"

#include "JSONRead.h"

namespace typlark::core {

namespace {

// Built from SnippetGroup::knownKeys on the first call only; each snippet's own keys are checked
// against Snippet's set instead.
const std::set<std::string_view>& knownGroupKeySet()
{
    static const std::set<std::string_view> keys(SnippetGroup::knownKeys.begin(), SnippetGroup::knownKeys.end());
    return keys;
}

} // namespace

// Unlike Snippet::toJson, every setting is written even at its default; only terminators, readOnly
// and packID are left out when unset or false, and snippets is an array even when empty.
nlohmann::json SnippetGroup::toJson() const
{
    nlohmann::json out = nlohmann::json::object();
    out["id"] = id.toString();
    out["name"] = name;
    out["prefix"] = prefix;
    out["prefixMode"] = toRaw(prefixMode);
    if (terminators) {
        out["terminators"] = terminators->toJson();
    }
    out["order"] = order;
    out["timing"] = toRaw(timing);
    out["caseMode"] = toRaw(caseMode);
    out["plainTextOnly"] = plainTextOnly;
    out["excludedApps"] = excludedApps;
    out["createdAt"] = iso8601(createdAt);
    out["modifiedAt"] = iso8601(modifiedAt);
    nlohmann::json list = nlohmann::json::array();
    for (const auto& snippet : snippets) {
        list.push_back(snippet.toJson());
    }
    out["snippets"] = std::move(list);
    if (readOnly) {
        out["readOnly"] = true;
    }
    if (packID) {
        out["packID"] = *packID;
    }
    encodeUnknownFields(out, extra);
    return out;
}

Result<SnippetGroup, DecodeError> SnippetGroup::fromJson(const nlohmann::json& value)
{
    // The date is read once here and passed down, so the group and every snippet missing createdAt
    // get the same value.
    return fromJson(value, currentDate());
}

Result<SnippetGroup, DecodeError> SnippetGroup::fromJson(const nlohmann::json& value, Date now)
{
    using namespace jsonread;
    return decoding<SnippetGroup>([&] {
        const Json& obj = object(value);
        SnippetGroup g;
        g.id = required(obj, "id", uuid);
        g.name = optional(obj, "name", jsonread::string).value_or("Untitled");
        g.prefix = optional(obj, "prefix", jsonread::string).value_or("");
        // Files from before prefix modes: a group with its own prefix used it.
        g.prefixMode = optional(obj, "prefixMode", enumeration<PrefixMode>)
                           .value_or(g.prefix.empty() ? PrefixMode::global : PrefixMode::custom);
        g.terminators = optional(obj, "terminators", record<Terminators>);
        g.order = optional(obj, "order", integer).value_or(0);
        // These fallbacks match the member defaults in SnippetGroup, so an absent key reads as a
        // default group would hold it: delimiter timing, ignored case, plain text only.
        g.timing = optional(obj, "timing", enumeration<ExpansionTiming>).value_or(ExpansionTiming::delimiter);
        g.caseMode = optional(obj, "caseMode", enumeration<CaseMode>).value_or(CaseMode::ignore);
        g.plainTextOnly = optional(obj, "plainTextOnly", boolean).value_or(true);
        g.excludedApps = optional(obj, "excludedApps", strings).value_or(std::vector<std::string>{});
        g.createdAt = optional(obj, "createdAt", date).value_or(now);
        g.modifiedAt = optional(obj, "modifiedAt", date).value_or(g.createdAt);
        // Captures `now` by value for each snippet's own fallback; a snippet that fails to decode
        // passes its error to fail(), so one bad snippet fails the whole group.
        const auto readSnippet = [now](const Json& item) {
            auto snippet = Snippet::fromJson(item, now);
            if (!snippet) {
                fail(snippet.error());
            }
            return std::move(snippet).value();
        };
        g.snippets = optional(obj, "snippets", [&](const Json& list) {
                         return array(list, readSnippet);
                     }).value_or(std::vector<Snippet>{});
        g.readOnly = optional(obj, "readOnly", boolean).value_or(false);
        g.packID = optional(obj, "packID", jsonread::string);
        // Keys outside SnippetGroup::knownKeys are kept for toJson to write back.
        g.extra = unknownFields(obj, knownGroupKeySet());
        return g;
    });
}

SnippetGroup SnippetGroup::withoutSnippets() const
{
    // Copies every member except snippets one by one; a member added to SnippetGroup must be added
    // here as well, or the result loses it.
    SnippetGroup out;
    out.id = id;
    out.name = name;
    out.prefix = prefix;
    out.prefixMode = prefixMode;
    out.terminators = terminators;
    out.order = order;
    out.timing = timing;
    out.caseMode = caseMode;
    out.plainTextOnly = plainTextOnly;
    out.excludedApps = excludedApps;
    out.createdAt = createdAt;
    out.modifiedAt = modifiedAt;
    out.readOnly = readOnly;
    out.packID = packID;
    out.extra = extra;
    return out;
}

} // namespace typlark::core
