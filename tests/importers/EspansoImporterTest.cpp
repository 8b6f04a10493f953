// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>

#include "ImportersTestSupport.h"
#include "importers/EspansoImporter.h"

using namespace typlark;
using namespace typlark::test;
using importers::EspansoImporter;
using importers::ImportError;
using Kind = core::FormField::Kind;

namespace {

// One reader shared by the folder tests; it is const, so canImport and plan are called through a
// const object.
const EspansoImporter reader;

// Reads the text as if it came from a file called name; on failure it records a test failure and
// returns an empty plan, so the caller's size ASSERTs stop the test instead of reading a missing
// value.
importers::ImportPlan planOf(const std::string& text, const std::string& name = "work.yml")
{
    auto result = EspansoImporter::planFromText(text, name);
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message());
    return result.ok() ? result.value() : importers::ImportPlan{};
}

// One YAML document and what its first snippet must become: content is the converted text and
// notes are the reasons reasonsFor reports for that snippet, compared as an ordered list.
struct ContentCase {
    const char* name;
    std::string yaml;
    std::string content;
    std::vector<std::string> notes;
};

class EspansoContent : public ::testing::TestWithParam<ContentCase> { };

// Each case must give exactly one group with at least one snippet; only the first snippet is
// checked.
TEST_P(EspansoContent, Reads)
{
    const auto plan = planOf(GetParam().yaml);
    ASSERT_EQ(plan.groups.size(), 1u);
    ASSERT_FALSE(plan.groups[0].snippets.empty());
    const auto& snippet = plan.groups[0].snippets[0];
    EXPECT_EQ(snippet.content, GetParam().content);
    EXPECT_EQ(reasonsFor(plan, &snippet), GetParam().notes);
}

