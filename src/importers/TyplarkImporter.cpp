// SPDX-License-Identifier: GPL-3.0-or-later
#include "TyplarkImporter.h"

#include <unordered_set>

#include <nlohmann/json.hpp>

#include "InputFile.h"
#include "core/Schema.h"

namespace typlark::importers {

namespace {

// The parsed document when it is shaped like ours; null otherwise.
nlohmann::json parseDocument(std::string_view text)
{
    // The nesting check runs before the parser sees the text; any problem it reports makes the
    // text unrecognised.
    if (!input::jsonNestingProblem(text).empty()) {
        return nullptr;
    }
    // Parsing with exceptions off returns a discarded value for malformed text instead of
    // throwing. Only the shape is checked: an object with a "schemaVersion" key of any type and an
    // array at payload.groups, whose entries are not inspected here.
    auto value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded() || !value.is_object() || !value.contains("schemaVersion")) {
        return nullptr;
    }
    const auto payload = value.find("payload");
    if (payload == value.end() || !payload->is_object()) {
        return nullptr;
    }
    const auto groups = payload->find("groups");
    if (groups == payload->end() || !groups->is_array()) {
        return nullptr;
    }
    return value;
}

// A plan never holds one id twice: a repeat gets a fresh one.
core::Uuid unique(const core::Uuid& id, std::unordered_set<core::Uuid>& seen)
{
    // The first holder of an id keeps it, and each repeat draws random ids until one is unused.
    // One set serves both groups and snippets, so a snippet cannot reuse a group's id either.
    core::Uuid chosen = id;
    while (!seen.insert(chosen).second) {
        chosen = core::Uuid::random();
    }
    return chosen;
}

} // namespace

bool TyplarkImporter::recognises(std::string_view text)
{
    return !parseDocument(text).is_null();
}

bool TyplarkImporter::canImport(const std::filesystem::path& url) const
{
    // A folder named *.json is rejected before any read. Recognising a file means reading and
    // parsing it in full.
    if (input::extensionOf(url) != "json" || input::isFolder(url)) {
        return false;
    }
    auto data = input::readFile(url);
    return data && recognises(*data);
}

PlanResult TyplarkImporter::plan(const std::filesystem::path& url) const
{
    const std::string fileName = input::nameOf(url);
    auto data = input::readFile(url);
    if (!data) {
        return data.error();
    }
    return planFromText(*data, fileName);
}

PlanResult TyplarkImporter::planFromText(std::string_view text, const std::string& fileName)
{
    // Checked here too because planFromText can be called directly; unlike parseDocument, it
    // reports the problem as unreadable.
    if (auto problem = input::jsonNestingProblem(text); !problem.empty()) {
        return ImportError::unreadable(fileName, problem);
    }
    nlohmann::json document = parseDocument(text);
    if (document.is_null()) {
        return ImportError::notThisFormat(fileName);
    }
    // A newer schema is refused before any group is decoded; an older one is migrated group by
    // group.
    const std::int64_t version = core::Schema::versionOf(document);
    if (version > core::Schema::current) {
        return ImportError::newer(
            fileName, core::StoreError::newerThanThisApp(fileName, version, core::Schema::current).message());
    }

    ImportPlan plan;
    plan.format = std::string(name);
    plan.source = fileName;
    plan.keepsOwnRules = true;
    std::unordered_set<core::Uuid> seen;
    const auto& groups = document["payload"]["groups"];
    for (std::size_t i = 0; i < groups.size(); ++i) {
        // Each group goes through the same migration steps as a group file
        // of that version would.
        nlohmann::json envelope = nlohmann::json::object();
        // Wraps one group as a group file of the document's version, so the group-file migration
        // steps apply to it.
        envelope["payload"] = groups[i];
        envelope["schemaVersion"] = version;
        if (version < core::Schema::current) {
            envelope = core::Schema::migrate(std::move(envelope), version, core::Schema::FileKind::group);
        }
        auto group = core::SnippetGroup::fromJson(envelope["payload"]);
        if (!group) {
            // The first group that fails to decode ends the whole import. Its error path is built
            // from the inside out: the index, then "groups", then "payload".
            return ImportError::unreadable(fileName,
                                           group.error().atIndex(i).inKey("groups").inKey("payload").message());
        }
        core::SnippetGroup decoded = std::move(group).value();
        decoded.id = unique(decoded.id, seen);
        for (auto& snippet : decoded.snippets) {
            snippet.id = unique(snippet.id, seen);
        }
        plan.groups.push_back(std::move(decoded));
    }
    // Groups without snippets do not count, so a document with only empty groups is reported as
    // empty.
    if (plan.snippetCount() == 0) {
        return ImportError::empty(fileName);
    }
    return plan;
}

} // namespace typlark::importers
