// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "SnippetBuilder.h"
#include "app/expansion/FillInFormModel.h"
#include "tokens/TokenRenderer.h"

using namespace typlark;
using app::FormModel;
using Kind = core::FormField::Kind;

namespace {

// Builds one form field from its parts; `on` only matters for toggle and section kinds and
// `dateFormat` only for date fields, as the tests below use them.
core::FormField field(std::string name, Kind kind, std::string defaultValue = {}, std::vector<std::string> choices = {},
                      bool on = false, std::string dateFormat = {})
{
    core::FormField f;
    f.name = std::move(name);
    f.kind = kind;
    f.defaultValue = std::move(defaultValue);
    f.choices = std::move(choices);
    f.on = on;
    f.dateFormat = std::move(dateFormat);
    return f;
}

// Every model in these tests uses the abbreviation ";sig"; only the content varies.
core::Snippet snippet(std::string content)
{
    return test::SnippetBuilder(";sig", std::move(content));
}

// The pipeline's render callback: the content with the form's answers.
FormModel::Render renderer(int* calls = nullptr)
{
    return [calls](const FormModel& model) {
        // `calls` is optional: when given, it counts every render, which lets tests prove the
        // model renders once on construction and once per real change.
        if (calls) {
            ++*calls;
        }
        tokens::RenderContext context;
        context.fillIns = model.values();
        context.sections = model.sections();
        return tokens::TokenRenderer::render(model.snippet().content, context).text();
    };
}

// A fixed clock and time zone, so date fields render the same on every machine and in every zone.
tokens::RenderContext at2031()
{
    tokens::RenderContext context;
    context.now = core::Date{} + std::chrono::seconds(1'924'992'000); // 2031-01-01 UTC
    context.timeZone = "UTC";
    return context;
}

} // namespace

TEST(FormModel, EveryFieldKindStartsAsItsKindSays)
{
    // Covers every kind: toggle and section answers land in sections(), the rest in values(). A
    // popup with no default takes its first choice (Tone becomes warm), a default outside the
    // choices is kept (Size stays huge), and a popup without choices starts empty.
    const std::vector<core::FormField> fields{
        field("Name", Kind::text, "Ada"),
        field("Note", Kind::area, "line one\nline two"),
        field("Tone", Kind::popup, "", {"warm", "dry"}),
        field("Size", Kind::popup, "huge", {"small", "large"}),
        field("Empty", Kind::popup),
        field("Year", Kind::date, "", {}, false, "yyyy"),
        field("Urgent", Kind::toggle, "", {}, true),
        field("PS", Kind::section, "", {}, false),
    };
    int calls = 0;
    FormModel model(snippet("{Name}"), fields, renderer(&calls), at2031());
    EXPECT_EQ(model.values(),
              (std::map<std::string, std::string>{{"Name", "Ada"},
                                                  {"Note", "line one\nline two"},
                                                  {"Tone", "warm"},
                                                  {"Size", "huge"},
                                                  {"Empty", ""},
                                                  {"Year", "2031"}}));
    EXPECT_EQ(model.sections(), (std::map<std::string, bool>{{"Urgent", true}, {"PS", false}}));
    EXPECT_EQ(model.preview(), "Ada");
    // The constructor renders the preview exactly once.
    EXPECT_EQ(calls, 1);
}

TEST(FormModel, NoFieldsStillRendersThePreviewOnce)
{
    int calls = 0;
    FormModel model(snippet("plain"), {}, renderer(&calls));
    EXPECT_TRUE(model.values().empty());
    EXPECT_TRUE(model.sections().empty());
    EXPECT_EQ(model.preview(), "plain");
    EXPECT_EQ(calls, 1);
}

TEST(FormModel, FieldsOfOneNameShareOneEntryTheLaterDefaultWins)
{
    // Both fields share the key Who, so the map holds one entry; the area's default comes second
    // and overwrites the text field's.
    FormModel model(snippet("{Who}"), {field("Who", Kind::text, "first"), field("Who", Kind::area, "second")},
                    renderer());
    EXPECT_EQ(model.values().size(), 1u);
    EXPECT_EQ(model.value("Who"), "second");
    EXPECT_EQ(model.preview(), "second");
}

TEST(FormModel, ValueAndToggleOfOneNameDoNotClash)
{
    // Text answers and toggle answers live in separate maps, so one name can hold a string and a
    // flag at once.
    FormModel model(snippet("x"), {field("Both", Kind::text, "t"), field("Both", Kind::toggle, "", {}, false)},
                    renderer());
    EXPECT_EQ(model.value("Both"), "t");
    EXPECT_FALSE(model.section("Both"));
}

TEST(FormModel, EditsStoreAndReRenderAtOnce)
{
    int calls = 0;
    int changes = 0;
    FormModel model(
        snippet("Dear {Name},{#PS} P.S. {Extra}{/}"),
        {field("Name", Kind::text, "Bo"), field("PS", Kind::section, "", {}, true), field("Extra", Kind::text, "hi")},
        renderer(&calls));
    // `changed` fires once for each edit that alters a stored answer.
    model.changed = [&changes] { ++changes; };
    EXPECT_EQ(model.preview(), "Dear Bo, P.S. hi");

    model.setValue("Name", "Bob");
    EXPECT_EQ(model.value("Name"), "Bob");
    EXPECT_EQ(model.preview(), "Dear Bob, P.S. hi");
    model.setSection("PS", false);
    EXPECT_EQ(model.preview(), "Dear Bob,");
    // Three renders: one from the constructor and one for each edit; two changes, one for each
    // edit.
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(changes, 2);

    // An equal value changes nothing and renders nothing.
    model.setValue("Name", "Bob");
    model.setSection("PS", false);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(changes, 2);
}

TEST(FormModel, MissingEntriesReadAsEmptyAndOn)
{
    FormModel model(snippet("x"), {}, renderer());
    // An unknown name reads as empty text, while an unknown section counts as on.
    EXPECT_EQ(model.value("Nope"), "");
    EXPECT_TRUE(model.section("Nope"));
}

TEST(FormModel, DateFieldIsTextOnceMade)
{
    // The format "yyyy" turns the fixed clock into just the year.
    FormModel model(snippet("{When}"), {field("When", Kind::date, "", {}, false, "yyyy")}, renderer(), at2031());
    EXPECT_EQ(model.value("When"), "2031");
    // Once made, the date is an ordinary string: any text is accepted and rendered as it stands.
    model.setValue("When", "next Tuesday");
    EXPECT_EQ(model.values().at("When"), "next Tuesday");
    EXPECT_EQ(model.preview(), "next Tuesday");

    // No format: the date token's own default.
    FormModel plain(snippet("x"), {field("D", Kind::date)}, renderer(), at2031());
    EXPECT_EQ(plain.value("D"), "January 1, 2031");
}
