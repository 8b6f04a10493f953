// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>

#include "app/editor/TokenPaletteMenus.h"

class QMenu;

namespace typlark::ui {
class FirstThatFits;
}

namespace typlark::app {

// A chip of the palette: small text (and, for a menu, a chevron) in a
// 24-pixel rounded box; the field ground while a button chip is held;
// 0.55 opacity when disabled.
class PaletteChip : public QAbstractButton {
public:
    PaletteChip(const QString& title, bool menu, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_menu;
};

// "Insert" and the chips that put template tokens into the content without
// typing their syntax: Fill-in, Date, Clipboard (menus), Cursor, Key (menu),
// Snippet. One row when it fits, else the caption beside two rows.
class TokenPalette : public QWidget {
public:
    explicit TokenPalette(std::function<void(const QString&)> insert, QWidget* parent = nullptr);

    // The chips of the arrangement on screen, in order.
    std::vector<PaletteChip*> chips() const;
    // The menu a chip opens (built when it opens), or null for a button chip.
    QMenu* makeMenu(const QString& title, QWidget* parent) const;
    ui::FirstThatFits* arrangements() const { return m_fits; }

private:
    QWidget* makeArrangement(bool wide);
    PaletteChip* makeChip(const QString& title);

    std::function<void(const QString&)> m_insert;
    ui::FirstThatFits* m_fits = nullptr;
    std::vector<std::vector<PaletteChip*>> m_chips;
};

} // namespace typlark::app
