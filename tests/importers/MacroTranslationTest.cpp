// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "importers/TextExpanderMacros.h"
#include "importers/TypinatorImporter.h"

using namespace typlark;
using importers::TextExpanderMacros;
using Kind = core::FormField::Kind;

namespace {

// Input text, expected content and expected notes in order.
struct Case {
    const char* text;
    const char* content;
    std::vector<std::string> notes;
};

class TextExpanderContent : public ::testing::TestWithParam<Case> { };

TEST_P(TextExpanderContent, Translates)
{
    const auto& c = GetParam();
    const auto translation = TextExpanderMacros::translate(c.text);
    EXPECT_EQ(translation.content, c.content) << c.text;
    EXPECT_EQ(translation.notes, c.notes) << c.text;
}

// Date math attaches to the next date code: "%@+1D%A" gives "{date +1d EEEE}". "%@reset" drops the
// pending shifts, and in "a %@+1D text %Y" the shift carries past the text to %Y. "%B %e, %Y"
// stays one token, while "%Y    %m" with four spaces becomes two. A shift with no date after it is
// dropped with a note.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, TextExpanderContent,
    ::testing::Values(
        Case{"", "", {}}, Case{"50%% off", "50% off", {}},
        Case{"Total: 100%", "Total: 100%", {"A trailing % was kept as written."}},
        Case{"Hello %|world", "Hello {cursor}world", {}}, Case{"%clipboard!", "{clipboard}!", {}},
        Case{"%m/%d/%Y", "{date MM/dd/yyyy}", {}}, Case{"%B %e, %Y", "{date MMMM d, yyyy}", {}},
        Case{"%1m-%1d", "{date M-d}", {}}, Case{"%H:%M", "{date HH:mm}", {}},
        Case{"%Y    %m", "{date yyyy}    {date MM}", {}}, Case{"%@+1D%A", "{date +1d EEEE}", {}},
        Case{"%@+1D%@-2H%H:%M", "{date +1d -2h HH:mm}", {}}, Case{"%@+1D%@reset%Y", "{date yyyy}", {}},
        Case{"a %@+1D text %Y", "a  text {date +1d yyyy}", {}},
        Case{"%@+3D", "", {"Date math +3d had no date after it and was dropped."}},
        Case{"%@+3D%|", "{cursor}", {"Date math +3d had no date after it and was dropped."}},
        Case{"%@+1X%Y",
             "%@+1X{date yyyy}",
             {"%@ is not a macro Typlark knows; it was kept as written. Replace it with a {key \u2026} token if it "
              "was meant to press a key."}},
        Case{"%filldate:name=Due:format=%d.%m.%Y%", "{Due}d.{date MM.yyyy}%", {"A trailing % was kept as written."}},
        Case{"%fill: %", "", {}}, Case{"%key:TAB%", "{key tab}", {}},
        Case{"%key:menu%", "{key menu}", {"%key:menu% names a key Typlark does not know; it was kept as {key menu}."}},
        Case{"%key:F15%", "{key f15}", {}}, Case{"%fillpart:name=Extra%Yes%fillpartend%", "{#Extra}Yes{/}", {}},
        Case{"%filltop%Body%fillcomplete%", "Body", {}}, Case{"%snippet:Sig%", "{snippet:Sig}", {}},
        // A known macro name wins over the date code of its first letter.
        Case{"%Snippet:sig%", "{snippet:sig}", {}},
        Case{"%foo:bar%",
             "%foo:bar%",
             {"%foo:bar% is a TextExpander macro Typlark does not translate; it is kept as written."}},
        Case{"%^",
             "{key up}",
             {"%^ was read as the up arrow key and became {key up}. TextExpander does not document it; check this "
              "one."}},
        // A line break before the closing % means no bracketed macro.
        Case{"%fill:a\nb%",
             "%fill:a\nb%",
             {"%f is not a macro Typlark knows; it was kept as written. Replace it with a {key \u2026} token if it was "
              "meant to press a key.",
              "A trailing % was kept as written."}},
        Case{"caf\u00e9 %\u0661",
             "caf\u00e9 %\u0661",
             {"%\u0661 is not a macro Typlark knows; it was kept as written. Replace it with a {key \u2026} token if "
              "it was meant to press a key."}}));

