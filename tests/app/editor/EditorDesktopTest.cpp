// SPDX-License-Identifier: GPL-3.0-or-later
// The real executable on the test desktop: the editor window opens from the
// open word, a typlark:// link and the tray menu, always the same one; the
// tray menu's "New Snippet" saves a snippet in a writable group.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QSize>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <memory>

#include "core/AtomicFile.h"
#include "core/Document.h"
#include "core/Schema.h"
#include "core/SnippetGroup.h"
#include "core/StoreLayout.h"

namespace {

class CoreAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "app_editor_desktop_tests";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QCoreApplication>(argc, argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QCoreApplication> m_app;
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new CoreAppEnvironment);

// Another process gives no event to wait on: poll with a deadline.
template <typename Condition> bool eventually(Condition condition, int ms = 20'000)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (condition()) {
            return true;
        }
        QThread::msleep(50);
    }
    return condition();
}

QString readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10'000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

using namespace typlark;

// Where the tray menu's rows sit, in pixels above its bottom edge.
constexpr int kOpenEditorRow = 135;
constexpr int kNewSnippetRow = 159;

class EditorDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // The default library folder: a copy with a redirected one would
        // not hand its request to the running copy.
        root = home.filePath("data") + "/Typlark";
        env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.remove("TYPLARK_STORE_ROOT");
        env.remove("TYPLARK_OPEN");
        env.remove("TYPLARK_SYNC_SELFTEST");
        env.remove("TYPLARK_WINDOW_SIZE");
    }
    void TearDown() override
    {
        for (auto& process : processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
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

    // A second copy: it hands its request to the running one and exits.
    void forward(const QString& open, const QStringList& arguments = {})
    {
        QProcessEnvironment second = env;
        if (!open.isEmpty()) {
            second.insert("TYPLARK_OPEN", open);
        }
        QProcess& copy = launch(second, arguments);
        ASSERT_TRUE(copy.waitForFinished(20'000));
        EXPECT_EQ(copy.exitCode(), 0) << copy.readAllStandardError().toStdString();
    }

    QString log() const { return readFile(root + "/diagnostics/flight.jsonl"); }

    // The X window the application registered as its editor, 0 before.
    qulonglong editorWindow() const
    {
        const auto state = QJsonDocument::fromJson(readFile(root + "/diagnostics/state.json").toUtf8()).object();
        return state.value("windows").toObject().value("editor").toVariant().toULongLong();
    }

    static bool viewable(qulonglong window)
    {
        return window != 0
            && run("xwininfo", {"-id", QString::number(window)}).contains(QStringLiteral("Map State: IsViewable"));
    }

    // Visible windows of ours of the editor's size.
    static int editorWindows()
    {
        int count = 0;
        for (const QString& window : visibleWindows()) {
            count += geometry(window).size() == QSize(1240, 680) ? 1 : 0;
        }
        return count;
    }

    static QSize size(qulonglong window)
    {
        const auto match = QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)"))
                               .match(run("xdotool", {"getwindowgeometry", QString::number(window)}));
        return match.hasMatch() ? QSize(match.captured(1).toInt(), match.captured(2).toInt()) : QSize();
    }

    // Our visible windows (the tray mark's among them).
    static QStringList visibleWindows()
    {
        return run("xdotool", {"search", "--onlyvisible", "--class", "typlark"}).split('\n', Qt::SkipEmptyParts);
    }

    static QRect geometry(const QString& window)
    {
        const QString text = run("xdotool", {"getwindowgeometry", window});
        const auto at = QRegularExpression(QStringLiteral("Position: (-?\\d+),(-?\\d+)")).match(text);
        const auto size = QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)")).match(text);
        if (!at.hasMatch() || !size.hasMatch()) {
            return {};
        }
        return {at.captured(1).toInt(), at.captured(2).toInt(), size.captured(1).toInt(), size.captured(2).toInt()};
    }

    // Opens the tray menu through a second copy and clicks one of its rows,
    // found by its distance from the menu's bottom edge (the rows at the top
    // depend on the application's state, the last ones never), until done()
    // holds. A click in the first seconds after start-up can go unanswered
    // while the keyboard listener sets up: the menu then stays open and the
    // row is clicked again.
    template <typename Done> bool pickFromTrayMenu(int pixelsAboveBottom, Done done)
    {
        // The tray mark comes late in start-up; the menu hangs from it.
        const auto trayMark = [] {
            const QStringList windows = visibleWindows();
            return std::any_of(windows.begin(), windows.end(),
                               [](const QString& window) { return geometry(window).width() < 64; });
        };
        if (!eventually(trayMark)) {
            ADD_FAILURE() << "no tray mark";
            return false;
        }
        QDeadlineTimer deadline(40'000);
        QString menu;
        while (!deadline.hasExpired()) {
            if (menu.isEmpty() || !visibleWindows().contains(menu)) {
                const QStringList before = visibleWindows();
                forward("menu");
                menu.clear();
                const bool opened = eventually(
                    [&] {
                        for (const QString& window : visibleWindows()) {
                            if (!before.contains(window) && geometry(window).height() > 200) {
                                menu = window;
                            }
                        }
                        return !menu.isEmpty();
                    },
                    5000);
                if (!opened) {
                    continue;
                }
            }
            const QRect frame = geometry(menu);
            const QPoint row(frame.left() + 100, frame.bottom() - pixelsAboveBottom);
            run("xdotool", {"mousemove", QString::number(row.x()), QString::number(row.y()), "click", "1"});
            if (eventually(done, 2000)) {
                return true;
            }
        }
        return done();
    }

    void screenshot(const QString& name)
    {
        QDir().mkpath(TYPLARK_TEST_OUTPUT);
        run("import", {"-window", "root", QStringLiteral(TYPLARK_TEST_OUTPUT "/") + name});
    }

    void writeGroup(const core::SnippetGroup& group)
    {
        const core::StoreLayout layout(root.toStdString());
        const core::Document<core::SnippetGroup> document(core::Schema::current, group);
        ASSERT_TRUE(core::AtomicFile::write(document.encode(), layout.groupFile(group.id)));
    }

    QTemporaryDir home;
    QString root;
    QProcessEnvironment env;
    std::vector<std::unique_ptr<QProcess>> processes;
};

TEST_F(EditorDesktop, TheOpenWordTheLinkAndTheTrayMenuOpenOneEditorWindow)
{
    QProcessEnvironment first = env;
    first.insert("TYPLARK_OPEN", "editor");
    QProcess& app = launch(first);
    ASSERT_TRUE(eventually([&] { return viewable(editorWindow()); })) << log().toStdString();
    const qulonglong window = editorWindow();
    EXPECT_EQ(size(window), QSize(1240, 680));
    screenshot("editor-desktop-open.png");

    // Closed with Escape, then brought back by a link. (The desktop window
    // underneath may be made anew when it is shown again: the application
    // writes down the current one.)
    run("xdotool", {"windowfocus", "--sync", QString::number(window), "key", "Escape"});
    ASSERT_TRUE(eventually([&] { return !viewable(editorWindow()); }));
    forward({}, {"typlark://editor"});
    ASSERT_TRUE(eventually([&] { return viewable(editorWindow()); })) << log().toStdString();
    EXPECT_EQ(editorWindows(), 1);

    // Again from the tray menu's "Open Editor".
    run("xdotool", {"windowfocus", "--sync", QString::number(editorWindow()), "key", "Escape"});
    ASSERT_TRUE(eventually([&] { return !viewable(editorWindow()); }));
    ASSERT_TRUE(pickFromTrayMenu(kOpenEditorRow, [&] { return viewable(editorWindow()); })) << log().toStdString();
    EXPECT_EQ(log().count("editor window shown"), 3);
    EXPECT_EQ(editorWindows(), 1);
    const qulonglong shown = editorWindow();

    // A second request while it is open: the same window, forward.
    forward("editor");
    EXPECT_TRUE(eventually([&] { return log().count("editor window shown") == 4; }));
    EXPECT_EQ(editorWindow(), shown);
    EXPECT_TRUE(viewable(shown));
    EXPECT_EQ(size(shown), QSize(1240, 680));
    EXPECT_EQ(editorWindows(), 1);

    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(20'000));
    EXPECT_EQ(app.exitCode(), 0);
}

TEST_F(EditorDesktop, TheTrayMenusNewSnippetLandsInAWritableGroupOnDisk)
{
    core::SnippetGroup pack;
    pack.id = core::Uuid::random();
    pack.name = "Pack";
    pack.order = 1;
    pack.readOnly = true;
    pack.packID = "test-pack";
    core::Snippet packed;
    packed.id = core::Uuid::random();
    packed.label = "Packed";
    packed.abbreviation = "pk";
    pack.snippets = {packed};
    core::SnippetGroup mine;
    mine.id = core::Uuid::random();
    mine.name = "Mine";
    mine.order = 2;
    writeGroup(pack);
    writeGroup(mine);

    QProcess& app = launch(env);
    ASSERT_TRUE(eventually([&] { return log().contains("\"loaded "); })) << log().toStdString();
    ASSERT_TRUE(pickFromTrayMenu(kNewSnippetRow, [&] { return log().contains("new snippet"); })) << log().toStdString();
    const core::StoreLayout layout(root.toStdString());
    const QString mineFile = QString::fromStdString(layout.groupFile(mine.id).string());
    const QString packFile = QString::fromStdString(layout.groupFile(pack.id).string());
    // Saved after the save debounce. (Meant to take well under 2 s; on a busy
    // test desktop, right after start-up, it has taken longer.)
    EXPECT_TRUE(eventually([&] { return readFile(mineFile).contains("New Snippet"); }, 10'000))
        << readFile(mineFile).toStdString() << "\n"
        << QDir(root + "/groups").entryList().join(' ').toStdString() << "\n"
        << log().toStdString();
    EXPECT_FALSE(readFile(packFile).contains("New Snippet"));
    EXPECT_TRUE(viewable(editorWindow()));

    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(20'000));
}

} // namespace
