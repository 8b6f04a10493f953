// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <optional>

#include "importers/CSV.h"

using typlark::importers::CSV;
using Rows = std::vector<CSV::Row>;

namespace {

// One row of the parse table: name becomes the test's suffix, text and separator go to CSV::parse,
// and rows is the exact result expected, row by row and field by field.
struct Case {
    const char* name;
    std::string text;
    char separator;
    Rows rows;
};

// Gives each Case its own test, so a failing case reports its name instead of stopping the others.
class CSVParse : public ::testing::TestWithParam<Case> { };

TEST_P(CSVParse, Splits)
{
    // Uses the two-argument parse, so the default quoting applies; in the last case below, a
    // backslash is plain text and the quote after "C:\dir\" closes the field.
    EXPECT_EQ(CSV::parse(GetParam().text, GetParam().separator), GetParam().rows);
}

// Edge cases in the table: "a\n\n\nb\n" gives two rows, since blank lines make none; an
// unterminated quote swallows the rest of the text, so "\"a,b\nc" is one field holding a comma and
// a line break; a lone CR, a lone LF and CRLF each end a row.
INSTANTIATE_TEST_SUITE_P(
    Tokenizer, CSVParse,
    ::testing::Values(Case{"empty", "", ',', {}}, Case{"plain", "a,b\nc,d", ',', {{"a", "b"}, {"c", "d"}}},
                      Case{"crlf", "a,b\r\nc,d\r\n", ',', {{"a", "b"}, {"c", "d"}}},
                      Case{"quotes", "a,\"b \"\"x\"\", c\",d", ',', {{"a", "b \"x\", c", "d"}}},
                      Case{"quoted line break", "\"a\nb\",c\n", ',', {{"a\nb", "c"}}},
                      Case{"quote inside a field is plain", "ab\"c,d", ',', {{"ab\"c", "d"}}},
                      Case{"unterminated quote runs on", "\"a,b\nc", ',', {{"a,b\nc"}}},
                      Case{"quote at the very end", "\"a\"", ',', {{"a"}}},
                      Case{"blank lines give no row", "a\n\n\nb\n", ',', {{"a"}, {"b"}}},
                      Case{"empty fields stay", ",\n", ',', {{"", ""}}},
                      Case{"no trimming", " a , b ", ',', {{" a ", " b "}}},
                      Case{"tabs", "a\tb,c\td", '\t', {{"a", "b,c", "d"}}},
                      Case{"cr line ends", "a,b\rc,d\r", ',', {{"a", "b"}, {"c", "d"}}},
                      Case{"cr, lf and crlf mixed", "a\rb\nc\r\nd", ',', {{"a"}, {"b"}, {"c"}, {"d"}}},
                      Case{"a backslash before a closing quote stays", R"("C:\dir\",x)", ',', {{R"(C:\dir\)", "x"}}}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so every other character
        // becomes '_', e.g. "cr, lf and crlf mixed" becomes "cr__lf_and_crlf_mixed".
        std::string name = info.param.name;
        for (auto& c : name) {
            // The cast keeps std::isalnum away from negative char values, which it does not
            // accept.
            if (!std::isalnum(static_cast<unsigned char>(c))) {
                c = '_';
            }
        }
        return name;
    });

// preferred breaks a tie between separators; layout is nullopt when no separator gives agreeing
// rows of two or more fields.
struct LayoutCase {
    const char* name;
    std::string text;
    char preferred;
    std::optional<CSV::Layout> layout;
};

TEST(CSVLayout, TheSeparatorTheRowsAgreeOn)
{
    // Worked example for the semicolon case: split on ';' each of the three rows has 3 fields,
    // while split on ',' they have 2, 1 and 4, so ';' wins with 3 even though ',' was preferred.
    const std::vector<LayoutCase> cases{
        {"commas", "a,b\nc,d\n", '\t', CSV::Layout{',', 2}},
        {"semicolons with commas in the text", "a;b, c;d\ne;f;g\nh;i, j, k;l\n", ',', CSV::Layout{';', 3}},
        {"tabs with commas in the text", "a\tb, c\nd\te\n", ',', CSV::Layout{'\t', 2}},
        {"quoted separators do not count", "\"a,b\";c\n\"d,e\";f\n", ',', CSV::Layout{';', 2}},
        {"a tie goes to the preferred", "a\tb,c\n", ',', CSV::Layout{',', 2}},
        {"a tie goes to the preferred tab", "a\tb,c\n", '\t', CSV::Layout{'\t', 2}},
        {"most rows win over a stray one", "a,b\nc,d\ne,f,g\nh,i\n", '\t', CSV::Layout{',', 2}},
        // With commas the quoted line breaks split into rows of their own,
        // two of which happen to agree.
        {"quoted line breaks", "abbreviation;snippet\nloop;\"for (a, b) {\n  x(a, b);\n  y(a, b);\n}\"\n", ',',
         CSV::Layout{';', 2}},
        {"quotes after backslashes", "a,\"<a href=\\\"x\\\">y, z</a>\"\nb,\"say \\\"hi\\\"\"\n", ',',
         CSV::Layout{',', 2, CSV::Quotes::backslash}},
        {"no separator", "abc\ndef\n", ',', std::nullopt},
        {"one field a row", "a,\nb\nc\n", ',', std::nullopt},
    };
    // Streaming the name makes a failure say which case broke, since all cases share one test.
    for (const auto& c : cases) {
        EXPECT_EQ(CSV::detectLayout(c.text, c.preferred), c.layout) << c.name;
    }
}

TEST(CSVQuotes, BackslashedQuotesAreToldFromAFieldEndingInABackslash)
{
    struct QuoteCase {
        const char* name;
        std::string text;
        bool backslash;
    };
    // In the "field ending in a backslash" case each backslash is followed by the closing quote
    // and then a separator or the line end, so no backslash escapes anything and the answer is
    // false.
    const std::vector<QuoteCase> cases{
        {"a quote after a backslash inside the text", R"(a,"<a href=\"x\">y</a>")", true},
        {"one at the start of a field's text", R"(a,"\"hi\" she said")", true},
        {"doubled quotes", R"(a,"say ""hi""")", false},
        {"a field ending in a backslash",
         R"("C:\dir\",x)"
         "\n"
         R"("D:\",y)",
         false},
        {"a backslash outside quotes", R"(a\"b,c)", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CSV::escapesQuotesWithBackslash(c.text, ','), c.backslash) << c.name;
    }
    // With Quotes::backslash, \" inside a quoted field is a literal quote and the comma after it
    // stays in the field.
    EXPECT_EQ(CSV::parse(R"(a,"say \"hi\", then go")", ',', CSV::Quotes::backslash),
              (Rows{{"a", R"(say "hi", then go)"}}));
}

TEST(CSVQuotes, AQuoteNeverClosedIsReportedWithItsLine)
{
    // forEachRow calls the callback once per row and goes on while it returns true; its result is
    // the line number of a quote left open, or nothing.
    const auto count = [](std::string_view text) {
        std::size_t rows = 0;
        const auto unclosed = CSV::forEachRow(text, ',', [&rows](CSV::Row&) {
            ++rows;
            return true;
        });
        return std::pair{rows, unclosed};
    };
    EXPECT_EQ(count("a,1\nb,\"2\nc,3\nd,4\n"), (std::pair{std::size_t{2}, std::optional<std::size_t>(2)}));
    EXPECT_EQ(count("a,1\r\nb,\"2\r\n\"\r\nc,\"3"), (std::pair{std::size_t{3}, std::optional<std::size_t>(4)}));
    // A quoted line break that is closed on the next line is no fault, so no line is reported.
    EXPECT_EQ(count("a,\"1\nx\"\nb,2\n"), (std::pair{std::size_t{2}, std::optional<std::size_t>()}));
}

} // namespace
