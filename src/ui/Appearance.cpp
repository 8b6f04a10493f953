// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Appearance.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

#include "ui/Palette.h"

namespace typlark::ui {

// An explicit Light or Dark choice returns at once; only System falls through to the portal scheme
// and then the desktop window colour.
Appearance resolveAppearance(ThemeChoice choice, std::optional<quint32> portalScheme, const QColor& systemWindow)
{
    switch (choice) {
    case ThemeChoice::Light:
        return Appearance::Light;
    case ThemeChoice::Dark:
        return Appearance::Dark;
    case ThemeChoice::System:
        break;
    }
    // Comparing an optional with a value is false when it is empty, so an absent scheme and a
    // scheme of 0 both skip these two tests and reach the lightness test.
    if (portalScheme == 1u) {
        return Appearance::Dark;
    }
    if (portalScheme == 2u) {
        return Appearance::Light;
    }
    // An invalid colour, such as a default-constructed one, counts as light; otherwise lightness
    // runs 0 to 255, and 127 or below means dark.
    return systemWindow.isValid() && systemWindow.lightness() < 128 ? Appearance::Dark : Appearance::Light;
}

Appearance appearanceOf(const QPalette& palette)
{
    // The same 128 threshold as resolveAppearance, which reads back correctly because kitPalette
    // stores the paper colour in the Window role.
    return palette.color(QPalette::Window).lightness() < 128 ? Appearance::Dark : Appearance::Light;
}

Appearance appearanceOf(const QWidget& widget)
{
    return appearanceOf(widget.palette());
}

QPalette kitPalette(Appearance a)
{
    // Every role is set alike in all three groups, then the Disabled text roles are overwritten
    // with muted after the loop; moving those three lines before the loop would let it reset them
    // to ink.
    QPalette p;
    const QColor paper = Palette::paper.resolved(a);
    const QColor surface = Palette::surface.resolved(a);
    const QColor ink = Palette::ink.resolved(a);
    const QColor muted = Palette::muted.resolved(a);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, paper);
        p.setColor(group, QPalette::WindowText, ink);
        p.setColor(group, QPalette::Base, surface);
        p.setColor(group, QPalette::AlternateBase, Palette::field.resolved(a));
        p.setColor(group, QPalette::Text, ink);
        p.setColor(group, QPalette::Button, surface);
        p.setColor(group, QPalette::ButtonText, ink);
        p.setColor(group, QPalette::BrightText, Qt::white);
        p.setColor(group, QPalette::PlaceholderText, muted);
        p.setColor(group, QPalette::ToolTipBase, surface);
        p.setColor(group, QPalette::ToolTipText, ink);
        p.setColor(group, QPalette::Highlight, Palette::accent.resolved(a));
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::Link, Palette::link.resolved(a));
        p.setColor(group, QPalette::LinkVisited, Palette::deep.resolved(a));
        // In dark the Light role is derived from surface (lighter(130) is 130% of its brightness);
        // in light it is plain white.
        p.setColor(group, QPalette::Light, a == Appearance::Dark ? surface.lighter(130) : QColor(Qt::white));
        p.setColor(group, QPalette::Midlight, Palette::field.resolved(a));
        p.setColor(group, QPalette::Mid, muted);
        p.setColor(group, QPalette::Dark, muted.darker(130));
        p.setColor(group, QPalette::Shadow, QColor(0, 0, 0, 90));
    }
    p.setColor(QPalette::Disabled, QPalette::WindowText, muted);
    p.setColor(QPalette::Disabled, QPalette::Text, muted);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, muted);
    return p;
}

void applyAppearance(QWidget& widget, Appearance appearance)
{
    // Replaces the widget's palette as a whole; Qt passes it on to children that have not set
    // their own.
    widget.setPalette(kitPalette(appearance));
}

} // namespace typlark::ui
