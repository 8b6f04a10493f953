// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "../core/FileSizeLimit.h"
#include "../core/StoreFixture.h"
#include "ImportersTestSupport.h"
#include "core/BackupManager.h"
#include "importers/Exporter.h"
#include "importers/ImportApplier.h"
#include "importers/Importers.h"
#include "importers/TextExpanderImporter.h"
#include "importers/TyplarkImporter.h"

using namespace typlark;
using namespace typlark::test;
using importers::Exporter;
using Format = Exporter::Format;

namespace {

// Dereferences without a check, so text must be a well-formed UUID.
core::Uuid id(const char* text)
{
    return *core::Uuid::fromString(text);
}

// Fixed ids keep every export byte-stable from run to run, which the golden files depend on.
core::Snippet fixedSnippet(const char* uuid, std::string abbreviation, std::string content, std::string label = "")
{
    auto s = makeSnippet(std::move(abbreviation), std::move(content), std::move(label));
    s.id = id(uuid);
    return s;
}

// Two groups holding what each format must take care of: a regular
// expression, quotes and line breaks for CSV, tags, the tokens TextExpander
// has macros for and some it has not.
std::vector<core::SnippetGroup> twoGroups()
{
    // The label holds quotes and the content a comma and a line break, both of which CSV must
    // quote; the tags exercise formats that write them.
    auto address = fixedSnippet("0C8E8B4E-6D3B-4F0A-9E59-3C2B1D0A0001", "addr", "12 Main St,\nSpringfield",
                                "Home \"address\"");
    address.rare().tags = {"home", "mail"};
    auto typo = fixedSnippet("0C8E8B4E-6D3B-4F0A-9E59-3C2B1D0A0002", "\\bteh\\b", "the");
    typo.isRegex = true;
    typo.caseMode = core::CaseMode::adapt;
    typo.rare().expansionCount = 42;
    // Mixes tokens TextExpander has macros for ({cursor}, {clipboard}, {key tab}, {date
    // yyyy-MM-dd}, {date}, {time}) with ones it has not ({key cmd+shift+v}, {date dd.MM.yyyy},
    // {Date}).
    auto signature = fixedSnippet("0C8E8B4E-6D3B-4F0A-9E59-3C2B1D0A0003", ";sig",
                                  "Best,{cursor}\n{clipboard}{key tab}{key cmd+shift+v} {date yyyy-MM-dd} "
                                  "{date dd.MM.yyyy} {date} {time} {Date}",
                                  "Signature");
    auto work = makeGroup("Work", 1, {address, typo, signature});
    work.id = id("0C8E8B4E-6D3B-4F0A-9E59-3C2B1D0A1001");
    work.timing = core::ExpansionTiming::dropDelimiter;
    work.caseMode = core::CaseMode::sensitive;

    // An empty abbreviation and label, and an abbreviation with a leading space, test how each
    // format writes missing or padded triggers.
    auto note = fixedSnippet("0C8E8B4E-6D3B-4F0A-9E59-3C2B1D0A0004", "", "Just text here", "");
    auto spaced = fixedSnippet("0C8E8B4E-6D3B-4F0A-9E59-3C2B1D0A0005", " x", "leading space", "Labelled");
    auto personal = makeGroup("Personal", 2, {note, spaced});
    personal.id = id("0C8E8B4E-6D3B-4F0A-9E59-3C2B1D0A1002");
    return {work, personal};
}

// Reads an expected export from the fixtures folder.
std::string golden(const std::string& name)
{
    return readFile(std::filesystem::path(TYPLARK_TEST_FIXTURES) / "export" / name);
}

// Builds one format in memory; kStart and the fixed locale and time zone keep dates and times
// identical on every run.
std::string built(const std::vector<core::SnippetGroup>& groups, Format format)
{
    switch (format) {
    case Format::typlark:
        return Exporter::typlarkDocument(groups, kStart);
    case Format::textExpander:
        // textExpander returns an optional; an empty string stands in for a refusal so the
        // comparison still runs.
        return Exporter::textExpander(groups).value_or("");
    case Format::csv:
        return Exporter::csv(groups);
    case Format::plainText:
        return Exporter::plainText(groups);
    case Format::markdown:
        return Exporter::markdown(groups, kStart, "en_US", "UTC");
    }
    // Reached only by a value outside the enum.
    return {};
}

TEST(Exporter, GoldenFiles)
{
    // With TYPLARK_UPDATE_GOLDEN set, each fixture is rewritten before the comparison, so the run
    // passes and the new files must be checked by hand.
    const bool update = std::getenv("TYPLARK_UPDATE_GOLDEN") != nullptr;
    for (const auto& [stem, groups] : std::vector<std::pair<std::string, std::vector<core::SnippetGroup>>>{
             {"empty", {}}, {"two-groups", twoGroups()}}) {
        for (const Format format : Exporter::allFormats) {
            const std::string name = stem + "." + std::string(Exporter::fileExtension(format));
            const std::string text = built(groups, format);
            if (update) {
                // Binary mode writes line ends exactly as built, so the rewritten fixture matches
                // byte for byte.
                std::ofstream(std::filesystem::path(TYPLARK_TEST_FIXTURES) / "export" / name, std::ios::binary) << text;
            }
            EXPECT_EQ(text, golden(name)) << name;
        }
    }
}

TEST(Exporter, FormatNames)
{
    for (const Format format : Exporter::allFormats) {
        // Every format survives toRaw then fromRaw; fromRaw is case-sensitive ("Typlark" is
        // refused) and refuses names it does not know.
        EXPECT_EQ(Exporter::fromRaw(Exporter::toRaw(format)), format);
    }
    EXPECT_EQ(Exporter::fromRaw("Typlark"), std::nullopt);
    EXPECT_EQ(Exporter::fromRaw("json"), std::nullopt);
    EXPECT_EQ(Exporter::word(Format::textExpander), "TextExpander group");
    EXPECT_EQ(Exporter::fileExtension(Format::plainText), "txt");
}

TEST(Exporter, TokensBecomeTextExpanderMacros)
{
    struct Case {
        std::string content;
        std::string expected;
    };
    // Known tokens map to TextExpander macros ({date} to %B %e, %Y, {cursor} to %|, {time} to
    // %I:%M %p, {clipboard} to %clipboard); tokens with no macro are left as written, and a bare %
    // in the text stays as it is.
    for (const auto& [content, expected] : std::vector<Case>{
             {"{date} and {date}{cursor}", "%B %e, %Y and %B %e, %Y%|"},
             {"{key up}{key down}{key left}{key right}{key return}",
              "%key:up%%key:down%%key:left%%key:right%%key:return%"},
             {"{Date} {date +1d} {date dd.MM} {key cmd+v}", "{Date} {date +1d} {date dd.MM} {key cmd+v}"},
             {"{time} {date yyyy-MM-dd}", "%I:%M %p %Y-%m-%d"},
             {"100% {clipboard}", "100% %clipboard"},
         }) {
        EXPECT_EQ(Exporter::textExpanderMacros(content), expected) << content;
    }
}

TEST(Exporter, TextExpanderHeaderFollowsTheGroups)
{
    auto groups = twoGroups();
    auto one = std::vector<core::SnippetGroup>{groups[0]};
    // With one group the header takes that group's name; with several it is "Typlark".
    // expandAfterMode is 2 in both.
    const auto single = *Exporter::textExpander(one);
    EXPECT_NE(single.find("<key>groupName</key>\n\t<string>Work</string>"), std::string::npos);
    EXPECT_NE(single.find("<key>expandAfterMode</key>\n\t<integer>2</integer>"), std::string::npos);
    const auto both = *Exporter::textExpander(groups);
    EXPECT_NE(both.find("<key>groupName</key>\n\t<string>Typlark</string>"), std::string::npos);
    EXPECT_NE(both.find("<key>expandAfterMode</key>\n\t<integer>2</integer>"), std::string::npos);
}

TEST(Exporter, WriteReplacesWholeOrLeavesTheOldFile)
{
    TempDir dir;
    const auto target = dir.path() / "out.csv";
    {
        std::ofstream(target) << "old";
    }
    // An existing file is overwritten completely by a successful write.
    ASSERT_TRUE(Exporter::write(twoGroups(), Format::csv, target, kStart));
    EXPECT_EQ(readFile(target), Exporter::csv(twoGroups()));

    std::ofstream(target, std::ios::trunc) << "old";
    auto big = twoGroups();
    // 64 KiB of content against a 4 KiB limit makes the write fail; the limit lives only inside
    // the block, so it is gone before the checks below.
    big[0].snippets[0].content = std::string(64 * 1024, 'x');
    core::Result<void, core::StoreError> written = core::Result<void, core::StoreError>();
    {
        const FileSizeLimit full(4 * 1024);
        written = Exporter::write(big, Format::typlark, target, kStart);
    }
    ASSERT_FALSE(written);
    EXPECT_FALSE(written.error().message().empty());
    // The failed write left the old content untouched instead of a partial file.
    EXPECT_EQ(readFile(target), "old");
}

// Every group file of the library, by file name.
std::map<std::string, std::string> groupFiles(const core::StoreLayout& layout)
{
    // Keyed by file name, so two libraries can be compared file by file whatever order the
    // directory listing gives.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(layout.groupsDirectory())) {
        files[entry.path().filename().string()] = readFile(entry.path());
    }
    return files;
}

