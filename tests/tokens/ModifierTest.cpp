// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "tokens/Modifier.h"

using namespace typlark::tokens;

TEST(Modifier, Table)
{
    struct Case {
        const char* name;
        const char* value;
        const char* expected;
    };
    const Case cases[] = {
        {"uppercase",
         "stra\xC3\x9F"
         "e",
         "STRASSE"},
        {"upper", "abc", "ABC"},
        {"UPPER", "abc", "ABC"},
        {"lowercase",
         "\xC3\x80"
         "B",
         "\xC3\xA0"
         "b"},
        {"lower", "ABC", "abc"},
        {"capitalize", "\xC3\xA9lan vital", "\xC3\x89lan vital"},
        {"capitalize",
         "e\xCC\x81"
         "cole",
         "E\xCC\x81"
         "cole"},
        {"capitalize", "hELLO", "HELLO"},
        {"capitalize", "", ""},
        {"titlecase", "hello wORLD", "Hello World"},
        {"title", "\xC3\xA9t\xC3\xA9 \xC3\xA0 paris", "\xC3\x89t\xC3\xA9 \xC3\x80 Paris"},
        {"trim", "\n\t hi there \xC2\xA0\r\n", "hi there"},
        {"trim", " \n ", ""},
        {"urlencode", "a b&c/d?e=f", "a%20b%26c%2Fd%3Fe%3Df"},
        {"url", "-._~", "-._~"},
        {"url", "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC 42", "caf\xC3\xA9%20\xE6\x97\xA5\xE6\x9C\xAC%2042"},
        {"url", "\xF0\x9F\x98\x80", "%F0%9F%98%80"},
        {"url", "100%", "100%25"},
        {"jsonescape", "say \"hi\"\\\n\t\r", "say \\\"hi\\\"\\\\\\n\\t\\r"},
        {"json",
         "\x01\x1f"
         "\x7f"
         "\xC3\xA9/",
         "\\u0001\\u001f\x7f\xC3\xA9/"},
        {"firstline", "\n\n  first\nsecond", "  first"},
        {"first", "\r\nx\r\ny", "x"},
        {"first",
         "a\xE2\x80\xA8"
         "b",
         "a"},
        {"first",
         "\xC2\x85\x0B\x0C"
         "z",
         "z"},
        {"first", "only", "only"},
        {"first", "\n\n", ""},
        {"bogus", " As Is ", " As Is "},
        {"", "x", "x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Modifier::apply(c.name, c.value), c.expected) << c.name << " " << c.value;
    }
    // The count of names is fixed at eight, matching the eight long names in the table, so a new
    // modifier must also change this number.
    EXPECT_EQ(Modifier::names.size(), 8u);
}
