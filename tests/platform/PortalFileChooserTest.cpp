// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's file chooser through a stand-in portal on a session bus of
// the test's own: what is asked of it, and each way a choice can end.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <optional>

#include "DesktopHarness.h"
#include "QtPath.h"
#include "TempDir.h"
#include "platform/linux/PortalFileChooser.h"

using typlark::platform::FileChoice;
using typlark::platform::FileRequest;
using typlark::platform::PortalFileChooser;
using Outcome = FileChoice::Outcome;

namespace {

class PortalFileChooserTest : public ::testing::Test {
protected:
    // Every connection and the portal itself go through this bus, so an empty address ends the
    // test before anything else runs.
    void SetUp() override { ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start"; }
    // A portal still running is killed so that it does not outlive the test; tests that never
    // started one skip this.
    void TearDown() override
    {
        if (portal.state() != QProcess::NotRunning) {
            portal.kill();
            portal.waitForFinished(5000);
        }
    }

    // The stand-in portal, answering every chooser with `answer`.
    void startPortal(const QString& answer, int version = 4)
    {
        // The system environment with the session bus address replaced, so the script registers on
        // the private bus rather than on the desktop's.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(bus.address()));
        portal.setProcessEnvironment(environment);
        // The script is given the answer, the path of the file it logs calls to, the path of a
        // ready file and the portal version; the test polls for the ready file.
        const QString ready = typlark::test::qtPath(scratch / "ready");
        portal.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(TYPLARK_SUPPORT_SCRIPTS "/fake_file_portal.py"), answer,
                      typlark::test::qtPath(scratch / "calls"), ready, QString::number(version)});
        // Waits up to 10 s for the process and then up to 20 s for the ready file. qWaitFor keeps
        // processing events while it waits.
        ASSERT_TRUE(portal.waitForStarted(10'000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(ready); }, 20'000))
            << "the stand-in portal never started";
    }

    QDBusConnection connect()
    {
        // The counter gives each connection in the run a distinct name: chooser-test-1,
        // chooser-test-2, and so on.
        static int count = 0;
        return QDBusConnection::connectToBus(QString::fromStdString(bus.address()),
                                             QStringLiteral("chooser-test-%1").arg(++count));
    }

    // The outcome of one chooser, waited for.
    std::optional<FileChoice> choose(PortalFileChooser& chooser, const FileRequest& request)
    {
        std::optional<FileChoice> choice;
        int answers = 0;
        // The callback may run later from the event loop. It stores the choice and counts how
        // often it was called, so a second call during the wait fails the check below.
        chooser.choose(request, [&](FileChoice c) {
            choice = std::move(c);
            ++answers;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return choice.has_value(); }, 20'000)) << "never answered";
        EXPECT_LE(answers, 1);
        // This is empty if nothing came within 20 s, which lets callers stop with ASSERT_TRUE.
        return choice;
    }

    // The calls the portal received, one object each.
    QList<QJsonObject> calls() const
    {
        // If the script never logged a call, the file does not exist and the list stays empty.
        QFile file(typlark::test::qtPath(scratch / "calls"));
        QList<QJsonObject> out;
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : file.readAll().split('\n')) {
                if (!line.isEmpty()) {
                    // Blank lines are skipped, and a line that is not a JSON object becomes an
                    // empty object.
                    out.append(QJsonDocument::fromJson(line).object());
                }
            }
        }
        return out;
    }

    // Declared before portal, so the folder and the bus are destroyed after the process.
    typlark::test::TempDir scratch;
    typlark::test::PrivateSessionBus bus{"file-portal-bus"};
    QProcess portal;
};

// A file URI comes back as a local path with %20 decoded to a space. The request's fields must all
// reach the portal's OpenFile call.
TEST_F(PortalFileChooserTest, AChosenFileComesBackAndTheRequestReachesThePortalWhole)
{
    startPortal(QStringLiteral("file:///home/someone/My%20Snippets/notes.csv"));
    QDBusConnection connection = connect();
    PortalFileChooser chooser(connection);
    FileRequest request;
    request.title = "Choose a snippet file";
    request.acceptLabel = "Import";
    request.folder = "/home/someone";
    request.filters = {{"Snippet files", {"*.csv", "*.yml"}}, {"All files", {"*"}}};
    request.parentWindow = 0x2a0001;

    const auto choice = choose(chooser, request);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->outcome, Outcome::chosen);
    EXPECT_EQ(choice->path, "/home/someone/My Snippets/notes.csv");

    const QList<QJsonObject> received = calls();
    ASSERT_EQ(received.size(), 1);
    const QJsonObject call = received.front();
    EXPECT_EQ(call["method"].toString(), "OpenFile");
    // The window id 0x2a0001 appears as "x11:" followed by lower-case hex with no prefix.
    EXPECT_EQ(call["parent"].toString(), "x11:2a0001");
    EXPECT_EQ(call["title"].toString(), "Choose a snippet file");
    const QJsonObject options = call["options"].toObject();
    EXPECT_EQ(options["accept_label"].toString(), "Import");
    EXPECT_EQ(options["current_folder"].toString(), "/home/someone");
    EXPECT_TRUE(options["modal"].toBool());
    EXPECT_FALSE(options.contains("directory"));
    const QJsonArray filters = options["filters"].toArray();
    ASSERT_EQ(filters.size(), 2);
    EXPECT_EQ(filters[0].toArray()[0].toString(), "Snippet files");
    // Each filter is [name, [[type, pattern], ...]]. So [0][1][1][1] is the second pattern of
    // "Snippet files", and [0][1][1][0] is its type, 0.
    EXPECT_EQ(filters[0].toArray()[1].toArray()[1].toArray()[1].toString(), "*.yml");
    EXPECT_EQ(filters[0].toArray()[1].toArray()[1].toArray()[0].toInt(), 0) << "a glob";
    EXPECT_EQ(filters[1].toArray()[0].toString(), "All files");
}

