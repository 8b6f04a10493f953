// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>

#include "WindowDrag.h"
#include "app/updates/UpdateNotesView.h"
#include "app/updates/UpdateProgress.h"
#include "app/updates/UpdateSession.h"
#include "app/updates/UpdateWindow.h"
#include "ui/Appearance.h"

using namespace typlark::app::updates;
using Kind = UpdateStage::Kind;

namespace {

// The stage's buttons, by their titles (the window's close mark has none).
QStringList buttons(const QWidget& w)
{
    // Collects the titles of buttons visible relative to the window, in the order findChildren
    // returns them; untitled buttons such as the close mark are skipped.
    QStringList texts;
    for (auto* b : w.findChildren<QAbstractButton*>()) {
        if (b->isVisibleTo(&w) && !b->text().isEmpty()) {
            texts << b->text();
        }
    }
    return texts;
}

// Matches a label's whole text exactly and only when the label is visible relative to the window,
// so hidden labels with the same text do not count.
bool showsText(const QWidget& w, const QString& text)
{
    for (auto* l : w.findChildren<QLabel*>()) {
        if (l->isVisibleTo(&w) && l->text() == text) {
            return true;
        }
    }
    return false;
}

// Fills every session field whatever the stage, so each stage finds its data: 4'870'000 of
// 7'900'000 bytes received, extraction at 0.4, and a message only for the failed stage.
void fill(UpdateSession& s, Kind kind)
{
    s.setOffered("1.3");
    s.setReleased(typlark::core::parseIso8601("2026-12-01T10:00:00Z"));
    s.setNotesURL(QStringLiteral("https://updates.typlark.app/release-notes/Typlark-1.3.html"));
    s.setNotesData(QByteArray("<h2>What's new in 1.3</h2><ul><li>The editor keeps your place.</li>"
                              "<li>Faster search over large libraries.</li></ul><p class=\"ver\">1.3</p>"
                              "<p>More at <a href=\"https://example.invalid\">the site</a>.</p>"));
    s.setExpected(7'900'000);
    s.setReceived(4'870'000);
    s.setExtraction(0.4);
    s.setStage(kind == Kind::failed ? UpdateStage::failed("The download from updates.typlark.app stopped partway. "
                                                          "Check that this computer is online, then press Try Again.")
                                    : UpdateStage{kind, {}});
}

TEST(UpdateWindow, ButtonsFollowTheStage)
{
    struct Case {
        Kind kind;
        bool critical;
        bool informational;
        QStringList buttons;
    };
    // Each row pairs a stage and the critical and informational flags with the expected titles in
    // order: critical drops "Skip This Version", and informational puts "Learn More ↗" in place of
    // "Install".
    const Case cases[] = {
        {Kind::found, false, false, {"Skip This Version", "Remind Me Later", "Install"}},
        {Kind::found, true, false, {"Remind Me Later", "Install"}},
        {Kind::found, false, true, {"Skip This Version", "Remind Me Later", "Learn More \u2197"}},
        {Kind::checking, false, false, {"Cancel"}},
        {Kind::downloading, false, false, {"Cancel"}},
        {Kind::extracting, false, false, {}},
        {Kind::ready, false, false, {"Remind Me Later", "Install and Relaunch"}},
        {Kind::installing, false, false, {}},
        {Kind::upToDate, false, false, {"OK"}},
        {Kind::failed, false, false, {"Close", "Try Again"}},
    };
    for (const auto& c : cases) {
        UpdateSession s("1.2");
        fill(s, c.kind);
        s.setCritical(c.critical);
        s.setInformational(c.informational);
        UpdateWindow w(s);
        QStringList shown = buttons(w);
        // The notes link button is taken out so that only the stage's own buttons are compared.
        shown.removeAll(QStringLiteral("Open on updates.typlark.app"));
        EXPECT_EQ(shown, c.buttons) << stageName(s.stage());
    }
    UpdateSession s("1.2");
    fill(s, Kind::found);
    s.setInformational(true);
    EXPECT_EQ(UpdateWindow::kickerText(s), "New Version");
}

// Escape and the close mark each call onCancel once and leave the window up; only dismiss() hides
// it, and a plain close() is accepted without another cancel.
TEST(UpdateWindow, EscapeAndCloseAskTheSession)
{
    UpdateSession s("1.2");
    fill(s, Kind::downloading);
    int cancels = 0;
    s.onCancel = [&] { ++cancels; };
    UpdateWindow w(s);
    w.show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&w, &escape);
    EXPECT_EQ(cancels, 1);
    // The window's own close mark, in place of a frame's close button.
    QAbstractButton* mark = nullptr;
    for (auto* b : w.findChildren<QAbstractButton*>()) {
        // The close mark is found as the button with no title and the accessible name "Close".
        if (b->text().isEmpty() && b->accessibleName() == QStringLiteral("Close")) {
            mark = b;
        }
    }
    ASSERT_TRUE(mark);
    EXPECT_TRUE(mark->isVisible());
    mark->click();
    EXPECT_EQ(cancels, 2);
    EXPECT_TRUE(w.isVisible()); // only the driver really closes it
    w.dismiss();
    EXPECT_FALSE(w.isVisible());
    // Quitting closes every window: this one never holds that up.
    w.show();
    // close() returns true, so closing every window on quit is never refused by this one, and the
    // cancel count stays at 2.
    EXPECT_TRUE(w.close());
    EXPECT_EQ(cancels, 2);
}

