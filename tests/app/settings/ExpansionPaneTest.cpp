// SPDX-License-Identifier: GPL-3.0-or-later
// The Expansion pane on a temporary library: what each control stores, in
// which order it confirms and rebuilds, and what it shows.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include "PaneLookup.h"
#include "SettingsFixture.h"
#include "app/settings/ExampleLine.h"
#include "app/settings/ExpansionPane.h"
#include "core/Snippet.h"
#include "ui/DeckSwitch.h"
#include "ui/TokenLabel.h"

using namespace typlark;
using namespace std::chrono_literals;
using app::ExpansionPane;

namespace {

// Each rebuild records the prefix stored at that moment and whether the toast was already visible,
// so `order` shows that a text field writes the store and shows its toast before the matcher is
// rebuilt. The expansion switch stores its state through `setExpansionEnabled`. The near-miss is
// whatever the test puts in `nearMiss`, and it is re-read when `expansionChanged` is published.
struct ExpansionFixture : test::SettingsFixture {
    int rebuilds = 0;
    std::vector<std::string> order;
    std::vector<bool> enabledCalls;
    std::optional<app::SettingsNearMiss> nearMiss;
    core::Signal<> expansionChanged;

    ExpansionFixture()
    {
        services.rebuildMatcher = [this] {
            ++rebuilds;
            order.push_back(std::string("rebuild with prefix ") + store.settings().globalPrefix
                            + (toast.visible() ? " after the toast" : " before the toast"));
        };
        services.setExpansionEnabled = [this](bool on) {
            enabledCalls.push_back(on);
            store.editSettings([on](core::Settings& s) { s.expansionEnabled = on; });
        };
        services.lastNearMiss = [this] { return nearMiss; };
        services.expansionChanged = &expansionChanged;
    }
    QLineEdit* edit(QWidget& pane, const QString& name) { return test::titled<QLineEdit>(pane, name); }
    // Advancing two seconds hides the toast, so the next step can check that a no-op edit shows
    // none.
    void settle()
    {
        scheduler.advance(2s); // the toast hides
    }
};

} // namespace

// A value equal to the stored one after cleaning stores nothing, rebuilds nothing and shows no
// toast.
TEST(ExpansionPane, TextFieldsStoreTheirCleanedValueOnce)
{
    ExpansionFixture f;
    ExpansionPane pane(f.services, f.toast);
    EXPECT_EQ(f.rebuilds, 0) << "loading the fields stores nothing";
    EXPECT_FALSE(f.toast.visible());

    auto* prefix = f.edit(pane, QStringLiteral("Abbreviation prefix"));
    ASSERT_TRUE(prefix);
    prefix->setText(QStringLiteral("  //  "));
    EXPECT_EQ(f.store.settings().globalPrefix, "//");
    EXPECT_EQ(prefix->text(), QStringLiteral("  //  ")) << "the field keeps what was typed";
    EXPECT_EQ(f.order, std::vector<std::string>{"rebuild with prefix // after the toast"});

    f.settle();
    prefix->setText(QStringLiteral("//")); // the same value, trimmed
    EXPECT_EQ(f.rebuilds, 1);
    EXPECT_FALSE(f.toast.visible());

    prefix->setText(QString());
    EXPECT_EQ(f.store.settings().globalPrefix, "");
    // Clearing the prefix is a real change: an empty prefix is stored and a second rebuild runs.
    EXPECT_EQ(f.rebuilds, 2);

    auto* custom = f.edit(pane, QStringLiteral("Other characters"));
    custom->setText(QStringLiteral(", ; /"));
    // Custom characters lose every space, not only the outer ones: ", ; /" is stored as ",;/". The
    // later ",;/ " is then a no-op.
    EXPECT_EQ(f.store.settings().terminators.custom, ",;/");
    f.settle();
    custom->setText(QStringLiteral(",;/ "));
    EXPECT_FALSE(f.toast.visible());

    auto* trigger = f.edit(pane, QStringLiteral("Open the list when I type"));
    trigger->setText(QStringLiteral(" ;; "));
    EXPECT_EQ(f.store.settings().inlineSearchTrigger, ";;");
    EXPECT_FALSE(f.toast.visible()) << ";; is the default already";
    trigger->setText(QString());
    EXPECT_EQ(f.store.settings().inlineSearchTrigger, "");
    // An empty trigger is stored as empty and does show the toast, unlike " ;; ", which cleans to
    // the current value.
    EXPECT_TRUE(f.toast.visible());
}

