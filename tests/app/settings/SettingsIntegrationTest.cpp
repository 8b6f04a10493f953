// SPDX-License-Identifier: GPL-3.0-or-later
// The real typlark on the test desktop: the settings window opened by an
// open request, by a link handed over by a second copy, and by the receipt
// an update relaunch leaves behind.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <memory>

#include <nlohmann/json.hpp>

#include "RunningTyplark.h"
#include "WaitUntil.h"

namespace {

using typlark::test::waitUntil;
using namespace std::chrono_literals;
using typlark::test::RunningTyplark;
using typlark::test::TyplarkStart;

// The ids of the visible windows whose title matches exactly.
QStringList windowsNamed(const QString& title)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                  QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$')});
    search.waitForFinished(5000);
    return QString::fromUtf8(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

class SettingsDesktop : public ::testing::Test {
protected:
    // Started on a library of its own, or in its default place.
    RunningTyplark& make(RunningTyplark::Library library = RunningTyplark::Library::ownRoot)
    {
        app = std::make_unique<RunningTyplark>(TYPLARK_EXECUTABLE, "settings-desktop", library);
        return *app;
    }
    bool start(const std::string& open = {})
    {
        TyplarkStart how;
        how.readyWhen = {};
        how.open = open;
        return app->start(how);
    }
    std::string log() const { return app->log(); }

    std::unique_ptr<RunningTyplark> app;
};

} // namespace

TEST_F(SettingsDesktop, OpenRequestShowsThePageWithItsGuide)
{
    make();
    start("guide:suggestions");
    ASSERT_TRUE(waitUntil([] { return !windowsNamed(QStringLiteral("Typlark Settings")).isEmpty(); }, 30s, 50ms))
        << log();
    EXPECT_TRUE(waitUntil([] { return !windowsNamed(QStringLiteral("Suggestions")).isEmpty(); }, 30s, 50ms))
        << "the page guide opens over the window";
    EXPECT_TRUE(app->has("settings window shown (suggestions)")) << log();
    QProcess::execute(QStringLiteral("import"),
                      {QStringLiteral("-window"), QStringLiteral("root"),
                       QStringLiteral(TYPLARK_TEST_OUTPUT "/settings-desktop-guide.png")});
}

TEST_F(SettingsDesktop, LinkFromASecondCopyOpensScriptsAndAI)
{
    // A copy with a library of its own hands nothing over: use the standard one.
    make(RunningTyplark::Library::dataHome);
    start();
    ASSERT_TRUE(waitUntil([&] { return app->has("\"loaded "); }, 30s, 50ms)) << log();
    ASSERT_TRUE(app->open("typlark://settings/advanced", std::chrono::seconds(20)));
    EXPECT_TRUE(waitUntil([] { return !windowsNamed(QStringLiteral("Typlark Settings")).isEmpty(); }, 30s, 50ms));
    EXPECT_TRUE(waitUntil([&] { return app->has("settings window shown (advanced)"); }, 30s, 50ms)) << log();
}

TEST_F(SettingsDesktop, AFreshReceiptReopensItsPageAndIsGone)
{
    // Written a moment ago by the copy an update replaced.
    make();
    const QString receipt = QString::fromStdString(app->dataHome() + "/Typlark/settings-update-resume.json");
    QDir().mkpath(QString::fromStdString(app->dataHome() + "/Typlark"));
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - 978'307'200.0;
    QFile file(receipt);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(nlohmann::json{{"pane", "advanced"}, {"writtenAt", now - 5}}.dump()));
    file.close();

    start();
    ASSERT_TRUE(waitUntil([&] { return app->has("settings window shown (advanced)"); }, 30s, 50ms)) << log();
    EXPECT_FALSE(QFile::exists(receipt));
    EXPECT_FALSE(windowsNamed(QStringLiteral("Typlark Settings")).isEmpty());
}
