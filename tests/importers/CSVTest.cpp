// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "importers/CSV.h"

using typlark::importers::CSV;
using Rows = std::vector<CSV::Row>;

namespace {

struct Case {
    const char* name;
    std::string text;
    char separator;
    Rows rows;
};

class CSVParse : public ::testing::TestWithParam<Case> { };

TEST_P(CSVParse, Splits)
{
    EXPECT_EQ(CSV::parse(GetParam().text, GetParam().separator), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(Tokenizer, CSVParse,
                         ::testing::Values(Case{"empty", "", ',', {}},
                                           Case{"plain", "a,b\nc,d", ',', {{"a", "b"}, {"c", "d"}}},
                                           Case{"crlf", "a,b\r\nc,d\r\n", ',', {{"a", "b"}, {"c", "d"}}},
                                           Case{"quotes", "a,\"b \"\"x\"\", c\",d", ',', {{"a", "b \"x\", c", "d"}}},
                                           Case{"quoted line break", "\"a\nb\",c\n", ',', {{"a\nb", "c"}}},
                                           Case{"quote inside a field is plain", "ab\"c,d", ',', {{"ab\"c", "d"}}},
                                           Case{"unterminated quote runs on", "\"a,b\nc", ',', {{"a,b\nc"}}},
                                           Case{"quote at the very end", "\"a\"", ',', {{"a"}}},
                                           Case{"blank lines give no row", "a\n\n\nb\n", ',', {{"a"}, {"b"}}},
                                           Case{"empty fields stay", ",\n", ',', {{"", ""}}},
                                           Case{"no trimming", " a , b ", ',', {{" a ", " b "}}},
                                           Case{"tabs", "a\tb,c\td", '\t', {{"a", "b,c", "d"}}}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (auto& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

} // namespace
