// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "../palette/LibraryFixture.h"
#include "app/suggestions/SuggestionEngine.h"

using namespace typlark;
using namespace typlark::app;
using test::LibraryFixture;

namespace {

const std::string kPhrase = "Thanks for getting in touch"; // 27 characters

struct EngineFixture : LibraryFixture {
    std::optional<std::string> app = std::string("org.gnome.TextEditor");
    bool secure = false;
    std::vector<std::string> calls;
    std::unique_ptr<SuggestionEngine> engine;

    EngineFixture()
    {
        store.editSettings([](core::Settings& s) { s.suggestions.enabled = true; });
        SuggestionEngine::Hooks hooks;
        hooks.frontmostAppID = [this] { return app; };
        hooks.secureInput = [this] { return secure; };
        hooks.setCapturing = [this](bool on, int minimum) {
            calls.push_back(std::string(on ? "capture " : "no capture ") + std::to_string(minimum));
        };
        hooks.rebuildMatcher = [this] { calls.push_back("rebuild"); };
        engine = std::make_unique<SuggestionEngine>(store, recorder, clock, hooks);
    }

    void type(const std::string& phrase, int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            engine->record(phrase);
            clock.advance(std::chrono::seconds(1));
        }
    }
};

} // namespace

TEST(SuggestionEngine, Gates)
{
    struct Case {
        const char* what;
        std::optional<std::string> app;
        bool secure;
        std::string phrase;
        bool counted;
    };
    const std::string twenty = "abcde fghij klmno pq";
    const Case cases[] = {
        {"plain", "org.gnome.TextEditor", false, kPhrase, true},
        {"no application", std::nullopt, false, kPhrase, false},
        {"terminal", "org.gnome.Terminal", false, kPhrase, false},
        {"debian xterm", "debian-xterm", false, kPhrase, false},
        {"kitty", "kitty", false, kPhrase, false},
        {"password manager", "org.keepassxc.KeePassXC", false, kPhrase, false},
        {"bitwarden", "bitwarden", false, kPhrase, false},
        {"seahorse", "org.gnome.seahorse.Application", false, kPhrase, false},
        {"typlark", "com.fernquist.typlark", false, kPhrase, false},
        {"typlark dev", "com.fernquist.typlark.dev", false, kPhrase, false},
        {"excluded from suggestions", "org.example.chat", false, kPhrase, false},
        {"expansion off there", "org.example.bank", false, kPhrase, false},
        {"secure input", "org.gnome.TextEditor", true, kPhrase, false},
        {"20 characters", "org.gnome.TextEditor", false, twenty, true},
        {"19 characters", "org.gnome.TextEditor", false, twenty.substr(0, 19), false},
        {"20 after trimming", "org.gnome.TextEditor", false, "\n  " + twenty.substr(0, 19) + " \t", false},
        {"no space, 24", "org.gnome.TextEditor", false, std::string(24, 'a'), true},
        {"no space, 25", "org.gnome.TextEditor", false, std::string(25, 'a'), false},
        {"bearer", "org.gnome.TextEditor", false, "Bearer of good news and more", false},
        {"bearer lower case", "org.gnome.TextEditor", false, "bearer of good news and more", true},
        {"api key", "org.gnome.TextEditor", false, "sk-abc def ghi jkl mno pqr", false},
        {"pem", "org.gnome.TextEditor", false, "-----BEGIN PRIVATE KEY-----", false},
        {"jwt", "org.gnome.TextEditor", false, "eyJhbGciOi and some more text", false},
        {"cloud key", "org.gnome.TextEditor", false, "AKIA and some words after it", false},
    };
    for (const auto& c : cases) {
        EngineFixture f;
        f.store.editSettings([](core::Settings& s) {
            s.suggestions.excludedApps = {"org.example.chat"};
            s.excludedApps = {"org.example.bank"};
        });
        f.app = c.app;
        f.secure = c.secure;
        f.type(c.phrase);
        EXPECT_EQ(f.engine->captured(), c.counted ? 1 : 0) << c.what;
    }

    EngineFixture off;
    off.store.editSettings([](core::Settings& s) { s.suggestions.enabled = false; });
    off.type(kPhrase);
    EXPECT_EQ(off.engine->captured(), 0);
}

TEST(SuggestionEngine, SecretTest)
{
    for (const char* secret : {"sk-proj", "sk_live_x", "pk_test_x", "ghp_abc", "xoxb-1", "AKIAIOSFODNN7",
                               "-----BEGIN CERTIFICATE", "eyJ0eXAi", "Bearer x", "x234567890123456789012345"})
        EXPECT_TRUE(SuggestionEngine::looksLikeASecret(secret)) << secret;
    for (const char* plain : {"bearer x", "Sk-abc", "x23456789012345678901234", "Kind regards from all of us"})
        EXPECT_FALSE(SuggestionEngine::looksLikeASecret(plain)) << plain;
}

