// SPDX-License-Identifier: GPL-3.0-or-later
// The autostart entry the login switch writes and removes.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/LoginItem.h"

using typlark::app::LoginItem;

TEST(LoginItem, OnWritesTheEntryOffRemovesIt)
{
    QTemporaryDir dir;
    const LoginItem item(dir.path() + "/autostart", QStringLiteral("com.fernquist.typlark"),
                         QStringLiteral("/opt/Typlark/typlark"));
    EXPECT_FALSE(item.isEnabled());
    ASSERT_TRUE(item.enable().ok());
    EXPECT_TRUE(item.isEnabled());
    EXPECT_TRUE(item.file().endsWith(QStringLiteral("/autostart/com.fernquist.typlark.desktop")));
    ASSERT_TRUE(item.disable().ok());
    EXPECT_FALSE(QFile::exists(item.file()));
    EXPECT_FALSE(item.isEnabled());
    EXPECT_TRUE(item.disable().ok()) << "no entry is not a failure";

    // Someone else's entry in the same folder is left alone.
    QFile other(dir.path() + "/autostart/org.example.other.desktop");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    ASSERT_TRUE(item.enable().ok());
    ASSERT_TRUE(item.disable().ok());
    EXPECT_TRUE(other.exists());
}
