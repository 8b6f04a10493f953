// SPDX-License-Identifier: GPL-3.0-or-later
// Runs against the test desktop's unlocked gnome-keyring.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "app/expansion/ProviderKeys.h"
#include "platform/linux/SecretServiceKeychain.h"

using namespace typlark;
using Provider = core::AIRequest::Provider;

TEST(SecretServiceKeychain, WriteHasReadReplaceDelete)
{
    platform::SecretServiceKeychain keychain("com.fernquist.typlark.test");
    const std::string account = "anthropic-api-key";
    ASSERT_TRUE(keychain.write(account, "").ok()); // nothing there yet is fine
    EXPECT_FALSE(keychain.has(account));
    EXPECT_FALSE(keychain.read(account));

    const auto saved = keychain.write(account, "sk-ant-ü-1");
    ASSERT_TRUE(saved.ok()) << saved.error().message();
    EXPECT_TRUE(keychain.has(account));
    EXPECT_EQ(keychain.read(account), "sk-ant-ü-1");

    ASSERT_TRUE(keychain.write(account, "sk-ant-2").ok());
    EXPECT_EQ(keychain.read(account), "sk-ant-2");

    // Another service or account is another item.
    platform::SecretServiceKeychain other("com.fernquist.typlark.other");
    EXPECT_FALSE(other.has(account));
    EXPECT_FALSE(keychain.has("openai-api-key"));

    ASSERT_TRUE(keychain.write(account, "").ok());
    EXPECT_FALSE(keychain.has(account));
    EXPECT_FALSE(keychain.read(account));
}

TEST(SecretServiceKeychain, ProviderKeysUseTheirAccounts)
{
    platform::SecretServiceKeychain keychain("com.fernquist.typlark.test");
    app::ProviderKeys keys(keychain);
    ASSERT_TRUE(keys.write(Provider::openai, "sk-oai").ok());
    EXPECT_TRUE(keychain.has("openai-api-key"));
    EXPECT_FALSE(keys.has(Provider::anthropic));
    EXPECT_EQ(keys.read(Provider::openai), "sk-oai");
    ASSERT_TRUE(keys.write(Provider::openai, "").ok());
    EXPECT_FALSE(keys.has(Provider::openai));
}

// Without a Secret Service nothing is stored and the sentence says so. Run in
// a fresh copy of this binary whose session bus does not exist, since
// libsecret keeps its first connection for the life of the process.
TEST(SecretServiceKeychain, NoSecretServiceFailsWithASentence)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/typlark-bus", 1);
        ::setenv("TYPLARK_KEYCHAIN_CHILD", "1", 1);
        ::execl("/proc/self/exe", "keychain-child", "--gtest_filter=SecretServiceKeychainChild.*",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SecretServiceKeychainChild, WriteFailsWithoutAService)
{
    if (!std::getenv("TYPLARK_KEYCHAIN_CHILD")) {
        GTEST_SKIP() << "runs only in the child of NoSecretServiceFailsWithASentence";
    }
    platform::SecretServiceKeychain keychain("com.fernquist.typlark.test");
    const auto saved = keychain.write("openai-api-key", "sk");
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().code, platform::KeychainError::Code::noSecretService) << saved.error().detail;
    EXPECT_EQ(saved.error().message(),
              "No secret store is running (such as GNOME Keyring or KWallet), so the key was not saved.");
    EXPECT_FALSE(keychain.has("openai-api-key"));
    EXPECT_FALSE(keychain.read("openai-api-key"));
}