TEST(UpdateWindow, TextsOfProgressVersionAndNotes)
{
    // With the current version given as "v1.2", the title reads "Typlark v1.3" and the subtitle
    // "You have v1.2".
    UpdateSession s("v1.2");
    fill(s, Kind::downloading);
    // 4'870'000 bytes shows as "4.9 MB" and 7'900'000 as "7.9 MB"; once the expected size is 0,
    // the "of …" part is left out.
    EXPECT_EQ(UpdateWindow::progressLine(s), "4.9 MB of 7.9 MB");
    s.setExpected(0);
    EXPECT_EQ(UpdateWindow::progressLine(s), "4.9 MB");
    s.setStage({Kind::installing, {}});
    EXPECT_EQ(UpdateWindow::progressLine(s), "Typlark closes and opens again as v1.3 in a moment.");
    EXPECT_EQ(UpdateWindow::titleText(s), "Typlark v1.3");

    UpdateWindow w(s);
    // The window is built once, and clearing the offered version then removes the subtitle, so it
    // follows changes to the session without being rebuilt.
    EXPECT_TRUE(showsText(w, QStringLiteral("Released Dec 1, 2026  \u00b7  You have v1.2")));
    s.setOffered("");
    EXPECT_FALSE(showsText(w, QStringLiteral("Released Dec 1, 2026  \u00b7  You have v1.2")));

    s.setOffered("1.3");
    s.setStage({Kind::found, {}});
    // With no notes data the loading text shows; setting the failed flag then replaces it with the
    // failure text.
    s.setNotesData(std::nullopt);
    EXPECT_TRUE(showsText(w, QStringLiteral("Loading the notes\u2026")));
    s.setNotesFailed(true);
    EXPECT_TRUE(showsText(w, QStringLiteral("The notes for this version did not load here.")));
}

TEST(UpdateNotesView, LinksLeaveOnlyForWebAndMail)
{
    // Http, https (in any letter case) and mailto links go outside; file, javascript, the app's
    // own scheme, about and a bare word stay in.
    for (const char* url : {"https://example.invalid", "HTTPS://EXAMPLE.INVALID", "http://x", "mailto:a@b"}) {
        EXPECT_TRUE(UpdateNotesView::opensOutside(QUrl(QString::fromLatin1(url)))) << url;
    }
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "typlark://settings", "about:blank", "x"}) {
        EXPECT_FALSE(UpdateNotesView::opensOutside(QUrl(QString::fromLatin1(url)))) << url;
    }
    UpdateNotesView view;
    std::vector<QUrl> opened;
    view.openExternally = [&](const QUrl& u) { opened.push_back(u); };
    view.setNotes("<a href=\"file:///etc/passwd\">x</a>", std::nullopt, std::nullopt);
    // anchorClicked is emitted by hand for both links; only the https one reaches openExternally,
    // so the file link is dropped before the callback.
    emit view.anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
    emit view.anchorClicked(QUrl(QStringLiteral("https://example.invalid/notes")));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].scheme(), "https");
}

TEST(UpdateProgress, AccessibleValue)
{
    UpdateProgress bar;
    // With no fraction set the bar reads "Working"; 0.619 reads "61 percent", cut down rather than
    // rounded to 62; 3.0 is clamped to 1.0.
    EXPECT_EQ(bar.valueText(), "Working");
    bar.setFraction(0.619);
    EXPECT_EQ(bar.valueText(), "61 percent");
    bar.setFraction(3.0);
    EXPECT_EQ(bar.fraction(), 1.0);
}

TEST(UpdateWindow, Screenshots)
{
    // Saves one image per stage in light and dark under the test output folder, named from
    // stageName plus the suffix.
    QDir().mkpath(TYPLARK_TEST_OUTPUT);
    for (const auto appearance : {typlark::ui::Appearance::Light, typlark::ui::Appearance::Dark}) {
        const QString suffix = appearance == typlark::ui::Appearance::Light ? "light" : "dark";
        for (const Kind kind : {Kind::checking, Kind::found, Kind::downloading, Kind::extracting, Kind::ready,
                                Kind::installing, Kind::upToDate, Kind::failed}) {
            UpdateSession s("1.2");
            fill(s, kind);
            UpdateWindow w(s);
            typlark::ui::applyAppearance(w, appearance);
            w.show();
            // Events are processed before grab() so the saved image shows the laid-out, styled
            // window.
            QApplication::processEvents();
            const QString name = QStringLiteral(TYPLARK_TEST_OUTPUT "/update-window-")
                + QString::fromStdString(stageName(s.stage())) + "-" + suffix + ".png";
            EXPECT_TRUE(w.grab().save(name));
        }
    }
}

} // namespace

// The window moves by its body, not only by the window manager's title bar.
TEST(UpdateWindow, ADragOnTheBackgroundMovesIt)
{
    UpdateSession s("1.2");
    fill(s, Kind::found);
    UpdateWindow w(s);
    w.show();
    QApplication::processEvents();
    // The drag starts 6 px in from the left and bottom edges, away from buttons and labels, on the
    // window's background.
    EXPECT_TRUE(typlark::test::followsADragAt(w, QPoint(6, w.height() - 6)));
}
