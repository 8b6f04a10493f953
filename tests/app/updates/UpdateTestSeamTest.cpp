// SPDX-License-Identifier: GPL-3.0-or-later
// Built twice, as a release build (TYPLARK_TEST_SEAMS=0) and as a
// development build (1), each with its own copy of the seam reader.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/updates/UpdateTestSeam.h"

using typlark::app::updates::UpdateTestSeam;

namespace {

struct Variables {
    const char* feed;
    const char* key;
};

void set(const Variables& v)
{
    for (const auto& [name, value] :
         {std::pair{"TYPLARK_UPDATE_TEST_FEED", v.feed}, std::pair{"TYPLARK_UPDATE_TEST_PUBLIC_KEY", v.key}}) {
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
}

TEST(UpdateTestSeam, OnlyABuildWithTestSeamsTakesTheFeedAndKeyFromTheEnvironment)
{
    set({"http://127.0.0.1:9/appcast.xml", "dGVzdCBrZXk="});
    const auto seam = UpdateTestSeam::fromEnvironment();
#if TYPLARK_TEST_SEAMS
    ASSERT_TRUE(seam);
    EXPECT_EQ(seam->feedURL, "http://127.0.0.1:9/appcast.xml");
    EXPECT_EQ(seam->publicKey, "dGVzdCBrZXk=");
#else
    EXPECT_FALSE(seam) << "a release build took a feed from the environment";
#endif

    // A key without a feed, or an empty feed, is no seam in any build.
    for (const Variables& v : {Variables{nullptr, "dGVzdCBrZXk="}, Variables{"", "dGVzdCBrZXk="}}) {
        set(v);
        EXPECT_FALSE(UpdateTestSeam::fromEnvironment());
    }
#if TYPLARK_TEST_SEAMS
    // A feed without a key still counts: the updater then refuses to start.
    set({"http://127.0.0.1:9/appcast.xml", nullptr});
    const auto keyless = UpdateTestSeam::fromEnvironment();
    ASSERT_TRUE(keyless);
    EXPECT_EQ(keyless->publicKey, "");
#endif
    set({nullptr, nullptr});
}

} // namespace
