// SPDX-License-Identifier: GPL-3.0-or-later
// The real executable on the test desktop: a copy installed in a temporary
// ~/Applications finds a newer signed build on a loopback feed, installs it
// from the update window and relaunches as the new build; a tampered archive
// ends in the failure texts and leaves the old copy working.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <csignal>
#include <memory>

#include "AppProcess.h"
#include "ArchiveMaker.h"
#include "LoopbackServer.h"

using namespace typlark::app::updates::testing;

namespace {

using typlark::test::eventually;

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(10'000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

class UpdateEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        app = home.filePath("Applications/Typlark");
        ASSERT_TRUE(QDir().mkpath(app));
        binary = readFile(QStringLiteral(TYPLARK_EXECUTABLE));
        ASSERT_FALSE(binary.isEmpty());
        writeCopy(app, "100");
        env = typlark::test::throwAwayHome(home);
        env.insert("TYPLARK_UPDATE_TEST_FEED", QString::fromStdString(server.url("/appcast.xml")));
        env.insert("TYPLARK_UPDATE_TEST_PUBLIC_KEY", QString::fromStdString(keys.publicKey));
        log = home.filePath("data") + "/Typlark/diagnostics/flight.jsonl";
    }
    void TearDown() override
    {
        // The relaunched copy is not our child: end whatever runs from the folder.
        QProcess::execute("pkill", {"-TERM", "-f", app + "/typlark"});
        if (process && process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
    }

    void writeCopy(const QString& folder, const char* build)
    {
        QFile exe(folder + "/typlark");
        ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
        exe.write(binary);
        exe.close();
        exe.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile bundle(folder + "/typlark.bundle");
        ASSERT_TRUE(bundle.open(QIODevice::WriteOnly));
        bundle.write("id=com.fernquist.typlark\nbuild=" + QByteArray(build) + "\n");
    }

    // Offers build 200 as version 2.0, signed unless `tamper` is set.
    void offer(bool tamper)
    {
        QByteArray archive = makeArchive(
            {{"Typlark", AE_IFDIR},
             {"Typlark/typlark", AE_IFREG, binary.toStdString(), "", 0755},
             {"Typlark/typlark.bundle", AE_IFREG, "id=com.fernquist.typlark\nbuild=200\n"}});
        const std::string signature = sign(archive, keys);
        if (tamper) {
            archive[archive.size() / 2] = static_cast<char>(archive[archive.size() / 2] ^ 0x40);
        }
        const std::string feed = "<rss><channel><item><version>200</version><shortVersionString>2.0"
                                 "</shortVersionString><enclosure url=\""
            + server.url("/Typlark-2.0.tar.xz") + "\" length=\"" + std::to_string(archive.size()) + "\" edSignature=\""
            + signature + "\"/></item></channel></rss>";
        server.serve("/appcast.xml", {feed});
        server.serve("/Typlark-2.0.tar.xz", {archive.toStdString()});
    }

    void start()
    {
        process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->start(app + "/typlark");
        ASSERT_TRUE(process->waitForStarted(10'000));
    }

    // The update window takes the person's Return: its default button.
    void pressReturnInUpdateWindow()
    {
        QString id;
        ASSERT_TRUE(eventually([&] {
            id = run("xdotool", {"search", "--onlyvisible", "--name", "^Typlark Update$"}).section('\n', 0, 0);
            return !id.isEmpty();
        })) << readFile(log).toStdString();
        run("xdotool", {"windowfocus", "--sync", id});
        run("xdotool", {"key", "--window", id, "Return"});
    }

    QTemporaryDir home;
    QString app;
    QString log;
    QByteArray binary;
    QProcessEnvironment env;
    LoopbackServer server;
    KeyPair keys = makeKeys();
    std::unique_ptr<QProcess> process;
};

TEST_F(UpdateEndToEnd, InstallsANewerSignedBuildAndRelaunches)
{
    offer(false);
    start();
    ASSERT_TRUE(eventually([&] { return readFile(log).contains("update available: 2.0"); }))
        << readFile(log).toStdString();

    QProcess installRequest;
    QProcessEnvironment second = env;
    second.insert("TYPLARK_OPEN", "install-update");
    installRequest.setProcessEnvironment(second);
    installRequest.start(app + "/typlark");
    ASSERT_TRUE(installRequest.waitForFinished(20'000));
    pressReturnInUpdateWindow();

    ASSERT_TRUE(eventually([&] { return readFile(log).contains("\"build\":\"200\""); }, 60'000))
        << readFile(log).toStdString();
    EXPECT_TRUE(process->waitForFinished(20'000)); // the old copy ended
    EXPECT_TRUE(readFile(app + "/typlark.bundle").contains("build=200"));
    EXPECT_TRUE(readFile(log).contains("update installed, relaunched true"));
}

TEST_F(UpdateEndToEnd, ATamperedArchiveIsRefusedAndTheOldCopyStillStarts)
{
    offer(true);
    start();
    ASSERT_TRUE(eventually([&] { return readFile(log).contains("update available: 2.0"); }))
        << readFile(log).toStdString();
    QProcess installRequest;
    QProcessEnvironment second = env;
    second.insert("TYPLARK_OPEN", "install-update");
    installRequest.setProcessEnvironment(second);
    installRequest.start(app + "/typlark");
    ASSERT_TRUE(installRequest.waitForFinished(20'000));
    pressReturnInUpdateWindow();

    ASSERT_TRUE(eventually([&] { return readFile(log).contains("update error: TyplarkUpdater 3001"); }))
        << readFile(log).toStdString();
    EXPECT_TRUE(eventually([&] { return readFile(log).contains("update window: failed"); }));
    EXPECT_TRUE(readFile(app + "/typlark.bundle").contains("build=100"));
    EXPECT_EQ(process->state(), QProcess::Running);

    ::kill(static_cast<pid_t>(process->processId()), SIGTERM);
    ASSERT_TRUE(process->waitForFinished(20'000));
    const int launchesBefore = readFile(log).count("\"kind\":\"launch\"");
    start();
    EXPECT_TRUE(eventually([&] { return readFile(log).count("\"kind\":\"launch\"") > launchesBefore; }));
    EXPECT_TRUE(readFile(log).contains("\"build\":\"100\""));
}

} // namespace
