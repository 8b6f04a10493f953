// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/Base64.h"
#include "core/Date.h"
#include "core/ManualScheduler.h"
#include "core/Sha256.h"
#include "core/Uuid.h"

using namespace typlark::core;
using namespace std::chrono_literals;

TEST(Iso8601, WritesWholeSecondsAndReadsInternetDateTimes)
{
    // iso8601 drops the .789 instead of rounding it, while iso8601Millis keeps exactly three
    // digits.
    const Date d = dateFromSeconds(1741183629.789); // 2025-03-05T14:07:09.789Z
    EXPECT_EQ(iso8601(d), "2025-03-05T14:07:09Z");
    EXPECT_EQ(iso8601Millis(d), "2025-03-05T14:07:09.789Z");

    struct Case {
        const char* text;
        std::optional<double> seconds;
    };
    // A fractional second is accepted, and a +02:00 offset is subtracted, giving the same instant
    // as 14:07:09Z. 2024 is a leap year, so its 29 February parses; 2025's does not. A space in
    // place of T, a missing zone, prose or an empty text are all refused.
    const Case cases[] = {
        {"2025-03-05T14:07:09Z", 1741183629},
        {"2025-03-05T14:07:09.5Z", 1741183629.5},
        {"2025-03-05T16:07:09+02:00", 1741183629},
        {"2024-02-29T00:00:00Z", 1709164800},
        {"2025-02-29T00:00:00Z", std::nullopt},
        {"5 March 2025", std::nullopt},
        {"2025-03-05 14:07:09Z", std::nullopt},
        {"2025-03-05T14:07:09", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = parseIso8601(c.text);
        ASSERT_EQ(parsed.has_value(), c.seconds.has_value()) << c.text;
        if (parsed) {
            // The seconds are doubles, so a small tolerance absorbs rounding in the fraction.
            EXPECT_NEAR(secondsSinceEpoch(*parsed), *c.seconds, 1e-6) << c.text;
        }
    }
    // A whole-second text survives a parse and rewrite unchanged.
    EXPECT_EQ(iso8601(*parseIso8601(iso8601(d))), iso8601(d));
    // distantPast lies before an instant 10 billion seconds before the epoch, about 317 years.
    EXPECT_LT(distantPast(), dateFromSeconds(-1e10));
}

TEST(Base64, RoundTripsAndRejectsLooseText)
{
    EXPECT_EQ(base64Encode({}), "");
    // One byte gives two characters plus two pads, two bytes give three plus one, and three bytes
    // give four with none.
    EXPECT_EQ(base64Encode({'f'}), "Zg==");
    EXPECT_EQ(base64Encode({'f', 'o'}), "Zm8=");
    EXPECT_EQ(base64Encode({'f', 'o', 'o'}), "Zm9v");
    EXPECT_EQ(*base64Decode("Zm8="), (Bytes{'f', 'o'}));
    // Decoding is strict: missing or surplus padding, a trailing newline, a pad before data, and
    // the URL-safe alphabet are all refused.
    for (const char* bad : {"Zg", "Zg=", "Z===", "Zm9v\n", "Zm=v", "Zm-v", "=Zm9"}) {
        EXPECT_FALSE(base64Decode(bad).has_value()) << bad;
    }
    Bytes all;
    // All 256 byte values make 85 full groups and a final single byte, so every alphabet character
    // and the double-pad tail are exercised.
    for (int i = 0; i < 256; ++i) {
        all.push_back(static_cast<std::uint8_t>(i));
    }
    EXPECT_EQ(*base64Decode(base64Encode(all)), all);
}

TEST(UuidAndHash, UuidWritesUpperCaseReadsAnyCase)
{
    // Lower-case hex is accepted on input, while toString writes upper case.
    const auto id = Uuid::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(id->toString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    // The dashes are required, and G is not a hex digit.
    EXPECT_FALSE(Uuid::fromString("E621E1F8C36C495A93FC0C247A3E6E5F").has_value());
    EXPECT_FALSE(Uuid::fromString("E621E1F8-C36C-495A-93FC-0C247A3E6E5G").has_value());
    const Uuid a = Uuid::random();
    EXPECT_NE(a, Uuid::random());
    // Index 14 is the first character of the third group, the version digit, which random UUIDs
    // set to 4.
    EXPECT_EQ(a.toString()[14], '4');
    // The digest is written as lower-case hex.
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// The published vectors, and lengths either side of where the padding needs
// a second block.
TEST(Sha256, KnownDigests)
{
    // This text is 56 bytes long, the first length whose padding spills into a second block.
    const std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    // The 0x80 marker and the 8-byte length must fit after the message: 55 bytes fit in one
    // 64-byte block and 56 need two; 119 and 120 straddle the step from two blocks to three, while
    // 63 to 65 cross the message's own first block boundary.
    const struct {
        std::string text;
        std::string_view digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {two, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"\xC3\xA9\xE2\x86\x92", "04d4630cd3db3cffd5d551f99e844edcc4dd716925f05300ff91614af5439420"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(65, 'a'), "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
        {std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
        {std::string(120, 'a'), "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
        {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sha256Hex(c.text), c.digest) << c.text.size() << " bytes";
    }
}

TEST(ManualScheduler, RunsDueTasksInOrderAndHonoursCancel)
{
    // Time moves only when advance is called, so due tasks run at predictable points.
    ManualClock clock;
    ManualScheduler scheduler(clock);
    std::vector<int> ran;
    // Traced: cancelled never runs; at 100 ms task 1 runs and schedules 3 for 200 ms, which the
    // same 300 ms advance still reaches; task 2 waits for 500 ms.
    scheduler.schedule(500ms, [&] { ran.push_back(2); });
    auto cancelled = scheduler.schedule(100ms, [&] { ran.push_back(99); });
    scheduler.schedule(100ms, [&] {
        ran.push_back(1);
        scheduler.schedule(100ms, [&] { ran.push_back(3); }); // due at 200 ms
    });
    cancelled.cancel();
    const auto start = clock.now();
    scheduler.advance(300ms);
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));
    EXPECT_EQ(clock.now() - start, 300ms);
    scheduler.advance(200ms);
    EXPECT_EQ(ran, (std::vector<int>{1, 3, 2}));
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}
