// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QSignalSpy>
#include <QWidget>

#include "platform/fake/FakeColorSchemeSource.h"
#include "ui/Appearance.h"
#include "ui/AppearanceMonitor.h"
#include "ui/Deck.h"
#include "ui/Metrics.h"
#include "ui/Palette.h"
#include "ui/Tone.h"
#include "ui/Typo.h"

using namespace typlark::ui;

namespace {

// Writes a colour as #rrggbb@alpha with two decimals, so one string checks both the RGB value and
// the opacity. For example, half opacity reads "@0.50".
QString rgba(const QColor& c)
{
    return QStringLiteral("%1@%2").arg(c.name(QColor::HexRgb)).arg(c.alphaF(), 0, 'f', 2);
}

} // namespace

TEST(Tokens, ColoursResolvePerAppearance)
{
    struct Case {
        const DynamicColor& token;
        const char* light;
        const char* dark;
    };
    // Each token's light and dark value is checked. Deck::inkBlock and Deck::orangeButton resolve
    // to the same colour in both appearances.
    const Case cases[] = {
        {Palette::accent, "#1a6fe8@1.00", "#4a8ff2@1.00"},   {Palette::deep, "#0f4fb5@1.00", "#1a6fe8@1.00"},
        {Palette::paper, "#f7f6f2@1.00", "#0c1220@1.00"},    {Palette::control, "#0f1b2d@0.50", "#e7ecf4@0.42"},
        {Palette::hairline, "#0f1b2d@0.09", "#e7ecf4@0.09"}, {Palette::rule, "#0f1b2d@0.12", "#e7ecf4@0.14"},
        {Palette::tint, "#1a6fe8@0.12", "#4a8ff2@0.16"},     {Palette::amberSoft, "#ff9f43@0.16", "#ffb15e@0.18"},
        {Palette::warnInk, "#a6500c@1.00", "#ffb15e@1.00"},  {Palette::link, "#0f4fb5@1.00", "#4a8ff2@1.00"},
        {Deck::orange, "#fa4616@1.00", "#ff5a2c@1.00"},      {Deck::orangeSoft, "#fa4616@0.10", "#ff5a2c@0.16"},
        {Deck::inkBlock, "#0f1b2d@1.00", "#0f1b2d@1.00"},    {Deck::orangeButton, "#c93a12@1.00", "#c93a12@1.00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rgba(resolve(c.token, Appearance::Light)), QString::fromLatin1(c.light));
        EXPECT_EQ(rgba(resolve(c.token, Appearance::Dark)), QString::fromLatin1(c.dark));
    }
}

TEST(Tokens, WarnIsAmberItself)
{
    // Compared by address, not by value, so warn and amber are one object and a change to amber
    // also changes warn.
    EXPECT_EQ(&Palette::warn, &Palette::amber);
    EXPECT_EQ(&Palette::warnSoft, &Palette::amberSoft);
    // Same value pair, but their own tokens.
    EXPECT_NE(&Palette::link, &Palette::deep);
}

TEST(Tokens, HexIgnoresHighBits)
{
    // 0x1A6FE8 splits into red 0x1A=26, green 0x6F=111 and blue 0xE8=232. Setting the top byte to
    // 0xFF must give the same colour.
    const QColor a = colorFromHex(0x1A6FE8);
    EXPECT_EQ(a.red(), 26);
    EXPECT_EQ(a.green(), 111);
    EXPECT_EQ(a.blue(), 232);
    EXPECT_EQ(colorFromHex(0xFF1A6FE8), a);
}

TEST(Tokens, ToneTable)
{
    struct Case {
        Tone tone;
        const DynamicColor* color;
        const DynamicColor* text;
        const DynamicColor* soft;
    };
    // Each tone is checked by identity against three palette tokens. Neutral uses muted for both
    // colour and text, and danger uses danger for both.
    const Case cases[] = {
        {Tone::neutral, &Palette::muted, &Palette::muted, &Palette::field},
        {Tone::info, &Palette::accent, &Palette::link, &Palette::tint},
        {Tone::success, &Palette::success, &Palette::successInk, &Palette::successSoft},
        {Tone::danger, &Palette::danger, &Palette::danger, &Palette::dangerSoft},
        {Tone::warn, &Palette::amber, &Palette::warnInk, &Palette::amberSoft},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(&toneColor(c.tone), c.color);
        EXPECT_EQ(&toneText(c.tone), c.text);
        EXPECT_EQ(&toneSoft(c.tone), c.soft);
    }
}

TEST(Tokens, AppearanceFromThemePortalAndPalette)
{
    const QColor darkWindow("#202020");
    const QColor lightWindow("#efefef");
    struct Case {
        ThemeChoice choice;
        std::optional<quint32> portal;
        QColor window;
        Appearance expected;
    };
    // With System, a portal value of 1 or 2 decides the appearance, even against the window
    // colour. A value of 0 or none defers to the window colour, and an invalid QColor falls back
    // to Light. An explicit Light or Dark choice ignores both the portal and the palette.
    const Case cases[] = {
        {ThemeChoice::System, 1u, lightWindow, Appearance::Dark}, // portal prefers dark
        {ThemeChoice::System, 2u, darkWindow, Appearance::Light}, // portal prefers light
        {ThemeChoice::System, 0u, darkWindow, Appearance::Dark}, // no preference: palette
        {ThemeChoice::System, std::nullopt, lightWindow, Appearance::Light},
        {ThemeChoice::System, std::nullopt, QColor(), Appearance::Light},
        {ThemeChoice::Light, 1u, darkWindow, Appearance::Light}, // the settings win
        {ThemeChoice::Dark, 2u, lightWindow, Appearance::Dark},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolveAppearance(c.choice, c.portal, c.window), c.expected);
    }
}