TEST(ExportRoundTrip, TyplarkExportImportsIntoAnotherLibraryByteForByte)
{
    TempDir a;
    TempDir b;
    core::ManualClock clock(kStart);
    core::ManualScheduler scheduler(clock);
    auto groups = twoGroups();
    // Custom prefix, per-group terminators and per-snippet timing are set so the round trip must
    // carry group and snippet rules that differ from defaults.
    groups[0].prefixMode = core::PrefixMode::custom;
    groups[0].prefix = "#";
    groups[1].terminators = core::Terminators::anyDelimiter();
    groups[1].snippets[0].timing = core::ExpansionTiming::immediately;
    // A library's first group has order 0, which adding would renumber.
    groups[0].order = 0;
    {
        // libraryA lives in its own block, so it is destroyed before library B is opened.
        core::SnippetStore libraryA(core::StoreLayout(a.path()), 500ms, scheduler, clock);
        ASSERT_TRUE(libraryA.load());
        for (const auto& group : groups) {
            libraryA.add(group);
        }
        ASSERT_TRUE(libraryA.flush());
        ASSERT_TRUE(Exporter::write(libraryA.groups(), Format::typlark, a.path() / "export.json", kStart));
    }

    core::SnippetStore libraryB(core::StoreLayout(b.path()), 500ms, scheduler, clock);
    ASSERT_TRUE(libraryB.load());
    // B already holds a group and a global prefix of ";", so the check below shows the imported
    // files carry their own rules rather than B's settings.
    libraryB.add(makeGroup("Unrelated", 1, {makeSnippet("zz", "other")}));
    libraryB.editSettings([](core::Settings& settings) { settings.globalPrefix = ";"; });
    ASSERT_TRUE(libraryB.flush());

    ASSERT_TRUE(importers::Importers::importer(a.path() / "export.json"));
    EXPECT_EQ(importers::Importers::importer(a.path() / "export.json")->formatName(), "Typlark");
    auto planned = importers::Importers::plan(a.path() / "export.json");
    ASSERT_TRUE(planned) << planned.error().message();
    auto plan = std::move(planned).value();
    EXPECT_TRUE(plan.keepsOwnRules);
    plan.keepsTriggersLiterally = false; // the rules of the file still win
    auto outcome = importers::ImportApplier::apply(plan, libraryB, nullptr, "1.0");
    ASSERT_TRUE(outcome) << outcome.error().message();
    // 5 is the 3 snippets of Work plus the 2 of Personal.
    EXPECT_EQ(outcome->added, 5);

    const auto filesA = groupFiles(core::StoreLayout(a.path()));
    const auto filesB = groupFiles(core::StoreLayout(b.path()));
    // B may hold more files (its Unrelated group), but each of A's two group files must appear in
    // B with identical bytes.
    ASSERT_EQ(filesA.size(), 2u);
    for (const auto& [name, bytes] : filesA) {
        ASSERT_TRUE(filesB.contains(name)) << name;
        EXPECT_EQ(filesB.at(name), bytes) << name;
    }
}