TEST(TextExpanderMacros, FillFieldsKeepTheirSettings)
{
    // The default comes first and also heads the list of choices.
    const auto popup = TextExpanderMacros::translate("%fillpopup:name=Size:default=M:S:L%");
    EXPECT_EQ(popup.content, "{Size}");
    ASSERT_EQ(popup.fields.size(), 1u);
    EXPECT_EQ(popup.fields[0].kind, Kind::popup);
    EXPECT_EQ(popup.fields[0].defaultValue, "M");
    EXPECT_EQ(popup.fields[0].choices, (std::vector<std::string>{"M", "S", "L"}));
    EXPECT_TRUE(popup.fields[0].on);

    // A text field's default becomes its only choice.
    const auto text = TextExpanderMacros::translate("%filltext:name=City:default=Paris%");
    ASSERT_EQ(text.fields.size(), 1u);
    EXPECT_EQ(text.fields[0].kind, Kind::text);
    EXPECT_EQ(text.fields[0].choices, std::vector<std::string>{"Paris"});

    const auto date = TextExpanderMacros::translate("%filldate:name=Due:format=yyyy%");
    ASSERT_EQ(date.fields.size(), 1u);
    EXPECT_EQ(date.fields[0].kind, Kind::date);
    EXPECT_EQ(date.fields[0].dateFormat, "yyyy");

    // A field with no name is given the name "Field".
    const auto unnamed = TextExpanderMacros::translate("%fillarea:default=%");
    EXPECT_EQ(unnamed.content, "{Field}");
    EXPECT_EQ(unnamed.fields.at(0).kind, Kind::area);

    // Names that differ only in case make one field, kept under its first spelling, while the
    // content keeps each spelling as written.
    const auto twice = TextExpanderMacros::translate("%fill:City% %fill:city%");
    EXPECT_EQ(twice.content, "{City} {city}");
    ASSERT_EQ(twice.fields.size(), 1u);
    EXPECT_EQ(twice.fields[0].name, "City");

    const auto section = TextExpanderMacros::translate("%fillpart:name=Extra%Yes%fillpartend%");
    EXPECT_EQ(section.fields.at(0).kind, Kind::section);
    // fields() returns the field list without the translated content.
    EXPECT_EQ(TextExpanderMacros::fields("%fill:A% %fill:B%").size(), 2u);
}

TEST(TextExpanderMacros, StrftimeFormats)
{
    EXPECT_EQ(TextExpanderMacros::strftime(""), "");
    EXPECT_EQ(TextExpanderMacros::strftime("%d.%m.%Y"), "dd.MM.yyyy");
    // Codes it does not map, a lone % among them, are kept as written.
    EXPECT_EQ(TextExpanderMacros::strftime("%1d %q %"), "%1d %q %");
}

TEST(TypinatorMacros, Translates)
{
    const auto letter = importers::TypinatorMacros::translate("Dear {{?Name}},{{^}}");
    EXPECT_EQ(letter.content, "Dear {Name},{cursor}");
    ASSERT_EQ(letter.fields.size(), 1u);
    EXPECT_EQ(letter.fields[0].name, "Name");
    EXPECT_TRUE(letter.notes.empty());

    // Names are trimmed, so " First " matches "First" and makes one field. Fields are expected in
    // the order Last, then First.
    const auto names = importers::TypinatorMacros::translate("{{? First }} {{?Last}} {{?First}}");
    EXPECT_EQ(names.content, "{First} {Last} {First}");
    ASSERT_EQ(names.fields.size(), 2u);
    EXPECT_EQ(names.fields[0].name, "Last");
    EXPECT_EQ(names.fields[1].name, "First");

    // {{date}} is translated to {date}, while {{#weekday}} is kept as written and gets the only
    // note.
    const auto unknown = importers::TypinatorMacros::translate("{{date}} {{#weekday}}");
    EXPECT_EQ(unknown.content, "{date} {{#weekday}}");
    EXPECT_EQ(unknown.notes,
              std::vector<std::string>{"A Typinator macro Typlark does not translate was kept as written."});

    // Key names come out in lower case, and {{Clipboard}} matches despite its capital letter.
    EXPECT_EQ(importers::TypinatorMacros::translate("{{tab}}{{return}}{{Clipboard}}{{time}}").content,
              "{key tab}{key return}{clipboard}{time}");
}

} // namespace