TEST(Tokens, WidgetsTakeTheAppearanceOfTheirPalette)
{
    QWidget outer;
    auto* inner = new QWidget(&outer);
    // Setting the outer palette reaches the child through palette inheritance, and appearanceOf
    // reads the appearance back from that palette.
    applyAppearance(outer, Appearance::Dark);
    EXPECT_EQ(appearanceOf(*inner), Appearance::Dark);
    applyAppearance(outer, Appearance::Light);
    EXPECT_EQ(appearanceOf(*inner), Appearance::Light);
}

TEST(Tokens, FontsAndSizes)
{
    // Tracking for display text at size 24 is -0.6, and size 0 gives no tracking.
    EXPECT_DOUBLE_EQ(Deck::displayTracking(24), -0.6);
    EXPECT_DOUBLE_EQ(Deck::displayTracking(0), 0);
    EXPECT_EQ(Metrics::Editor::minimumSize, QSize(922, 560));
    // Font sizes are checked through QFontInfo with a 0.6 px tolerance, since the resolved pixel
    // size can be rounded.
    EXPECT_NEAR(QFontInfo(Typo::body()).pixelSize(), 13.5, 0.6);
    EXPECT_NEAR(QFontInfo(Typo::label()).pixelSize(), 10, 0.6);
    EXPECT_NEAR(Typo::labelTyped().letterSpacing(), Typo::labelTracking, 1.0 / 64); // Qt keeps 1/64 steps
}

// What a reader sees of monospaced text: every character as wide as the
// next, whichever monospace font the system has.
TEST(Tokens, MonospacedTextLinesUp)
{
    // Every monospace font the UI builds must give "iiii" and "WWWW" the same advance, within 0.05
    // px. The family name is printed on failure.
    const QFont fonts[] = {Typo::mono(), Typo::monoSmall(), Typo::font(13, QFont::DemiBold, Typo::Design::Monospaced)};
    for (const QFont& font : fonts) {
        const QFontMetricsF metrics(font);
        EXPECT_NEAR(metrics.horizontalAdvance(QStringLiteral("iiii")),
                    metrics.horizontalAdvance(QStringLiteral("WWWW")), 0.05)
            << QFontInfo(font).family().toStdString();
    }
}

// The desktop's monospace font is kept when its characters are all as wide,
// flagged so or not; a proportional one gives way to a family that is not.
TEST(Tokens, TheMonospaceFamilyIsOneWhoseCharactersAreAllAsWide)
{
    // The same width test as above, applied to a single family so the chosen fallback can be
    // checked.
    const auto even = [](const QString& family) {
        const QFontMetricsF metrics{QFont(family)};
        return qAbs(metrics.horizontalAdvance(QStringLiteral("iiii"))
                    - metrics.horizontalAdvance(QStringLiteral("WWWW")))
            < 0.05;
    };
    // ASSERT stops the test when the reference family is missing, instead of letting the later
    // checks fail for an unrelated reason.
    ASSERT_TRUE(QFontDatabase::hasFamily(QStringLiteral("DejaVu Sans Mono"))) << "fonts-dejavu-core is missing";
    EXPECT_EQ(Typo::monospaceFamily(QFont(QStringLiteral("DejaVu Sans Mono"))), QStringLiteral("DejaVu Sans Mono"));
    // Fontconfig gives Noto Sans Mono no fixed-pitch flag.
    if (QFontDatabase::hasFamily(QStringLiteral("Noto Sans Mono"))) {
        EXPECT_EQ(Typo::monospaceFamily(QFont(QStringLiteral("Noto Sans Mono"))), QStringLiteral("Noto Sans Mono"));
    }
    // A proportional family must be replaced by one that passes the width test.
    const QString instead = Typo::monospaceFamily(QFont(QStringLiteral("DejaVu Sans")));
    EXPECT_NE(instead, QStringLiteral("DejaVu Sans"));
    EXPECT_TRUE(even(instead)) << instead.toStdString();
}

TEST(Tokens, MonitorAppliesTheChosenAppearance)
{
    AppearanceMonitor monitor;
    QSignalSpy spy(&monitor, &AppearanceMonitor::appearanceChanged);
    // setPortalScheme feeds the monitor directly, with no source, and must also set the
    // application palette.
    monitor.setPortalScheme(1u);
    EXPECT_EQ(monitor.appearance(), Appearance::Dark);
    EXPECT_EQ(appearanceOf(QApplication::palette()), Appearance::Dark);
    // An explicit choice overrides the portal. Switching back to System takes up the last portal
    // value again.
    monitor.setChoice(ThemeChoice::Light); // the settings override the desktop
    EXPECT_EQ(monitor.appearance(), Appearance::Light);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), resolve(Palette::paper, Appearance::Light));
    monitor.setChoice(ThemeChoice::System);
    EXPECT_EQ(monitor.appearance(), Appearance::Dark);
    monitor.setPortalScheme(2u);
    EXPECT_EQ(monitor.appearance(), Appearance::Light);
    // At least four changes are emitted: dark, light, dark, then light. GE tolerates extra
    // emissions.
    EXPECT_GE(spy.count(), 4);
}

TEST(Tokens, MonitorFollowsItsSourceOnlyWhileItLives)
{
    typlark::platform::FakeColorSchemeSource source;
    {
        AppearanceMonitor monitor;
        // watch subscribes the monitor to the source, and each report reaches it at once.
        monitor.watch(source);
        source.report(1u);
        EXPECT_EQ(monitor.appearance(), Appearance::Dark);
        source.report(2u);
        EXPECT_EQ(monitor.appearance(), Appearance::Light);
    }
    // The source may outlive the monitor; what it says then reaches nothing.
    source.report(1u);
}