TEST(ExportRoundTrip, TextExpanderExportReadsBackItsTokens)
{
    TempDir dir;
    // A TextExpander export read back returns the tokens as they were, except {date} and {time},
    // which come back as explicit date patterns.
    auto group = makeGroup("Tokens", 1,
                           {makeSnippet("tk",
                                        "A{cursor}B{clipboard}{key tab}{key return}{key up}{key down}{key left}"
                                        "{key right} {date yyyy-MM-dd} and {date} at {time}")});
    const auto file = dir.path() / "Tokens.textexpander";
    ASSERT_TRUE(Exporter::write({group}, Format::textExpander, file, kStart));
    auto plan = importers::Importers::plan(file);
    ASSERT_TRUE(plan) << plan.error().message();
    EXPECT_EQ(plan->format, "TextExpander");
    ASSERT_EQ(plan->snippetCount(), 1u);
    EXPECT_EQ(plan->groups[0].snippets[0].content,
              "A{cursor}B{clipboard}{key tab}{key return}{key up}{key down}{key left}{key right} {date yyyy-MM-dd} "
              "and {date MMMM d, yyyy} at {date hh:mm a}");
    EXPECT_EQ(plan->groups[0].snippets[0].abbreviation, "tk");
}

TEST(TyplarkImporter, Refusals)
{
    const auto document = Exporter::typlarkDocument(twoGroups(), kStart);
    auto newer = document;
    // 18 is the length of "\"schemaVersion\": 1"; rfind takes the last occurrence in the document.
    newer.replace(newer.rfind("\"schemaVersion\": 1"), 18, "\"schemaVersion\": 7");
    auto result = importers::TyplarkImporter::planFromText(newer, "lib.json");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(),
              "lib.json was written by a newer Typlark (schema 7; this app reads up to 1). Update Typlark to open it.");

    EXPECT_EQ(importers::TyplarkImporter::planFromText(Exporter::typlarkDocument({}, kStart), "e.json").error().code(),
              importers::ImportError::Code::empty);
    // Neither a document with a payload of snippets but no groups nor a bare array of snippets is
    // taken for a Typlark export.
    EXPECT_FALSE(importers::TyplarkImporter::recognises(R"({"payload": {"snippets": []}, "schemaVersion": 1})"));
    EXPECT_FALSE(importers::TyplarkImporter::recognises(R"([{"abbreviation": "a"}])"));
    auto broken = document;
    // 14 is the length of "\"name\": \"Work\""; a number in place of the group name makes the
    // document unreadable.
    broken.replace(broken.find("\"name\": \"Work\""), 14, "\"name\": 12");
    result = importers::TyplarkImporter::planFromText(broken, "lib.json");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code(), importers::ImportError::Code::unreadable);
}

