// SPDX-License-Identifier: GPL-3.0-or-later
// The real typlark on the test desktop: the settings window opened by an
// open request, by a link handed over by a second copy, and by the receipt
// an update relaunch leaves behind.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <memory>

#include <nlohmann/json.hpp>

#include "AppProcess.h"

namespace {

using typlark::test::eventually;
using typlark::test::readText;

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
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        env = typlark::test::throwAwayHome(home);
        env.insert("TYPLARK_STORE_ROOT", home.filePath("library"));
        env.remove("TYPLARK_SYNC_SELFTEST");
    }
    void TearDown() override
    {
        for (auto& process : processes) {
            if (process->state() != QProcess::NotRunning) {
                ::kill(static_cast<pid_t>(process->processId()), SIGTERM);
                if (!process->waitForFinished(10'000)) {
                    process->kill();
                    process->waitForFinished(5000);
                }
            }
        }
    }

    QProcess& launch(const QProcessEnvironment& environment, const QStringList& arguments = {})
    {
        processes.push_back(std::make_unique<QProcess>());
        QProcess& process = *processes.back();
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(TYPLARK_EXECUTABLE), arguments);
        EXPECT_TRUE(process.waitForStarted(10'000));
        return process;
    }

    QString log() const
    {
        const QString root = env.contains("TYPLARK_STORE_ROOT") ? home.filePath("library")
                                                                : home.filePath("data/Typlark");
        return readText(root + "/diagnostics/flight.jsonl");
    }

    QTemporaryDir home;
    QProcessEnvironment env;
    std::vector<std::unique_ptr<QProcess>> processes;
};

} // namespace

TEST_F(SettingsDesktop, OpenRequestShowsThePageWithItsGuide)
{
    env.insert("TYPLARK_OPEN", "guide:suggestions");
    launch(env);
    ASSERT_TRUE(eventually([] { return !windowsNamed(QStringLiteral("Typlark Settings")).isEmpty(); }))
        << log().toStdString();
    EXPECT_TRUE(eventually([] { return !windowsNamed(QStringLiteral("Suggestions")).isEmpty(); }))
        << "the page guide opens over the window";
    EXPECT_TRUE(log().contains("settings window shown (suggestions)")) << log().toStdString();
    QProcess::execute(QStringLiteral("import"),
                      {QStringLiteral("-window"), QStringLiteral("root"),
                       QStringLiteral(TYPLARK_TEST_OUTPUT "/settings-desktop-guide.png")});
}

TEST_F(SettingsDesktop, LinkFromASecondCopyOpensScriptsAndAI)
{
    // A copy with a library of its own hands nothing over: use the standard one.
    env.remove("TYPLARK_STORE_ROOT");
    launch(env);
    ASSERT_TRUE(eventually([&] { return log().contains("\"loaded "); })) << log().toStdString();
    QProcess& second = launch(env, {QStringLiteral("typlark://settings/advanced")});
    ASSERT_TRUE(second.waitForFinished(20'000));
    EXPECT_TRUE(eventually([] { return !windowsNamed(QStringLiteral("Typlark Settings")).isEmpty(); }));
    EXPECT_TRUE(eventually([&] { return log().contains("settings window shown (advanced)"); })) << log().toStdString();
}

TEST_F(SettingsDesktop, AFreshReceiptReopensItsPageAndIsGone)
{
    // Written a moment ago by the copy an update replaced.
    const QString receipt = home.filePath("data/Typlark/settings-update-resume.json");
    QDir().mkpath(home.filePath("data/Typlark"));
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - 978'307'200.0;
    QFile file(receipt);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(nlohmann::json{{"pane", "advanced"}, {"writtenAt", now - 5}}.dump()));
    file.close();

    launch(env);
    ASSERT_TRUE(eventually([&] { return log().contains("settings window shown (advanced)"); })) << log().toStdString();
    EXPECT_FALSE(QFile::exists(receipt));
    EXPECT_FALSE(windowsNamed(QStringLiteral("Typlark Settings")).isEmpty());
}