TEST(ExpansionPane, KeysWarningAndExample)
{
    ExpansionFixture f;
    f.store.editSettings([](core::Settings& s) {
        s.globalPrefix = ";";
        // Only Tab is on, so the example names Tab as its key.
        s.terminators = core::Terminators{true, false, false, false, ""};
    });
    ExpansionPane pane(f.services, f.toast);
    auto example = [&] { return test::allOf<app::ExampleLine>(pane).front()->summary(); };
    EXPECT_EQ(example(), QStringLiteral(";sig then Tab → Signature, stored as sig"));
    EXPECT_FALSE(test::visibleNamed(pane, QStringLiteral("no-keys")));

    test::titled<QCheckBox>(pane, QStringLiteral("Tab"))->click();
    EXPECT_FALSE(f.store.settings().terminators.tab);
    EXPECT_EQ(f.rebuilds, 1);
    // With no key left, the "no-keys" warning appears and the example falls back to "an expansion
    // key". A single custom character is enough to clear the warning.
    EXPECT_TRUE(test::visibleNamed(pane, QStringLiteral("no-keys")));
    EXPECT_EQ(example(), QStringLiteral(";sig then an expansion key → Signature, stored as sig"));

    f.edit(pane, QStringLiteral("Other characters"))->setText(QStringLiteral("!"));
    EXPECT_FALSE(test::visibleNamed(pane, QStringLiteral("no-keys")));
    EXPECT_EQ(example(), QStringLiteral(";sig then ! → Signature, stored as sig"));

    // A snippet on the library's prefix becomes the example.
    core::SnippetGroup own;
    // The chosen example snippet is the first one whose abbreviation gets the prefix. "Own" turns
    // the prefix off for its whole group, so "nope" is passed over. In "Mine", the snippet with no
    // abbreviation and "out", which opts out, are passed over too. That leaves "addr", typed as
    // ";addr".
    own.id = core::Uuid::random();
    own.name = "Own";
    own.prefixMode = core::PrefixMode::none;
    core::Snippet skipped;
    skipped.abbreviation = "nope";
    core::SnippetGroup mine;
    mine.id = core::Uuid::random();
    mine.name = "Mine";
    core::Snippet optedOut;
    optedOut.abbreviation = "out";
    optedOut.prefixMode = core::PrefixMode::none;
    core::Snippet addr;
    addr.abbreviation = "addr";
    addr.label = "Address";
    core::Snippet empty;
    for (core::Snippet* s : {&skipped, &optedOut, &addr, &empty}) {
        s->id = core::Uuid::random();
    }
    own.snippets = {skipped};
    mine.snippets = {empty, optedOut, addr};
    own.order = 0;
    mine.order = 1;
    f.store.add(own);
    f.store.add(mine);
    EXPECT_EQ(ExpansionPane::example(f.store), (ExpansionPane::Example{";addr", "addr", "Address"}));
}

TEST(ExpansionPane, FirstKeyNameTable)
{
    // Tab wins, then Space, then Return. Past those, the custom text's first character is named,
    // whether or not the fourth flag is set. It is taken as a whole character, so "😀" is not
    // split. With no custom text, the fourth flag alone gives "a punctuation mark", and nothing at
    // all gives "an expansion key".
    const std::pair<core::Terminators, const char*> cases[] = {
        {{true, true, true, true, ";"}, "Tab"},
        {{false, true, true, false, ""}, "Space"},
        {{false, false, true, false, ""}, "Return"},
        {{false, false, false, true, ";"}, ";"},
        {{false, false, false, true, ""}, "a punctuation mark"},
        {{false, false, false, false, "😀x"}, "😀"},
        {{false, false, false, false, ""}, "an expansion key"},
    };
    for (const auto& [keys, name] : cases) {
        EXPECT_EQ(ExpansionPane::firstKeyName(keys), QString::fromUtf8(name)) << name;
    }
}