// Each kind of request, and what the portal's answer turns into.
TEST_F(PortalFileChooserTest, EachKindAndAnswer)
{
    // For each case, what the answer turns into and which portal method is called, or none.
    struct Case {
        const char* name;
        FileRequest::Kind kind;
        QString answer;
        int version;
        Outcome outcome;
        std::filesystem::path path;
        const char* method; // none: the portal is not asked to show anything
    };
    // Save goes to SaveFile with current_name. A folder goes to OpenFile with directory set.
    // "cancel" and a URI that is not a file both end cancelled with an empty path.
    const Case cases[] = {
        {"save", FileRequest::Kind::save, "file:///tmp/out/Typlark%20Export.csv", 4, Outcome::chosen,
         "/tmp/out/Typlark Export.csv", "SaveFile"},
        {"folder", FileRequest::Kind::openFolder, "file:///tmp/sync", 4, Outcome::chosen, "/tmp/sync", "OpenFile"},
        {"cancelled", FileRequest::Kind::openFile, "cancel", 4, Outcome::cancelled, {}, "OpenFile"},
        // Nothing local to open: as if nothing was chosen.
        {"not a local file",
         FileRequest::Kind::openFile,
         "https://example.com/a.csv",
         4,
         Outcome::cancelled,
         {},
         "OpenFile"},
        // Folders came with version 3; an older chooser would offer files.
        {"folder on an old portal",
         FileRequest::Kind::openFolder,
         "file:///tmp/sync",
         2,
         Outcome::unavailable,
         {},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stale files from the previous case are removed, so the wait for ready waits for this
        // case's portal and calls() sees only this case's call.
        QFile::remove(typlark::test::qtPath(scratch / "calls"));
        QFile::remove(typlark::test::qtPath(scratch / "ready"));
        startPortal(c.answer, c.version);
        QDBusConnection connection = connect();
        PortalFileChooser chooser(connection);
        FileRequest request;
        request.kind = c.kind;
        request.title = "Choose";
        // This is set for every kind, but only a save request may pass it on, as the check on
        // current_name requires.
        request.proposedName = "Typlark Export.csv";
        const auto choice = choose(chooser, request);
        ASSERT_TRUE(choice);
        EXPECT_EQ(choice->outcome, c.outcome);
        EXPECT_EQ(choice->path, c.path);
        const QList<QJsonObject> received = calls();
        if (c.method == nullptr) {
            EXPECT_TRUE(received.isEmpty());
        } else {
            ASSERT_EQ(received.size(), 1);
            EXPECT_EQ(received.front()["method"].toString(), c.method);
            const QJsonObject options = received.front()["options"].toObject();
            EXPECT_EQ(options["directory"].toBool(), c.kind == FileRequest::Kind::openFolder);
            EXPECT_EQ(options.contains("current_name"), c.kind == FileRequest::Kind::save);
            if (c.kind == FileRequest::Kind::save) {
                EXPECT_EQ(options["current_name"].toString(), "Typlark Export.csv");
            }
        }
        // QProcess will not start again while still running, so each case stops its portal before
        // the next one starts.
        portal.kill();
        portal.waitForFinished(5000);
    }
}

// No portal is started, so nothing on the private bus answers and the chooser reports unavailable.
TEST_F(PortalFileChooserTest, WithoutAPortalTheCallerShowsItsOwn)
{
    QDBusConnection connection = connect();
    PortalFileChooser chooser(connection);
    const auto choice = choose(chooser, FileRequest{});
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->outcome, Outcome::unavailable);
}

TEST_F(PortalFileChooserTest, APortalThatGoesAwayMidChoiceEndsItAsCancelled)
{
    // With "hold", the portal logs the call and never answers. Killing it must still end the
    // choice, and it ends as cancelled.
    startPortal(QStringLiteral("hold"));
    QDBusConnection connection = connect();
    PortalFileChooser chooser(connection);
    std::optional<FileChoice> choice;
    chooser.choose(FileRequest{}, [&](FileChoice c) { choice = std::move(c); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls().size() == 1; }, 20'000));
    EXPECT_FALSE(choice);
    portal.kill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return choice.has_value(); }, 20'000));
    EXPECT_EQ(choice->outcome, Outcome::cancelled);
}

} // namespace
