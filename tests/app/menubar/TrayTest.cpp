// SPDX-License-Identifier: GPL-3.0-or-later
// On the test desktop (Xvfb with trayer as the tray host): the mark shows
// up in the tray, a click on it opens our menu, and each state's menu is
// photographed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QStyleHints>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWindow>

#include <poll.h>

#include <algorithm>
#include <cstdio>

#include "MarkContrast.h"

#include "app/menubar/StatusItemController.h"
#include "app/menubar/StatusMenu.h"
#include "core/ManualScheduler.h"
#include "ui/Appearance.h"

using namespace typlark::app;

namespace {

void xdotool(const QStringList& args)
{
    QProcess::execute(QStringLiteral("xdotool"), args);
}

void shootScreen(const QString& name)
{
    QDir().mkpath(TYPLARK_TEST_OUTPUT);
    QProcess::execute(
        QStringLiteral("import"),
        {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral(TYPLARK_TEST_OUTPUT "/") + name});
}

// The tray host takes the mark in (its place is known from then on) and
// maps it a little later; a click lands on it only once it is on screen.
bool markOnScreen()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](const QWidget* w) {
        return w->inherits("QSystemTrayIconSys") && w->windowHandle() && w->windowHandle()->isExposed();
    });
}

} // namespace

TEST(Tray, MarkAppearsAndAClickOpensTheMenu)
{
    ASSERT_TRUE(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000))
        << "no tray host on this display";

    typlark::core::ManualClock clock;
    typlark::core::ManualScheduler scheduler(clock);
    std::vector<StatusMenuAction> performed;
    MenuBarState state = MenuBarState::normal();
    StatusItemController::Dependencies deps;
    deps.inputs = [&] {
        StatusMenuInputs in;
        in.state = state;
        in.version = "1.0";
        in.searchShortcut = "Ctrl+Alt+Space";
        in.missingPermissions = "Accessibility";
        in.expansionEnabled = state.kind != MenuBarState::Kind::disabled;
        return in;
    };
    deps.perform = [&](StatusMenuAction a) { performed.push_back(a); };
    StatusItemController item(deps, scheduler);

    ASSERT_TRUE(QTest::qWaitFor([&] { return item.trayGeometry().isValid() && item.trayGeometry().x() > 0; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor(markOnScreen, 10000)) << "the tray host never showed the mark";
    const QRect mark = item.trayGeometry();
    EXPECT_GE(mark.width(), 8);

    struct Shot {
        MenuBarState state;
        const char* file;
    };
    const Shot shots[] = {
        {MenuBarState::normal(), "tray-menu-normal.png"},
        {MenuBarState::disabled(), "tray-menu-disabled.png"},
        {MenuBarState::permissionMissing(), "tray-menu-permission-missing.png"},
        {MenuBarState::secureInputHeldBy("Firefox"), "tray-menu-secure-input.png"},
    };
    for (const auto& shot : shots) {
        SCOPED_TRACE(shot.file);
        state = shot.state;
        item.apply(state);
        ASSERT_TRUE(QTest::qWaitFor([&] { return item.trayGeometry().isValid(); }, 5000));
        const QPoint centre = mark.center();
        xdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
                 QStringLiteral("click"), QStringLiteral("1")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return item.menu()->isVisible(); }, 5000));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(item.menu(), 5000));
        // The menu sits on screen, below the mark.
        EXPECT_GE(item.menu()->geometry().top(), mark.bottom());
        shootScreen(shot.file);
        item.menu()->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !item.menu()->isVisible(); }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return item.reopenGuardOver(); }, 10000));
    }

    // A click on the mark while the menu is open closes it for good.
    const auto clickMark = [&] {
        xdotool({QStringLiteral("mousemove"), QString::number(mark.center().x()), QString::number(mark.center().y()),
                 QStringLiteral("click"), QStringLiteral("1")});
    };
    clickMark();
    ASSERT_TRUE(QTest::qWaitFor([&] { return item.menu()->isVisible(); }, 5000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(item.menu(), 5000));
    clickMark();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !item.menu()->isVisible(); }, 10000));
    // Past the time in which the same click could have opened it again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return item.reopenGuardOver(); }, 10000));
    EXPECT_FALSE(item.menu()->isVisible());

    // Closed by Escape, it opens on the next click, however soon: that click
    // is no part of the close, and Qt reports a press within the
    // double-click time only as a double click.
    const int doubleClick = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(10000);
    clickMark();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(QTest::qWaitFor([&] { return item.menu()->isVisible(); }, 5000));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(item.menu(), 5000));
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !item.menu()->isVisible(); }, 5000));
        clickMark();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return item.menu()->isVisible(); }, 5000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(item.menu(), 5000));
    item.menu()->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !item.menu()->isVisible(); }, 5000));
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(doubleClick);

    // A row click acts and closes the menu.
    xdotool({QStringLiteral("mousemove"), QString::number(mark.center().x()), QString::number(mark.center().y()),
             QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return item.menu()->isVisible(); }, 5000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(item.menu(), 5000));
    QWidget* quitRow = nullptr;
    for (QWidget* w : item.menu()->findChildren<QWidget*>()) {
        if (w->accessibleName() == QStringLiteral("Quit Typlark, Ctrl+Q")) {
            quitRow = w;
        }
    }
    ASSERT_NE(quitRow, nullptr);
    const QPoint at = quitRow->mapToGlobal(quitRow->rect().center());
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
             QStringLiteral("1")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !performed.empty(); }, 5000));
    EXPECT_EQ(performed, std::vector<StatusMenuAction>{StatusMenuAction::quit});
    EXPECT_FALSE(item.menu()->isVisible());
}