TEST(ExpansionPane, RelativeTable)
{
    // `now` sits fifty years past the epoch, so subtracting up to 48 hours stays well inside the
    // range.
    const core::Date now = core::Date{} + std::chrono::hours(24 * 365 * 50);
    // Anything under 60 s, including a time in the future (-30 s), is "a moment ago". Minutes
    // round down (3599 s gives 59), and from one hour on, the text switches to a clock time.
    const std::pair<std::chrono::seconds, QString> cases[] = {
        {-30s, QStringLiteral("a moment ago")}, {0s, QStringLiteral("a moment ago")},
        {59s, QStringLiteral("a moment ago")},  {60s, QStringLiteral("1 min ago")},
        {3599s, QStringLiteral("59 min ago")},
    };
    for (const auto& [ago, words] : cases) {
        EXPECT_EQ(ExpansionPane::relative(now - ago, now), words) << ago.count();
    }
    EXPECT_TRUE(ExpansionPane::relative(now - 3600s, now).startsWith(QStringLiteral("at ")));
    EXPECT_TRUE(ExpansionPane::relative(now - 48h, now).startsWith(QStringLiteral("at ")));
}

TEST(ExpansionPane, UndoStepperKeepsItsRange)
{
    // The shown value is floored and kept to 1..15 (2.9 gives 2, 0 gives 1, 400 gives 15). NaN and
    // -infinity show the default 3, while a huge finite value clamps to 15.
    for (const auto& [stored, shown] : std::vector<std::pair<double, int>>{
             {3.0, 3}, {2.9, 2}, {0.0, 1}, {400.0, 15}, {std::nan(""), 3}, {-INFINITY, 3}, {1e300, 15}}) {
        EXPECT_EQ(ExpansionPane::undoShown(stored), shown) << stored;
    }
    ExpansionFixture f;
    f.store.editSettings([](core::Settings& s) { s.undoSeconds = 14; });
    ExpansionPane pane(f.services, f.toast);
    auto* longer = test::titled(pane, QStringLiteral("Longer"));
    // From 14, "Longer" reaches the top of 15 and disables itself.
    longer->click();
    EXPECT_EQ(f.store.settings().undoSeconds, 15);
    EXPECT_FALSE(longer->isEnabled());
    // A NaN stored under the pane steps from the default 3, so "Shorter" stores 2.
    f.store.editSettings([](core::Settings& s) { s.undoSeconds = std::nan(""); });
    test::titled(pane, QStringLiteral("Shorter"))->click();
    EXPECT_EQ(f.store.settings().undoSeconds, 2) << "a broken value steps from the default";
}

TEST(ExpansionPane, SwitchGoesThroughTheApplicationAndNearMissShows)
{
    ExpansionFixture f;
    ExpansionPane pane(f.services, f.toast);
    for (auto* s : test::allOf<ui::DeckSwitch>(pane)) {
        if (s->accessibleName() == QStringLiteral("Expand snippets")) {
            s->click();
        }
    }
    // The switch goes only through `setExpansionEnabled`, once and with false. It shows the toast
    // but triggers no rebuild.
    EXPECT_EQ(f.enabledCalls, std::vector<bool>{false});
    EXPECT_TRUE(f.toast.visible());
    EXPECT_EQ(f.rebuilds, 0) << "the switch does not rebuild";

    EXPECT_FALSE(test::visibleNamed(pane, QStringLiteral("near-miss")));
    // The near-miss stays hidden until `expansionChanged` is published. At 90 s old it reads "1
    // min ago", since minutes round down.
    f.nearMiss = app::SettingsNearMiss{"Signature", ";sig", "Space", f.clock.now() - 90s};
    f.expansionChanged.publish();
    auto* heading = dynamic_cast<ui::TokenLabel*>(test::visibleNamed(pane, QStringLiteral("near-miss-heading")));
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->fullText(), QStringLiteral(";sig did not expand 1 min ago"));
}
