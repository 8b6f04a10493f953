// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "app/AppLink.h"
#include "app/OpenRequest.h"

using namespace typlark::app;
using Kind = OpenCommand::Kind;

namespace {
// Builds the expected command for a recognised word; the fourth member, which unknown() fills with
// the raw piece, stays empty here, so a match also checks that nothing was reported as
// unrecognised.
OpenCommand cmd(Kind kind, std::string argument = {}, std::optional<std::string> notes = std::nullopt)
{
    return {kind, std::move(argument), std::move(notes), {}};
}
// Expected result for a piece that matched no word: Unknown kind, empty argument, no notes, and
// the piece exactly as it stood in the request.
OpenCommand unknown(std::string piece)
{
    return {Kind::Unknown, {}, std::nullopt, std::move(piece)};
}
} // namespace

TEST(OpenRequest, EveryWordOfTheVocabulary)
{
    struct Case {
        const char* request;
        std::vector<OpenCommand> expected;
    };
    // The table pins down several rules. The text after the first colon is kept verbatim as the
    // argument, even when it is not a number, as with "welcome:zzz". In "update:ready:..."
    // everything after the second colon becomes notes, colons included. Pieces are split on
    // commas, trimmed of spaces and tabs, and kept in order. Empty pieces vanish, but a blank one
    // such as " " comes back as Unknown with its untrimmed text. Words match case-sensitively and
    // whole, so "Editor" and "editorial" are unknown.
    const Case cases[] = {
        {"editor", {cmd(Kind::Editor)}},
        {"conflicts", {cmd(Kind::Conflicts)}},
        {"permissions", {cmd(Kind::Permissions)}},
        {"welcome", {cmd(Kind::Welcome)}},
        {"welcome:2", {cmd(Kind::Welcome, "2")}},
        {"welcome:zzz", {cmd(Kind::Welcome, "zzz")}},
        {"settings", {cmd(Kind::Settings)}},
        {"settings:sync", {cmd(Kind::Settings, "sync")}},
        {"guide:apps", {cmd(Kind::Guide, "apps")}},
        {"log", {cmd(Kind::Log)}},
        {"statistics", {cmd(Kind::Statistics)}},
        {"suggestions", {cmd(Kind::Suggestions)}},
        {"find", {cmd(Kind::Find)}},
        {"palette", {cmd(Kind::Palette)}},
        {"import", {cmd(Kind::Import)}},
        {"export", {cmd(Kind::Export)}},
        {"menu", {cmd(Kind::Menu)}},
        {"install-update", {cmd(Kind::InstallUpdate)}},
        {"update:", {cmd(Kind::UpdatePreview, "found")}},
        {"update:ready:/tmp/notes.html", {cmd(Kind::UpdatePreview, "ready", "/tmp/notes.html")}},
        {"update::failed", {cmd(Kind::UpdatePreview, "failed")}},
        {"update:ready:C:/a:b", {cmd(Kind::UpdatePreview, "ready", "C:/a:b")}},
        {"bench", {cmd(Kind::Bench)}},
        {"bench:KeyEvents", {cmd(Kind::Bench, "KeyEvents")}},
        // Order, trimming and unknown words.
        {"editor, log ,settings:sync", {cmd(Kind::Editor), cmd(Kind::Log), cmd(Kind::Settings, "sync")}},
        {",,,", {}},
        {"", {}},
        {"Editor", {unknown("Editor")}},
        {"editor, ,log", {cmd(Kind::Editor), unknown(" "), cmd(Kind::Log)}},
        {"\teditor\t", {cmd(Kind::Editor)}},
        {"editorial", {unknown("editorial")}},
    };
    // Streaming the request into the expectation names the failing row, since all rows share one
    // assertion.
    for (const auto& c : cases) {
        EXPECT_EQ(parseOpenRequest(c.request), c.expected) << c.request;
    }
}

