// SPDX-License-Identifier: GPL-3.0-or-later
// Finding IBus's bus, and what counts as a plain keyboard layout.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <unistd.h>

#include "QtPath.h"
#include "TempDir.h"
#include "platform/linux/DBusInputMethodState.h"

using typlark::platform::DBusInputMethodState;

TEST(DBusInputMethodStateTest, PlainLayoutsAreNotInputMethods)
{
    EXPECT_TRUE(DBusInputMethodState::isPlainLayout("xkb:us::eng"));
    EXPECT_TRUE(DBusInputMethodState::isPlainLayout("xkb:de:nodeadkeys:ger"));
    EXPECT_FALSE(DBusInputMethodState::isPlainLayout("anthy"));
    EXPECT_FALSE(DBusInputMethodState::isPlainLayout("libpinyin"));
}

// Only the address file of a daemon that still runs counts; with none,
// nothing is composing.
TEST(DBusInputMethodStateTest, TheAddressComesFromALiveDaemonsFile)
{
    const typlark::test::TempDir folder;
    const QString config = typlark::test::qtPath(folder.path());
    qunsetenv("IBUS_ADDRESS");
    qputenv("XDG_CONFIG_HOME", config.toUtf8());
    EXPECT_TRUE(DBusInputMethodState::ibusAddress().isEmpty());

    ASSERT_TRUE(QDir(config).mkpath("ibus/bus"));
    const auto write = [&](const QString& name, qint64 pid) {
        QFile file(config + "/ibus/bus/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("# a comment\nIBUS_ADDRESS=unix:path=/tmp/ibus-" + name.toUtf8()
                   + "\nIBUS_DAEMON_PID=" + QByteArray::number(pid) + "\n");
    };
    write("gone-unix-0", 999999999);
    EXPECT_TRUE(DBusInputMethodState::ibusAddress().isEmpty());
    write("live-unix-0", ::getpid());
    EXPECT_EQ(DBusInputMethodState::ibusAddress(), "unix:path=/tmp/ibus-live-unix-0");

    qputenv("IBUS_ADDRESS", "unix:path=/tmp/given");
    EXPECT_EQ(DBusInputMethodState::ibusAddress(), "unix:path=/tmp/given");
    qunsetenv("IBUS_ADDRESS");
    qunsetenv("XDG_CONFIG_HOME");
}