TEST(TyplarkImporter, RepeatedIdsAndInstalledPacks)
{
    auto groups = twoGroups();
    // Group and snippet ids repeated within one file are given new ids, so each pair ends up
    // distinct.
    groups[1].snippets[0].id = groups[0].snippets[0].id;
    groups[1].id = groups[0].id;
    auto plan = importers::TyplarkImporter::planFromText(Exporter::typlarkDocument(groups, kStart), "lib.json");
    ASSERT_TRUE(plan);
    EXPECT_NE(plan->groups[0].id, plan->groups[1].id);
    EXPECT_NE(plan->groups[0].snippets[0].id, plan->groups[1].snippets[0].id);

    // A pack already installed here is not installed twice.
    TempDir dir;
    core::ManualClock clock(kStart);
    core::ManualScheduler scheduler(clock);
    core::SnippetStore store(core::StoreLayout(dir.path()), 500ms, scheduler, clock);
    ASSERT_TRUE(store.load());
    auto pack = makeGroup("Pack", 1, {makeSnippet("p1"), makeSnippet("p2")});
    pack.readOnly = true;
    pack.packID = "emoji";
    store.add(pack);
    auto exported = pack;
    // The exported copy of the pack gets a new random id, yet it still matches the installed pack,
    // so both snippets are skipped as identical, nothing is added, and the store keeps one group.
    exported.id = core::Uuid::random();
    importers::ImportPlan packPlan;
    packPlan.format = "Typlark";
    packPlan.keepsOwnRules = true;
    packPlan.groups = {exported};
    auto outcome = importers::ImportApplier::apply(packPlan, store, nullptr, "1.0");
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->skippedIdentical, 2);
    EXPECT_EQ(outcome->added, 0);
    EXPECT_EQ(store.groups().size(), 1u);
}

} // namespace