TEST(OpenRequest, LinksCannotStartActionsThatRunWithoutTheUser)
{
    const auto command = [](Kind kind, std::optional<std::string> notes = std::nullopt) {
        return OpenCommand{kind, {}, std::move(notes), {}};
    };
    // Bench and UpdatePreview are accepted from the environment and when forwarded, but refused
    // from a link.
    for (Kind kind : {Kind::Bench, Kind::UpdatePreview}) {
        EXPECT_TRUE(allowedFrom(command(kind), OpenSource::Environment));
        EXPECT_TRUE(allowedFrom(command(kind), OpenSource::Forwarded));
        EXPECT_FALSE(allowedFrom(command(kind), OpenSource::Link));
    }
    // These kinds are open to links; install-update passes here while the update preview does not.
    for (Kind kind : {Kind::Editor, Kind::Palette, Kind::InstallUpdate, Kind::Settings}) {
        EXPECT_TRUE(allowedFrom(command(kind), OpenSource::Link));
    }
    // A preview that loads a local file: only from TYPLARK_OPEN at start, or in a development build.
    const auto withNotes = command(Kind::UpdatePreview, "/tmp/Typlark-2.0.html");
    // Adding notes narrows UpdatePreview further: only Environment passes, Forwarded now fails
    // too, and the third argument set to true lets Forwarded through again.
    EXPECT_TRUE(allowedFrom(withNotes, OpenSource::Environment));
    EXPECT_FALSE(allowedFrom(withNotes, OpenSource::Forwarded));
    EXPECT_FALSE(allowedFrom(withNotes, OpenSource::Link));
    EXPECT_TRUE(allowedFrom(withNotes, OpenSource::Forwarded, true));
}

TEST(AppLink, LinkGrammar)
{
    using LK = AppLink::Kind;
    struct Case {
        const char* link;
        LK kind;
        std::optional<std::string> page;
        std::optional<std::string> section;
        std::string request;
        bool recorded;
    };
    const Case cases[] = {
        {"typlark://settings/expansion", LK::Settings, "expansion", std::nullopt, "", true},
        {"typlark://settings/expansion/keys", LK::Settings, "expansion", "keys", "", true},
        {"typlark://settings?pane=sync", LK::Settings, "sync", std::nullopt, "", true},
        {"typlark://settings/expansion?pane=sync", LK::Settings, "expansion", std::nullopt, "", true},
        {"typlark://settings?pane", LK::Settings, std::nullopt, std::nullopt, "", true},
        {"typlark://settings", LK::Settings, std::nullopt, std::nullopt, "", true},
        {"typlark-dev://welcome/tryit", LK::Request, std::nullopt, std::nullopt, "welcome:tryit", true},
        {"typlark://welcome", LK::Request, std::nullopt, std::nullopt, "welcome", true},
        {"typlark://permissions", LK::Request, std::nullopt, std::nullopt, "permissions", true},
        {"typlark://log", LK::Request, std::nullopt, std::nullopt, "log", true},
        {"typlark://editor,log", LK::Request, std::nullopt, std::nullopt, "editor,log", true},
        {"typlark://", LK::OpenSettings, std::nullopt, std::nullopt, "", false},
        {"https://example.com/settings", LK::Ignore, std::nullopt, std::nullopt, "", false},
        {"Typlark://log", LK::Ignore, std::nullopt, std::nullopt, "", false},
        {"no scheme", LK::Ignore, std::nullopt, std::nullopt, "", false},
    };
    for (const auto& c : cases) {
        const AppLink link = AppLink::parse(c.link);
        EXPECT_EQ(link.kind, c.kind) << c.link;
        EXPECT_EQ(link.page, c.page) << c.link;
        EXPECT_EQ(link.section, c.section) << c.link;
        EXPECT_EQ(link.request, c.request) << c.link;
        // Every acted-on link is recorded as "link " plus its full text; ignored links and the
        // bare scheme leave the record empty.
        EXPECT_EQ(link.record, c.recorded ? "link " + std::string(c.link) : "") << c.link;
    }
}
