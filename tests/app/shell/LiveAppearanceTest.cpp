// SPDX-License-Identifier: GPL-3.0-or-later
// Every window of the application, opened in light and in dark, and switched
// while it shows each way through the application's own appearance monitor
// (as a desktop portal's change reaches it): after the switch it looks as it
// does when opened in that appearance. A colour resolved once and kept
// shows as a difference.
#include "EventLoopWait.h"
#include "ShellFixture.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <set>

#include "app/AppController.h"
#include "platform/fake/FakePermissionProbe.h"
#include "ui/AppearanceMonitor.h"
#include "ui/KitStyle.h"

using namespace typlark;

namespace {

constexpr quint32 kDark = 1;
constexpr quint32 kLight = 2;

// The pixels of two shots of one size that differ visibly.
qint64 differing(const QImage& a, const QImage& b)
{
    if (a.size() != b.size()) {
        return static_cast<qint64>(a.width()) * a.height();
    }
    qint64 count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 24) {
                ++count;
            }
        }
    }
    return count;
}

class LiveAppearance : public test::ShellFixture {
protected:
    void SetUp() override
    {
        // Drawn as the application draws them.
        ui::installKitStyle();
        std::filesystem::create_directories(root());
        std::ofstream(root() / "settings.json") << R"({"hasSeenWelcome": true})";
        permissionProbe = [] {
            auto probe = std::make_unique<platform::FakePermissionProbe>();
            probe->listen = probe->trusted = probe->post = probe->tap = true;
            return probe;
        };
        make().start();
        settle();
    }

    void TearDown() override { QApplication::setStyle(QStringLiteral("Fusion")); }

    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            scheduler.runPending();
            QApplication::processEvents();
        }
    }

    void switchTo(quint32 scheme)
    {
        controller->appearance().setPortalScheme(scheme);
        settle();
    }

    std::set<QWidget*> shown() const
    {
        std::set<QWidget*> out;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible()) {
                out.insert(widget);
            }
        }
        return out;
    }

    // Opens the window `request` names and returns it (the newest top level).
    QWidget* open(const std::string& request)
    {
        const std::set<QWidget*> before = shown();
        controller->handleOpenRequest(request, app::OpenSource::Environment);
        settle();
        // A sheet opens with the editor under it: the smaller one.
        QWidget* found = nullptr;
        for (QWidget* widget : shown()) {
            if (!before.contains(widget) && widget->width() > 200
                && (!found || widget->width() * widget->height() < found->width() * found->height())) {
                found = widget;
            }
        }
        // A sheet finds its height over a few turns of the event loop and
        // its timers: until it kept one size for a while.
        for (int steady = 0, turn = 0; found && steady < 3 && turn < 40; ++turn) {
            const QSize was = found->size();
            QTest::qWait(25);
            settle();
            steady = found->size() == was ? steady + 1 : 0;
        }
        // What it reads on its own (the keyring's keys) has come.
        if (found) {
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    for (const QLabel* label : found->findChildren<QLabel*>()) {
                        if (label->isVisible() && label->text().startsWith(QStringLiteral("Looking in"))) {
                            return false;
                        }
                    }
                    return true;
                },
                15'000));
            settle();
        }
        return found;
    }

    // The window as drawn, with no focus ring (when the focus arrives
    // depends on the window system, not the appearance).
    QImage shot(QWidget& window)
    {
        if (QWidget* focused = QApplication::focusWidget(); focused && focused->window() == &window) {
            focused->clearFocus();
        }
        settle();
        return window.grab().toImage();
    }

    void closeAll()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible()) {
                widget->close();
            }
        }
        settle();
    }
};

TEST_F(LiveAppearance, EveryWindowFollowsASwitchEachWay)
{
    struct Case {
        const char* request;
        const char* name;
    };
    // Sheets open over the editor, which opens first.
    const Case cases[] = {
        {"welcome", "welcome"},
        {"permissions", "permissions"},
        {"editor", "editor"},
        {"editor,find", "find"},
        {"editor,conflicts", "conflicts"},
        {"editor,import", "import"},
        {"editor,export", "export"},
        {"settings:general", "settings-general"},
        {"settings:expansion", "settings-expansion"},
        {"settings:appearance", "settings-appearance"},
        {"settings:apps", "settings-apps"},
        {"settings:suggestions", "settings-suggestions"},
        {"settings:sync", "settings-sync"},
        {"settings:permissions", "settings-permissions"},
        // (Scripts & AI is left out: its key rows change as the keyring
        // answers, at a time of the keyring's own.)
        {"settings:about", "settings-about"},
        {"guide:expansion", "guide"},
        {"log", "log"},
        {"statistics", "statistics"},
        {"suggestions", "suggestions"},
        {"palette", "palette"},
        {"update:found", "update"},
    };
    QDir().mkpath(TYPLARK_TEST_OUTPUT);
    const auto save = [](const QImage& image, const char* name, const char* step) {
        image.save(QStringLiteral(TYPLARK_TEST_OUTPUT "/live-%1-%2.png").arg(QLatin1String(name), QLatin1String(step)));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // As opened in each appearance.
        std::map<quint32, QImage> opened;
        // The first opening in the process can lay out before all it shows
        // has arrived (About's caption under the update rows sits 7 px
        // higher then), which is no matter of appearance: open it once first.
        closeAll();
        ASSERT_NE(open(c.request), nullptr);
        QWidget* window = nullptr;
        for (const quint32 scheme : {kDark, kLight}) {
            closeAll();
            switchTo(scheme);
            window = open(c.request);
            ASSERT_NE(window, nullptr);
            opened[scheme] = shot(*window);
            save(opened[scheme], c.name, scheme == kDark ? "dark" : "light");
        }
        // Then switched while it shows (the one opened in light): to dark
        // and back.
        for (const quint32 scheme : {kDark, kLight}) {
            SCOPED_TRACE(scheme == kDark ? "to dark" : "to light");
            switchTo(scheme);
            // A blinking caret or a scroll bar's handle a few pixels longer
            // is no fault; a word or a field in the other appearance's
            // colours is (several hundred pixels). The switch reaches the
            // window through queued events, later on a loaded machine: it
            // has until the deadline to look as opened.
            QImage live;
            typlark::test::waitUntil(
                typlark::test::runningEvents,
                [&] {
                    live = shot(*window);
                    return differing(live, opened[scheme]) < 300;
                },
                std::chrono::seconds(10));
            save(live, c.name, scheme == kDark ? "to-dark" : "to-light");
            EXPECT_LT(differing(live, opened[scheme]), 300) << "looks other than when opened that way";
        }
    }
    closeAll();
}

} // namespace
