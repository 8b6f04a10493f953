// SPDX-License-Identifier: GPL-3.0-or-later
#include "Importers.h"

#include <algorithm>
#include <set>

#include "AlfredImporter.h"
#include "CSVImporter.h"
#include "EspansoImporter.h"
#include "InputFile.h"
#include "LeftOut.h"
#include "Plist.h"
#include "TextExpanderImporter.h"
#include "TextReplacementImporter.h"
#include "TypinatorImporter.h"
#include "TyplarkImporter.h"

namespace typlark::importers {

namespace {

bool hasNul(std::string_view text)
{
    return text.find('\0') != std::string_view::npos;
}

bool holdsNul(const core::Snippet& s)
{
    if (hasNul(s.abbreviation) || hasNul(s.label) || hasNul(s.content) || hasNul(s.notes().get())
        || hasNul(s.customPrefix().get()) || std::any_of(s.tags().begin(), s.tags().end(), hasNul)) {
        return true;
    }
    return std::any_of(s.fields().begin(), s.fields().end(), [](const core::FormField& f) {
        return hasNul(f.name) || hasNul(f.defaultValue) || hasNul(f.hint)
            || std::any_of(f.choices.begin(), f.choices.end(), hasNul);
    });
}

// A NUL would end an abbreviation or a label early wherever it is handed
// on as C text, and no keyboard types one: whatever reader let it through,
// the snippet stays out and the preview says so.
// Returns whether any was left out.
bool leaveOutNul(ImportPlan& plan)
{
    LeftOut leftOut;
    std::vector<core::Uuid> emptied;
    for (auto& group : plan.groups) {
        std::erase(group.name, '\0');
        const auto before = group.snippets.size();
        std::erase_if(group.snippets, [&plan](const core::Snippet& s) {
            if (!holdsNul(s)) {
                return false;
            }
            plan.flagged.erase(s.id);
            return true;
        });
        leftOut.add(reason::nul.first, reason::nul.second, before - group.snippets.size());
        if (before > 0 && group.snippets.empty()) {
            emptied.push_back(group.id);
        }
    }
    std::erase_if(plan.groups, [&emptied](const core::SnippetGroup& g) {
        return std::find(emptied.begin(), emptied.end(), g.id) != emptied.end();
    });
    if (auto sentence = leftOut.sentence("snippet", "snippets")) {
        plan.notices.push_back(std::move(*sentence));
        return true;
    }
    return false;
}

// Why a file no reader took is not what it seems: a known format saved
// as UTF-16 or UTF-32, or a property list cut short. Empty when neither.
std::string whyNotRead(const std::filesystem::path& url)
{
    static const std::set<std::string> known{"json", "yml", "yaml", "plist", "textexpander", "textexpandersettings"};
    if (input::isFolder(url) || !known.contains(input::extensionOf(url))) {
        return {};
    }
    const std::string head = input::readPrefix(url, 64);
    const auto starts = [&head](std::string_view bytes) { return std::string_view(head).starts_with(bytes); };
    if (starts(std::string_view("\xFF\xFE\0\0", 4)) || starts(std::string_view("\0\0\xFE\xFF", 4))) {
        return "UTF-32 text; save it as UTF-8 and import it again";
    }
    if (starts("\xFF\xFE") || starts("\xFE\xFF")) {
        return "UTF-16 text; save it as UTF-8 and import it again";
    }
    const auto first = head.find_first_not_of(" \t\r\n");
    const std::string_view text = first == std::string::npos ? std::string_view()
                                                             : std::string_view(head).substr(first);
    if (starts("bplist") || text.starts_with("<?xml") || text.starts_with("<plist")
        || text.starts_with("<!DOCTYPE plist")) {
        // A sound property list of another kind is just not a format we read.
        const auto data = input::readFile(url);
        if (data && !Plist::parse(*data)) {
            return "a damaged property list; it may have been cut short";
        }
    }
    return {};
}

} // namespace

const std::vector<const Importer*>& Importers::all()
{
    // Readers keep no state: one constant instance each serves every thread.
    // Typlark's own export first: every other .json goes to TextExpander's.
    static const TyplarkImporter typlark;
    static const TextExpanderImporter textExpander;
    static const TypinatorImporter typinator;
    static const EspansoImporter espanso;
    static const AlfredImporter alfred;
    static const TextReplacementImporter textReplacements;
    static const CSVImporter csv;
    static const std::vector<const Importer*> readers{&typlark, &textExpander,     &typinator, &espanso,
                                                      &alfred,  &textReplacements, &csv};
    return readers;
}

const Importer* Importers::importer(const std::filesystem::path& url)
{
    for (const Importer* reader : all()) {
        if (reader->canImport(url)) {
            return reader;
        }
    }
    return nullptr;
}

PlanResult Importers::plan(const std::filesystem::path& url)
{
    if (const Importer* reader = importer(url)) {
        auto plan = reader->plan(url);
        if (plan && leaveOutNul(plan.value()) && plan->snippetCount() == 0) {
            return ImportError::unreadable(input::nameOf(url), "every snippet in it holds a NUL character");
        }
        if (!plan && plan.error().code() == ImportError::Code::notThisFormat) {
            if (auto why = whyNotRead(url); !why.empty()) {
                return ImportError::unreadable(input::nameOf(url), std::move(why));
            }
        }
        return plan;
    }
    if (auto why = whyNotRead(url); !why.empty()) {
        return ImportError::unreadable(input::nameOf(url), std::move(why));
    }
    return ImportError::notThisFormat(input::nameOf(url));
}

} // namespace typlark::importers
