// SPDX-License-Identifier: GPL-3.0-or-later
#include "SampleLibrary.h"

#include <chrono>

#include "Sha256.h"
#include "Uuid.h"

namespace typlark::core {

namespace {

Date daysBefore(Date now, int days)
{
    // A day is taken as exactly 86,400 seconds, computed in long long. Example: days = 3 moves now
    // back by 259,200 seconds.
    return now - std::chrono::seconds(86'400LL * days);
}

Snippet sample(Date now, const char* abbreviation, const char* label, std::string content,
               std::vector<std::string> tags, int created, int modified)
{
    Snippet s;
    s.id = Uuid::random();
    s.label = label;
    s.abbreviation = abbreviation;
    s.content = std::move(content);
    // The rare part is only touched when there are tags to store.
    if (!tags.empty()) {
        s.rare().tags = std::move(tags);
    }
    // Every call passes created >= modified, so modifiedAt never falls before createdAt. Example:
    // "meet" was created 30 days ago and modified 3 days ago.
    s.createdAt = daysBefore(now, created);
    s.modifiedAt = daysBefore(now, modified);
    return s;
}

SnippetGroup sampleGroup(Date now, std::int64_t order, const char* name, int created, CaseMode caseMode,
                         std::vector<Snippet> snippets)
{
    SnippetGroup g;
    g.id = Uuid::random();
    g.name = name;
    // All sample groups share an empty prefix, the global prefix mode, delimiter timing and plain
    // text. Only the name, order, case mode and snippets differ.
    g.prefix = "";
    g.prefixMode = PrefixMode::global;
    g.order = order;
    g.timing = ExpansionTiming::delimiter;
    g.caseMode = caseMode;
    g.plainTextOnly = true;
    g.createdAt = daysBefore(now, created);
    g.modifiedAt = g.createdAt;
    g.snippets = std::move(snippets);
    return g;
}

FormField field(const char* name, FormField::Kind kind, const char* defaultValue, std::vector<std::string> choices,
                const char* hint)
{
    FormField f;
    f.name = name;
    f.kind = kind;
    f.defaultValue = defaultValue;
    f.choices = std::move(choices);
    f.dateFormat = "";
    f.on = true;
    f.hint = hint;
    return f;
}

// Joins abbreviation, label and content with the 0x1F separator. This keeps "a"+"bc" apart from
// "ab"+"c" as long as no field holds that byte. The key is what isUntouchedStarter compares
// exactly.
std::string key(const Snippet& s)
{
    return s.abbreviation + '\x1F' + s.label + '\x1F' + s.content;
}

} // namespace

std::string SampleLibrary::firstName() const
{
    // Leading spaces are skipped, and an empty or all-space name is returned unchanged. Example: "
    // Ada Lovelace" gives "Ada", and a single word gives that word.
    std::size_t i = 0;
    while (i < ownerName.size() && ownerName[i] == ' ') {
        ++i;
    }
    if (i == ownerName.size()) {
        return ownerName;
    }
    const auto end = ownerName.find(' ', i);
    return ownerName.substr(i, end == std::string::npos ? std::string::npos : end - i);
}

std::vector<SnippetGroup> SampleLibrary::groups(Date now) const
{
    // The content ends with firstName(), so this sample's text changes with ownerName. The form
    // fields are attached after the snippet is built.
    Snippet meet = sample(
        now, "meet", "Meeting follow-up",
        "Hi {Name},\n\nThanks for taking the time today. As discussed, I'll send over the {Deliverable} "
        "by {date +3d}.{#Calendar}\n\nIf anything comes up before then, my calendar is open from "
        "{date +1w} onward.{/}\n\nBest,\n"
            + firstName() + "{cursor}",
        {"clients"}, 30, 3);
    // The field names match the placeholders in the content. Calendar is a section field covering
    // the {#Calendar}…{/} span.
    meet.rare().fields = {
        field("Name", FormField::Kind::text, "", {}, "Whoever you just met."),
        field("Deliverable", FormField::Kind::popup, "proposal", {"proposal", "estimate", "revised scope", "invoice"},
              ""),
        field("Calendar", FormField::Kind::section, "", {}, "Offer them time next week."),
    };

    // Orders run 1 to 5 in the order the groups are pushed. "Code" is the only case-sensitive
    // group.
    std::vector<SnippetGroup> groups;
    groups.push_back(sampleGroup(
        now, 1, "Email", 40, CaseMode::ignore,
        {
            sample(now, "sig", "Signature", "Best,\n" + ownerName, {}, 40, 12),
            sample(now, "ty", "Thank you", "Thanks so much, really appreciate it.", {}, 38, 38),
            std::move(meet),
            sample(now, "ooo", "Out of office",
                   "I'm out of the office until {date +1w} with limited access to email. For anything urgent, call the "
                   "office and they will find me.",
                   {"travel"}, 25, 25),
            sample(now, "inv", "Invoice reminder",
                   "Hi {Name}, invoice {Number} was due on {Due date}. Could you let me know when to expect payment? "
                   "Happy to resend it if it went astray.",
                   {"billing", "overdue"}, 20, 1),
        }));
    groups.push_back(sampleGroup(now, 2, "Code", 35, CaseMode::sensitive,
                                 {
                                     sample(now, "mac", "Swift main actor class",
                                            "@MainActor\nfinal class {Name} {\n    {cursor}\n}", {"swift"}, 35, 35),
                                     sample(now, "strict", "Shell strict mode", "set -euo pipefail", {"shell"}, 33, 33),
                                 }));
    groups.push_back(
        sampleGroup(now, 3, "Addresses", 34, CaseMode::ignore,
                    {
                        sample(now, "addr", "Address block", "1200 Harbor Street\nPortland, OR 97201", {}, 34, 34),
                        sample(now, "ph", "Phone number", "(503) 555-0182", {}, 34, 34),
                    }));
    groups.push_back(sampleGroup(now, 4, "Dates", 32, CaseMode::ignore,
                                 {
                                     sample(now, "date", "Today's date", "{date MMMM d, yyyy}", {}, 32, 32),
                                     sample(now, "ts", "Timestamp", "{date yyyy-MM-dd} {time h:mm a}", {}, 31, 31),
                                 }));
    groups.push_back(sampleGroup(
        now, 5, "Support Replies", 28, CaseMode::ignore,
        {
            sample(now, "look", "Got it, looking now",
                   "Thanks for the report. I'm looking at it now and will follow up today with what I find.",
                   {"support"}, 28, 28),
            sample(now, "fixed", "Fixed in the next update",
                   "This is fixed and ships in the next update. I'll reply here the moment it is out.", {"support"}, 27,
                   2),
        }));
    return groups;
}

bool SampleLibrary::isUntouchedStarter(const SnippetGroup& group) const
{
    // An empty group, or one carrying a packID, is never treated as an untouched starter.
    if (group.snippets.empty() || group.packID) {
        return false;
    }
    // Only abbreviations, labels and contents are compared; dates do not matter.
    const auto samples = groups(Date{});
    const SnippetGroup* sampleGroup = nullptr;
    // The sample group is found by exact name; the first match wins.
    for (const auto& candidate : samples) {
        if (candidate.name == group.name) {
            sampleGroup = &candidate;
            break;
        }
    }
    if (!sampleGroup) {
        return false;
    }
    std::set<std::string> keys;
    std::map<std::string, std::string> labels;
    for (const auto& s : sampleGroup->snippets) {
        keys.insert(key(s));
        labels.emplace(s.abbreviation, s.label); // the first label of an abbreviation stays
    }
    const auto& retired = retiredContentHashes();
    // Only stored snippets are checked, so deleted samples still count as untouched. Each stored
    // snippet must equal a current sample exactly, or be a retired text. A retired text needs a
    // known abbreviation, that abbreviation's first sample label, and a content digest in its
    // retired set. Example: an "addr" snippet labelled "Address block" holding the old "1 Main
    // Street" text passes.
    for (const auto& s : group.snippets) {
        if (keys.contains(key(s))) {
            continue;
        }
        const auto label = labels.find(s.abbreviation);
        const auto digests = retired.find(s.abbreviation);
        if (label == labels.end() || label->second != s.label || digests == retired.end()
            || !digests->second.contains(sha256(s.content))) {
            return false;
        }
    }
    return true;
}

const SampleLibrary::RetiredHashes& SampleLibrary::retiredContentHashes()
{
    // Sample texts of earlier versions of the library, replaced since. A
    // stored sample that still holds one of them exactly is refreshed.
    static const RetiredHashes hashes = [] {
        const std::map<std::string, std::vector<std::string>> retiredTexts{
            {"sig", {"Cheers,\nYour Name", "Best regards,\nYour Name"}},
            {"meet",
             {"Hi {Name},\n\nThanks for meeting today. I'll send the {Deliverable} by {date "
              "+3d}.\n\nBest,\nYour{cursor}",
              "Hi {Name},\n\nGreat to meet you today. I'll follow up with the {Deliverable} by {date "
              "+3d}.{cursor}"}},
            {"addr", {"1 Main Street\nAnytown, ST 00000"}},
        };
        RetiredHashes out;
        for (const auto& [abbreviation, texts] : retiredTexts) {
            for (const auto& text : texts) {
                // Several retired texts for one abbreviation collect into one set of digests.
                out[abbreviation].insert(sha256(text));
            }
        }
        return out;
    }();
    return hashes;
}

std::string SampleLibrary::sha256(std::string_view text)
{
    return sha256Hex(text);
}

} // namespace typlark::core