// Notable cases: chomping decides the final newline ("|" keeps it, "|-" drops it); $|$ becomes
// {cursor}; form and declared variables become single-brace fields; {{clipboard}} and {{a}} are
// kept verbatim with one note each, listed with {{a}} before {{clipboard}}, the reverse of their
// order in the text; {{my-var}} gets no note at all; and extra triggers are kept only in a note.
INSTANTIATE_TEST_SUITE_P(
    Matches, EspansoContent,
    ::testing::Values(
        ContentCase{"literal_block_no_final_newline",
                    "matches:\n  - trigger: :sig\n    replace: |\n      Best,\n      Ann",
                    "Best,\nAnn",
                    {}},
        ContentCase{"literal_block_keeps_final_newline",
                    "matches:\n  - trigger: :sig\n    replace: |\n      Best,\n      Ann\n",
                    "Best,\nAnn\n",
                    {}},
        ContentCase{"strip_chomping",
                    "matches:\n  - trigger: :sig\n    replace: |-\n      Best,\n      Ann\n",
                    "Best,\nAnn",
                    {}},
        ContentCase{"folded", "matches:\n  - trigger: :f\n    replace: >-\n      a\n      b\n", "a b", {}},
        // Real YAML reads a block-first item whole.
        ContentCase{
            "block_first", "matches:\n  - replace: |-\n      Best,\n      Ann\n    trigger: :sig\n", "Best,\nAnn", {}},
        ContentCase{"cursor", "matches:\n  - trigger: :d\n    replace: Done $|$ now\n", "Done {cursor} now", {}},
        ContentCase{"doubled_single_quote", "matches:\n  - trigger: :it\n    replace: 'it''s'\n", "it's", {}},
        ContentCase{"double_quote_escapes", "matches:\n  - trigger: :n\n    replace: \"a\\nb\"\n", "a\nb", {}},
        ContentCase{"single_quotes_keep_backslash", "matches:\n  - trigger: :n\n    replace: 'a\\nb'\n", "a\\nb", {}},
        ContentCase{"multi_line_quoted", "matches:\n  - trigger: :m\n    replace: \"one\n      two\"\n", "one two", {}},
        ContentCase{"comment_after_value", "matches:\n  - trigger: :c # note\n    replace: text # note\n", "text", {}},
        ContentCase{"declared_variable",
                    "matches:\n  - trigger: :w\n    replace: 'Hi {{who}}'\n    vars:\n      - name: who\n        type: "
                    "echo\n        params:\n          echo: x\n",
                    "Hi {who}",
                    {"Espanso's {{who}} is a echo variable; Typlark asks for it in a fill-in field instead."}},
        ContentCase{"replace_after_vars",
                    "matches:\n  - trigger: :w\n    vars:\n      - name: who\n        type: form\n        params:\n    "
                    "      layout: x\n    replace: '{{who.name}}'\n",
                    "{name}",
                    {}},
        ContentCase{"form_placeholder", "matches:\n  - trigger: :e\n    replace: '{{form.email}}'\n", "{email}", {}},
        ContentCase{"unknown_placeholder",
                    "matches:\n  - trigger: :c\n    replace: '{{clipboard}} {{a}}'\n",
                    "{{clipboard}} {{a}}",
                    {"Espanso's {{a}} has no Typlark equivalent and was kept as written.",
                     "Espanso's {{clipboard}} has no Typlark equivalent and was kept as written."}},
        ContentCase{"not_a_placeholder", "matches:\n  - trigger: :c\n    replace: '{{my-var}}'\n", "{{my-var}}", {}},
        ContentCase{
            "block_triggers",
            "matches:\n  - triggers:\n      - :a\n      - :b\n      - :c\n    replace: x\n",
            "x",
            {"Espanso also fired this on \u201C:b\u201D and \u201C:c\u201D. Typlark keeps the first trigger; add a "
             "snippet for each other one you need."}},
        ContentCase{"markdown",
                    "matches:\n  - trigger: :md\n    markdown: '**bold**'\n",
                    "**bold**",
                    {"Espanso's Markdown text came across as written; its formatting is not applied."}},
        ContentCase{"image",
                    "matches:\n  - trigger: :img\n    image_path: /x.png\n",
                    "",
                    {"An image in Espanso (/x.png). Typlark does not insert images; give this snippet a text."}},
        ContentCase{"anchors", "defs: &greet 'Hello'\nmatches:\n  - trigger: :g\n    replace: *greet\n", "Hello", {}},
        ContentCase{"flow_style", "matches: [{trigger: ':f', replace: 'flow'}]\n", "flow", {}},
        ContentCase{"crlf", "matches:\r\n  - trigger: ':it'\r\n    replace: 'it''s'\r\n", "it's", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Case names in this table are already valid test names, so they are used unchanged.
TEST(EspansoImporter, TriggersRegexAndLabels)
{
    // The third match has no trigger or regex and is dropped, leaving 2 snippets; the first takes
    // its label from its first trigger because none is given.
    const auto plan = planOf("global_vars:\n  - name: x\n    type: echo\nmatches:\n"
                             "  - triggers: [':a', ':b']\n    replace: one\n"
                             "  - regex: ab+c\n    replace: 'x {{n}}'\n    label: Pattern\n"
                             "  - replace: no trigger\n");
    ASSERT_EQ(plan.groups[0].snippets.size(), 2u);
    EXPECT_EQ(plan.groups[0].snippets[0].abbreviation, ":a");
    EXPECT_EQ(plan.groups[0].snippets[0].label, ":a");
    // A regex match keeps its pattern as the abbreviation with isRegex set and uses its own label;
    // it carries exactly one note.
    const auto& regex = plan.groups[0].snippets[1];
    EXPECT_EQ(regex.abbreviation, "ab+c");
    EXPECT_TRUE(regex.isRegex);
    EXPECT_EQ(regex.label, "Pattern");
    EXPECT_EQ(reasonsFor(plan, &regex).size(), 1u);
}

TEST(EspansoImporter, FormMatches)
{
    // [[name]] has no form_fields entry and becomes a plain text field; the choice field becomes a
    // popup keeping its values and default; multiline: true becomes an area.
    const auto plan = planOf("matches:\n  - trigger: :form\n    form: |\n      Dear [[name]], [[reply]]\n"
                             "      [[body]]\n    form_fields:\n      reply:\n        type: choice\n        values:\n"
                             "          - 'Yes'\n          - 'No'\n        default: 'No'\n      body:\n"
                             "        multiline: true\n");
    const auto& snippet = plan.groups[0].snippets.at(0);
    EXPECT_EQ(snippet.content, "Dear {name}, {reply}\n{body}\n");
    // The fields follow the order in which they first appear in the form text.
    ASSERT_EQ(snippet.fields().size(), 3u);
    EXPECT_EQ(snippet.fields()[0].name, "name");
    EXPECT_EQ(snippet.fields()[0].kind, Kind::text);
    EXPECT_EQ(snippet.fields()[1].kind, Kind::popup);
    EXPECT_EQ(snippet.fields()[1].choices, (std::vector<std::string>{"Yes", "No"}));
    EXPECT_EQ(snippet.fields()[1].defaultValue, "No");
    EXPECT_EQ(snippet.fields()[2].kind, Kind::area);
    EXPECT_TRUE(reasonsFor(plan, &snippet).empty());
}

TEST(EspansoImporter, GroupNames)
{
    // Only a file named exactly "base.yml" takes the group name "Espanso"; "Base.yml" keeps its
    // stem, so the check is case-sensitive.
    EXPECT_EQ(planOf("matches:\n  - {trigger: a, replace: b}\n", "base.yml").groups[0].name, "Espanso");
    EXPECT_EQ(planOf("matches:\n  - {trigger: a, replace: b}\n", "Base.yml").groups[0].name, "Base");
    EXPECT_EQ(planOf("matches:\n  - {trigger: a, replace: b}\n", "work.yml").groups[0].name, "work");
}

TEST(EspansoImporter, FileFaults)
{
    // A file whose matches all lack a trigger, and a file with no matches key at all, both count
    // as empty rather than unreadable.
    EXPECT_EQ(EspansoImporter::planFromText("matches:\n  - replace: x\n", "a.yml").error(),
              ImportError::empty("a.yml"));
    EXPECT_EQ(EspansoImporter::planFromText("toggle_key: ALT\n", "a.yml").error(), ImportError::empty("a.yml"));
    // The mis-indented replace key makes the YAML fail to parse, and the message names the file
    // and starts the line number.
    const auto broken = EspansoImporter::planFromText("matches:\n  - trigger: a\n   replace: [\n", "base.yml");
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(broken.error().code(), ImportError::Code::unreadable);
    EXPECT_TRUE(broken.error().message().starts_with("Could not read base.yml (line ")) << broken.error().message();
}

TEST(EspansoImporter, ConfigurationFolder)
{
    // The configuration folder, its match folder and a package folder inside it are all accepted,
    // but the config folder is not, as it holds no match files.
    const auto folder = importFixture("espanso");
    EXPECT_TRUE(reader.canImport(folder));
    EXPECT_TRUE(reader.canImport(folder / "match"));
    EXPECT_TRUE(reader.canImport(folder / "match/packages/greetings"));
    EXPECT_FALSE(reader.canImport(folder / "config"));

    // Planning a folder reads every match file under it, one group per file; plan.source is the
    // folder's name.
    auto result = reader.plan(folder);
    ASSERT_TRUE(result.ok()) << result.error().message();
    const auto& plan = result.value();
    EXPECT_EQ(plan.source, "espanso");
    std::vector<std::string> names;
    for (const auto& group : plan.groups) {
        names.push_back(group.name);
    }
    // Path order; the "_" part comes in through the import, the cycle back
    // to work.yml reads it once, and config files are not match files.
    EXPECT_EQ(names, (std::vector<std::string>{"_shared", "Espanso", "greetings", "work"}));
    // The date variable becomes a fill-in field named after it, with a note saying so.
    const auto* date = snippetWithAbbreviation(plan, ":date");
    ASSERT_TRUE(date);
    EXPECT_EQ(date->content, "{mydate}");
    EXPECT_EQ(reasonsFor(plan, date),
              std::vector<std::string>{
                  "Espanso's {{mydate}} is a date variable; Typlark asks for it in a fill-in field instead."});
    EXPECT_EQ(snippetWithAbbreviation(plan, ":hola")->content, "\u00a1Hola!");
    EXPECT_EQ(snippetWithAbbreviation(plan, ":sig")->content, "Best,\nAnn");
}

TEST(EspansoImporter, SingleFileFollowsItsImports)
{
    // A single file is read first and its imports after it, so "work" precedes "_shared".
    auto result = reader.plan(importFixture("espanso/match/work.yml"));
    ASSERT_TRUE(result.ok()) << result.error().message();
    ASSERT_EQ(result->groups.size(), 2u);
    EXPECT_EQ(result->groups[0].name, "work");
    EXPECT_EQ(result->groups[1].name, "_shared");

    // An import that climbs out of the file's folder is not followed: only a.yml's own group comes
    // back, yet the plan still succeeds.
    TempDir dir;
    writeFile(dir / "inner/a.yml", "imports: ['../outside.yml']\nmatches:\n  - {trigger: a, replace: b}\n");
    writeFile(dir / "outside.yml", "matches:\n  - {trigger: out, replace: side}\n");
    auto confined = reader.plan(dir / "inner/a.yml");
    ASSERT_TRUE(confined.ok());
    EXPECT_EQ(confined->groups.size(), 1u);
}

TEST(EspansoImporter, BrokenFileInAFolderEndsTheImport)
{
    // One unparsable file fails the whole folder import, even though a.yml was fine, and the error
    // names the broken file.
    TempDir dir;
    writeFile(dir / "match/a.yml", "matches:\n  - {trigger: a, replace: b}\n");
    writeFile(dir / "match/b.yml", "matches:\n  - trigger: a\n    replace: [\n");
    auto result = reader.plan(dir.path());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().name(), "b.yml");
}

TEST(EspansoImporter, StandardFolderFollowsXdg)
{
    // The variable is saved and restored, since setenv changes it for the whole test process.
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", "/tmp/conf", 1);
    EXPECT_EQ(EspansoImporter::standardFolder(), "/tmp/conf/espanso");
    ::setenv("XDG_CONFIG_HOME", "relative", 1);
    // A relative XDG_CONFIG_HOME is ignored and the folder falls back to $HOME/.config/espanso.
    EXPECT_EQ(EspansoImporter::standardFolder(), std::filesystem::path(std::getenv("HOME")) / ".config/espanso");
    if (previous) {
        ::setenv("XDG_CONFIG_HOME", previous->c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
}

} // namespace