TEST(SuggestionEngine, CaseMergesAndThresholdOffers)
{
    EngineFixture f;
    f.type(kPhrase);
    f.app = "org.mozilla.firefox";
    f.type("thanks for getting in touch");
    EXPECT_TRUE(f.engine->pending().empty());
    f.type("THANKS FOR GETTING IN TOUCH");
    ASSERT_EQ(f.engine->pending().size(), 1u);
    const auto s = f.engine->pending()[0];
    EXPECT_EQ(s.text, kPhrase);
    EXPECT_EQ(s.count, 3);
    EXPECT_EQ(s.apps, (std::set<std::string>{"org.gnome.TextEditor", "org.mozilla.firefox"}));

    // Order: count first, then the one seen last.
    const std::string other = "See you at the meeting tomorrow";
    const std::string third = "Please find the report attached";
    f.type(other, 3);
    f.type(third, 3);
    f.type(kPhrase, 2);
    std::vector<std::string> order;
    for (const auto& p : f.engine->pending())
        order.push_back(p.text);
    EXPECT_EQ(order, (std::vector<std::string>{kPhrase, third, other}));
    EXPECT_EQ(f.engine->captured(), 11);

    // A snippet with the same content (case and surrounding space aside) hides it.
    f.addGroup("Mine", {LibraryFixture::snippet("ty", "", "  " + std::string("thanks FOR getting in touch") + "\n")});
    EXPECT_EQ(f.engine->pending().size(), 2u);
    EXPECT_EQ(f.engine->everything().size(), 3u);
}

TEST(SuggestionEngine, AcceptMakesATaggedSnippetInAWritableGroup)
{
    EngineFixture f;
    const std::string longPhrase = "We will get back to you within two business days";
    f.type(longPhrase, 3);
    const auto groupID = f.addGroup("Mine").id;
    auto pack = f.addGroup("Pack");
    pack.readOnly = true;
    f.store.update(pack);
    const auto packID = pack.id;

    const auto suggestion = f.engine->pending().at(0);
    EXPECT_FALSE(f.engine->accept(suggestion, "wbb", "", packID));
    EXPECT_FALSE(f.engine->accept(suggestion, "wbb", "", core::Uuid::random()));
    EXPECT_EQ(f.engine->pending().size(), 1u);

    const auto snippet = f.engine->accept(suggestion, " wbb", "", groupID);
    ASSERT_TRUE(snippet);
    EXPECT_EQ(snippet->label, "We will get back to you within two busin");
    EXPECT_EQ(snippet->label.size(), 40u);
    EXPECT_EQ(snippet->abbreviation, " wbb");
    EXPECT_EQ(snippet->tags(), (std::vector<std::string>{"suggested"}));
    EXPECT_EQ(snippet->content, longPhrase);
    EXPECT_TRUE(f.store.snippet(snippet->id));
    EXPECT_TRUE(f.engine->pending().empty());
    EXPECT_EQ(f.engine->everything().size(), 1u);
    EXPECT_EQ(f.engine->captured(), 3);
    EXPECT_EQ(f.calls.back(), "rebuild");
    EXPECT_EQ(f.messages().back(), "accepted a suggested snippet (48 characters, seen 3\u00D7)");

    // A phrase shorter than 40 characters is its own label.
    f.type(kPhrase, 3);
    const auto shortOne = f.engine->accept(f.engine->pending().at(0), "ty", "", groupID);
    ASSERT_TRUE(shortOne);
    EXPECT_EQ(shortOne->label, kPhrase);
}

TEST(SuggestionEngine, SwitchingOffEmptiesTheTableButKeepsDismissals)
{
    EngineFixture f;
    f.type(kPhrase, 3);
    f.engine->dismiss(f.engine->pending().at(0));
    EXPECT_TRUE(f.engine->pending().empty());

    f.store.editSettings([](core::Settings& s) { s.suggestions.enabled = false; });
    f.engine->apply();
    EXPECT_EQ(f.calls.back(), "no capture 20");
    EXPECT_TRUE(f.engine->everything().empty());

    f.store.editSettings([](core::Settings& s) { s.suggestions.enabled = true; });
    f.engine->apply();
    EXPECT_EQ(f.calls.back(), "capture 20");
    f.type(kPhrase, 3);
    EXPECT_TRUE(f.engine->pending().empty()); // still dismissed

    f.engine->forgetEverything();
    EXPECT_EQ(f.messages().back(), "suggestion capture cleared");
    f.type(kPhrase, 3);
    EXPECT_EQ(f.engine->pending().size(), 1u);
}
