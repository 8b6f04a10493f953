// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/ExpansionGuard.h"
#include "core/Settings.h"
#include "core/SnippetGroup.h"
#include "core/TriggerResolver.h"

using namespace typlark::core;

namespace {

// Sets only the prefix fields that the resolver reads from a group.
SnippetGroup group(PrefixMode mode, std::string prefix)
{
    SnippetGroup g;
    g.prefixMode = mode;
    g.prefix = std::move(prefix);
    return g;
}

// Every test snippet has the abbreviation "sig"; an empty optional mode means the snippet takes
// its group's mode.
Snippet snippet(std::optional<PrefixMode> mode, std::string customPrefix = "")
{
    Snippet s;
    s.abbreviation = "sig";
    s.prefixMode = mode;
    s.rare().customPrefix = std::move(customPrefix);
    return s;
}

} // namespace

TEST(TriggerResolver, PrefixAndTriggerForEveryPrefixMode)
{
    Settings settings;
    settings.globalPrefix = ";";
    const TriggerResolver resolver(settings);

    struct Case {
        std::optional<PrefixMode> snippetMode;
        PrefixMode groupMode;
        const char* trigger;
    };
    // The snippet's own mode wins over the group's; custom means the snippet's "!" when set on the
    // snippet but the group's ",," when inherited from the group; global means the settings' ";".
    const Case cases[] = {
        {std::nullopt, PrefixMode::global, ";sig"},       {std::nullopt, PrefixMode::none, "sig"},
        {std::nullopt, PrefixMode::custom, ",,sig"},      {PrefixMode::global, PrefixMode::custom, ";sig"},
        {PrefixMode::none, PrefixMode::global, "sig"},    {PrefixMode::custom, PrefixMode::global, "!sig"},
        {PrefixMode::custom, PrefixMode::custom, "!sig"},
    };
    for (const auto& c : cases) {
        const Snippet s = snippet(c.snippetMode, "!");
        const SnippetGroup g = group(c.groupMode, ",,");
        EXPECT_EQ(resolver.trigger(s, g), c.trigger);
    }

    // A regular-expression trigger is the bare pattern with no prefix, though prefix() still
    // reports the effective "!".
    Snippet regex = snippet(PrefixMode::custom, "!");
    regex.isRegex = true;
    regex.abbreviation = "d(\\d+)";
    EXPECT_EQ(resolver.trigger(regex, group(PrefixMode::custom, ",,")), "d(\\d+)");
    EXPECT_EQ(resolver.prefix(regex, group(PrefixMode::custom, ",,")), "!");
}

// The snippet's own timing and case mode win; when it has none, the group's are used, and the
// settings default is not consulted even though it is set.
TEST(TriggerResolver, TimingAndCaseModeFallBackToTheGroup)
{
    Settings settings;
    settings.defaultTiming = ExpansionTiming::immediately;
    const TriggerResolver resolver(settings);
    SnippetGroup g;
    g.timing = ExpansionTiming::dropDelimiter;
    g.caseMode = CaseMode::adapt;
    Snippet s;
    EXPECT_EQ(resolver.timing(s, g), ExpansionTiming::dropDelimiter);
    EXPECT_EQ(resolver.caseMode(s, g), CaseMode::adapt);
    s.timing = ExpansionTiming::delimiter;
    s.caseMode = CaseMode::sensitive;
    EXPECT_EQ(resolver.timing(s, g), ExpansionTiming::delimiter);
    EXPECT_EQ(resolver.caseMode(s, g), CaseMode::sensitive);
    EXPECT_EQ(resolver.defaultTiming, ExpansionTiming::immediately);
}

TEST(TriggerResolver, ExpansionKeysLoseThePrefixCharacters)
{
    Settings settings;
    settings.globalPrefix = ";";
    settings.terminators = Terminators{true, false, false, true, ""};
    const TriggerResolver resolver(settings);
    const Terminators punctuation{false, false, false, true, ""};

    // Library keys never hold the global prefix, even for a snippet without one.
    const auto library = resolver.terminatorsFor(snippet(std::nullopt), group(PrefixMode::none, ""));
    EXPECT_FALSE(library.contains(";"));
    EXPECT_TRUE(library.contains("\t"));
    EXPECT_EQ(library.size(), 11u);

    // A group's own keys lose only its own prefix's characters.
    SnippetGroup own = group(PrefixMode::custom, ",");
    own.terminators = punctuation;
    // Punctuation alone is 11; dropping the group's "," leaves 10, and ";" stays because this
    // group does not use the global prefix.
    const auto groupKeys = resolver.terminatorsFor(snippet(std::nullopt), own);
    EXPECT_FALSE(groupKeys.contains(","));
    EXPECT_TRUE(groupKeys.contains(";"));
    EXPECT_EQ(groupKeys.size(), 10u);

    // The snippet's own keys win, less the snippet's effective prefix, also
    // for a regular-expression snippet.
    Snippet mine = snippet(PrefixMode::custom, "!?");
    mine.isRegex = true;
    mine.rare().terminators = punctuation;
    // The snippet's custom prefix "!?" removes two punctuation characters, 11 down to 9; "," stays
    // because the group's prefix is not this snippet's.
    const auto snippetKeys = resolver.terminatorsFor(mine, own);
    EXPECT_EQ(snippetKeys.size(), 9u);
    EXPECT_TRUE(snippetKeys.contains(","));
    EXPECT_FALSE(snippetKeys.contains("!"));

    // A global-prefix snippet with its own keys loses the global prefix.
    Snippet global = snippet(PrefixMode::global);
    global.rare().terminators = punctuation;
    EXPECT_FALSE(resolver.terminatorsFor(global, own).contains(";"));
}

// Windows are matched by app identifier, covering screen savers, polkit agents, pinentry, the
// keyring prompter, greeters and screen lockers.
TEST(ExpansionGuard, NeverExpandList)
{
    using namespace ExpansionGuard;
    EXPECT_TRUE(isForbidden("XSCREENSAVER"));
    EXPECT_TRUE(isForbidden("org.gnome.ScreenSaver"));
    EXPECT_TRUE(isForbidden("polkit-gnome-authentication-agent-1"));
    EXPECT_TRUE(isForbidden("org.kde.polkit-kde-authentication-agent-1"));
    EXPECT_TRUE(isForbidden("pinentry-gtk-2"));
    EXPECT_TRUE(isForbidden("gcr-prompter"));
    EXPECT_TRUE(isForbidden("lightdm-gtk-greeter"));
    EXPECT_TRUE(isForbidden("kscreenlocker_greet"));
    EXPECT_FALSE(isForbidden("org.gnome.Nautilus"));
    EXPECT_FALSE(isForbidden("firefox"));

    // A missing or empty identifier is refused as well, as is any forbidden app such as i3lock.
    EXPECT_FALSE(allows(std::nullopt));
    EXPECT_FALSE(allows(""));
    EXPECT_FALSE(allows("i3lock"));
    EXPECT_TRUE(allows("org.gnome.TextEditor"));

    // Missing and empty identifiers share one refusal text; a forbidden app is named along with
    // the reason.
    EXPECT_EQ(refusal(""), "the frontmost app could not be identified");
    EXPECT_EQ(refusal(std::nullopt), "the frontmost app could not be identified");
    EXPECT_EQ(refusal("gcr-prompter"), "gcr-prompter is on the never-expand list (a password or lock screen)");
}