namespace {

// A display of our own with trayer as its tray host, the panel in `tint`.
class TintedTray {
public:
    explicit TintedTray(const QString& tint)
    {
        // -noreset: a client that looks in and leaves (a display watcher of
        // a desktop that had this number before) would reset the server
        // while trayer connects.
        m_server.start(QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp"), QStringLiteral("-noreset"), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("640x120x24")});
        if (!m_server.waitForStarted(10000)
            || !QTest::qWaitFor([this] { return m_server.canReadLine() || m_server.state() == QProcess::NotRunning; },
                                20000)
            || !m_server.canReadLine()) {
            return;
        }
        m_display = QStringLiteral(":") + QString::fromLatin1(m_server.readLine().trimmed());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        m_tray.setProcessEnvironment(environment);
        // Alpha 0: the panel is the tint itself.
        m_tray.start(QStringLiteral("trayer"),
                     {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                      QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                      QStringLiteral("--height"), QStringLiteral("24"), QStringLiteral("--transparent"),
                      QStringLiteral("true"), QStringLiteral("--alpha"), QStringLiteral("0"), QStringLiteral("--tint"),
                      tint});
        m_ready = QTest::qWaitFor(
            [this] {
                QProcess tree;
                tree.start(QStringLiteral("xwininfo"),
                           {QStringLiteral("-display"), m_display, QStringLiteral("-root"), QStringLiteral("-tree")});
                tree.waitForFinished(5000);
                return tree.readAllStandardOutput().toLower().contains("trayer");
            },
            20000);
    }
    ~TintedTray()
    {
        for (QProcess* process : {&m_tray, &m_server}) {
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }
    bool ready() const { return m_ready; }
    // What the desktop's parts said, for a tray that never came up.
    std::string why()
    {
        const auto said = [](QProcess& process, const char* name) {
            return std::string(name) + (process.state() == QProcess::NotRunning ? " (ended)" : " (running)") + ": "
                + process.readAllStandardError().toStdString();
        };
        QProcess answers;
        answers.start(QStringLiteral("xdpyinfo"), {QStringLiteral("-display"), m_display});
        answers.waitForFinished(5000);
        return "display \"" + m_display.toStdString() + "\" (xdpyinfo "
            + (answers.exitStatus() == QProcess::NormalExit && answers.exitCode() == 0 ? "answered" : "did not answer")
            + "); " + said(m_server, "Xvfb") + "; " + said(m_tray, "trayer");
    }
    const QString& display() const { return m_display; }
    QImage shoot(const QRect& area) const
    {
        QProcess shot;
        shot.start(QStringLiteral("import"),
                   {QStringLiteral("-display"), m_display, QStringLiteral("-window"), QStringLiteral("root"),
                    QStringLiteral("png:-")});
        shot.waitForFinished(15000);
        return QImage::fromData(shot.readAllStandardOutput(), "PNG").copy(area);
    }

private:
    QProcess m_server;
    QProcess m_tray;
    QString m_display;
    bool m_ready = false;
};

bool standardInputClosed()
{
    pollfd in{0, POLLIN, 0};
    if (::poll(&in, 1, 0) <= 0) {
        return false;
    }
    char byte = 0;
    return (in.revents & POLLHUP) || ::read(0, &byte, 1) <= 0;
}

} // namespace

// Run by Tray.MarkReadsOnLightAndDarkPanels on a display of its own:
// TYPLARK_TRAY_MARK=<state>,<light|dark> shows that state's mark for that
// theme, prints where it is and stays until its standard input closes.
TEST(TrayMarkChild, ShowsTheMark)
{
    const QStringList spec = qEnvironmentVariable("TYPLARK_TRAY_MARK").split(QLatin1Char(','));
    if (spec.size() != 2) {
        GTEST_SKIP() << "started by Tray.MarkReadsOnLightAndDarkPanels";
    }
    const auto appearance = spec[1] == QStringLiteral("dark") ? typlark::ui::Appearance::Dark
                                                              : typlark::ui::Appearance::Light;
    // The application's theme is read from the palette.
    QApplication::setPalette(typlark::ui::kitPalette(appearance));
    MenuBarState state = MenuBarState::normal();
    if (spec[0] == QStringLiteral("disabled")) {
        state = MenuBarState::disabled();
    } else if (spec[0] == QStringLiteral("permission")) {
        state = MenuBarState::permissionMissing();
    } else if (spec[0] == QStringLiteral("secure")) {
        state = MenuBarState::secureInputHeldBy("Firefox");
    }
    typlark::core::ManualClock clock;
    typlark::core::ManualScheduler scheduler(clock);
    StatusItemController::Dependencies deps;
    deps.inputs = [&] {
        StatusMenuInputs in;
        in.state = state;
        return in;
    };
    StatusItemController item(deps, scheduler);
    item.apply(state);
    ASSERT_TRUE(QTest::qWaitFor([&] { return item.trayGeometry().isValid() && item.trayGeometry().x() > 0; }, 20000));
    const QRect g = item.trayGeometry();
    std::printf("MARK %d %d %d %d\n", g.x(), g.y(), g.width(), g.height());
    std::fflush(stdout);
    static_cast<void>(QTest::qWaitFor([] { return standardInputClosed(); }, 120000));
}

// The mark on a real tray host with a light and with a dark panel, for
// every state in both themes, measured from screenshots.
TEST(Tray, MarkReadsOnLightAndDarkPanels)
{
    struct Panel {
        const char* tint;
        QColor colour;
        const char* name;
    };
    const Panel panels[] = {{"0xDCDAD5", QColor(0xDC, 0xDA, 0xD5), "light"},
                            {"0x1E1E1E", QColor(0x1E, 0x1E, 0x1E), "dark"}};
    const char* states[] = {"normal", "disabled", "permission", "secure"};
    QDir().mkpath(TYPLARK_TEST_OUTPUT);
    for (const Panel& panel : panels) {
        TintedTray tray(QString::fromLatin1(panel.tint));
        ASSERT_TRUE(tray.ready()) << "trayer did not come up on a display of its own: " << tray.why();
        for (const char* theme : {"light", "dark"}) {
            for (const char* state : states) {
                SCOPED_TRACE(std::string(state) + " mark, " + theme + " theme, " + panel.name + " panel");
                QProcess child;
                QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
                environment.insert(QStringLiteral("DISPLAY"), tray.display());
                environment.insert(QStringLiteral("TYPLARK_TRAY_MARK"),
                                   QString::fromLatin1(state) + QLatin1Char(',') + QString::fromLatin1(theme));
                environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
                child.setProcessEnvironment(environment);
                child.start(QCoreApplication::applicationFilePath(),
                            {QStringLiteral("--gtest_filter=TrayMarkChild.ShowsTheMark")});
                ASSERT_TRUE(child.waitForStarted(10000));
                QRect mark;
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] {
                        while (child.canReadLine()) {
                            const QList<QByteArray> words = child.readLine().trimmed().split(' ');
                            if (words.size() == 5 && words[0] == "MARK") {
                                mark = QRect(words[1].toInt(), words[2].toInt(), words[3].toInt(), words[4].toInt());
                            }
                        }
                        return mark.isValid() || child.state() == QProcess::NotRunning;
                    },
                    30000));
                ASSERT_TRUE(mark.isValid()) << child.readAllStandardError().toStdString();
                // Wait until the host has drawn something in the mark's place
                // and it holds still: a shot taken while the host is still
                // painting (the panel first, then the icon) reads half drawn.
                QImage shot;
                QImage previous;
                const bool drawn = QTest::qWaitFor(
                    [&] {
                        previous = shot;
                        shot = tray.shoot(mark);
                        return typlark::test::markContrast(shot, panel.colour) > 1.0 && shot == previous;
                    },
                    15000);
                const QString file = QStringLiteral(TYPLARK_TEST_OUTPUT "/tray-mark-%1-panel-%2-%3.png")
                                         .arg(QString::fromLatin1(panel.name), QString::fromLatin1(theme),
                                              QString::fromLatin1(state));
                shot.scaled(shot.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation).save(file);
                EXPECT_TRUE(drawn) << "nothing drawn where the mark is";
                const double contrast = typlark::test::markContrast(shot, panel.colour);
                EXPECT_GE(contrast, 3.0);
                std::printf("tray mark: %s mark, %s theme, %s panel: %.2f:1\n", state, theme, panel.name, contrast);
                child.closeWriteChannel();
                if (!child.waitForFinished(10000)) {
                    child.kill();
                    child.waitForFinished(5000);
                }
            }
        }
    }
}
