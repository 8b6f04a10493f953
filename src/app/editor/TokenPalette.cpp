// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editor/TokenPalette.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/FirstThatFits.h"
#include "ui/FocusRing.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/SymbolIcons.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"

namespace typlark::app {

namespace {

// Maps a chip title to its menu content. Any other title gets null, which makes that chip a plain
// button. Titles must match the ones makeArrangement uses exactly.
const PaletteMenu* menuFor(const QString& title)
{
    if (title == QLatin1String("Fill-in")) {
        return &fillInMenu();
    }
    if (title == QLatin1String("Date")) {
        return &dateMenu();
    }
    if (title == QLatin1String("Clipboard")) {
        return &clipboardMenu();
    }
    if (title == QLatin1String("Key")) {
        return &keyMenu();
    }
    return nullptr;
}

} // namespace

// menu affects only painting and size: it adds a chevron and removes the pressed ground.
PaletteChip::PaletteChip(const QString& title, bool menu, QWidget* parent)
    : QAbstractButton(parent)
    , m_menu(menu)
{
    setText(title);
    setAccessibleName(title);
    // A Tab stop; a click leaves the focus (and the caret the token goes
    // to) in the content.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize PaletteChip::sizeHint() const
{
    // 9 px of padding each side of the small-font text, and for a menu 4 px of gap plus 9 for the
    // chevron. For example, 40 px of text gives 58, or 71 with a chevron, rounded up; the height
    // is always 24.
    qreal w = 9 + ui::textWidth(ui::Typo::small(), text()) + 9;
    if (m_menu) {
        w += 4 + 9;
    }
    return {static_cast<int>(std::ceil(w)), 24};
}

void PaletteChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isEnabled() ? 1.0 : 0.55);
    const QRectF r = rect();
    // A menu chip keeps its surface ground while held, because its click opens a menu rather than
    // inserting.
    const bool pressed = isDown() && !m_menu;
    ui::fillRounded(p, r, 6, ui::tokenColor(*this, pressed ? ui::Palette::field : ui::Palette::surface));
    ui::strokeInside(p, r, 6, ui::tokenColor(*this, ui::Palette::control));
    p.setFont(ui::Typo::small());
    p.setPen(ui::tokenColor(*this, ui::Palette::ink));
    const qreal tw = ui::textWidth(ui::Typo::small(), text());
    p.drawText(QRectF(9, 0, tw + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    if (m_menu) {
        ui::SymbolIcons::paint(p, QStringLiteral("chevron.down"), QRectF(9 + tw + 4, r.center().y() - 4, 8, 8),
                               ui::tokenColor(*this, ui::Palette::muted));
    }
    p.setOpacity(1.0);
    ui::paintFocusRing(p, *this, r, 6);
}

// The wide arrangement is added first, then the narrow one, in the same order as m_chips, so the
// index FirstThatFits chooses selects the matching chip list. Each arrangement has its own chip
// widgets.
TokenPalette::TokenPalette(std::function<void(const QString&)> insert, QWidget* parent)
    : QWidget(parent)
    , m_insert(std::move(insert))
    , m_fits(new ui::FirstThatFits)
{
    setObjectName(QStringLiteral("tokenPalette"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(16, 8, 16, 8);
    outer->addWidget(m_fits);
    m_fits->addArrangement(makeArrangement(true));
    m_fits->addArrangement(makeArrangement(false));
}

// A separator goes between sections, never before the first. Each action captures a copy of the
// insert callback and the row's template text. Returns null for a title with no menu content;
// otherwise the menu belongs to parent.
QMenu* TokenPalette::makeMenu(const QString& title, QWidget* parent) const
{
    const PaletteMenu* content = menuFor(title);
    if (!content) {
        return nullptr;
    }
    auto* menu = new QMenu(parent);
    bool first = true;
    for (const auto& section : *content) {
        if (!first) {
            menu->addSeparator();
        }
        first = false;
        for (const auto& row : section) {
            menu->addAction(QString::fromStdString(row.title),
                            [insert = m_insert, text = QString::fromStdString(row.templateText)] { insert(text); });
        }
    }
    return menu;
}

PaletteChip* TokenPalette::makeChip(const QString& title)
{
    const bool menu = menuFor(title) != nullptr;
    auto* chip = new PaletteChip(title, menu);
    if (menu) {
        // The menu is built fresh on each click, parented to the chip, deleted when it closes, and
        // popped up at the chip's bottom-left corner. This branch runs only for titles menuFor
        // knows, so m is not null.
        connect(chip, &QAbstractButton::clicked, chip, [this, chip, title] {
            QMenu* m = makeMenu(title, chip);
            m->setAttribute(Qt::WA_DeleteOnClose);
            m->popup(chip->mapToGlobal(QPoint(0, chip->height())));
        });
    } else {
        // Cursor inserts its own token; every other button chip inserts the snippet template text.
        const QString text = title == QLatin1String("Cursor") ? QStringLiteral("{cursor}")
                                                              : QStringLiteral("{snippet:\u2038}");
        connect(chip, &QAbstractButton::clicked, chip, [this, text] { m_insert(text); });
    }
    return chip;
}

QWidget* TokenPalette::makeArrangement(bool wide)
{
    auto* arrangement = new QWidget;
    std::vector<PaletteChip*> chips;
    // Both arrangements show the chips in the same order: these three, then the second three.
    const QStringList first = {QStringLiteral("Fill-in"), QStringLiteral("Date"), QStringLiteral("Clipboard")};
    const QStringList second = {QStringLiteral("Cursor"), QStringLiteral("Key"), QStringLiteral("Snippet")};
    auto* caption = new ui::TokenLabel(QStringLiteral("Insert"), ui::Typo::labelTyped(), ui::Palette::muted);
    caption->setContentsMargins(0, 0, 2, 0);
    auto* row = new QHBoxLayout(arrangement);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    if (wide) {
        row->addWidget(caption);
        for (const auto& title : first + second) {
            chips.push_back(makeChip(title));
            row->addWidget(chips.back());
        }
    } else {
        // Narrow: the caption is fixed at the 24-pixel chip height and top-aligned, so it lines up
        // with the first row of chips.
        caption->setFixedHeight(24);
        row->addWidget(caption, 0, Qt::AlignTop);
        auto* rows = new QVBoxLayout;
        rows->setSpacing(6);
        for (const auto& titles : {first, second}) {
            auto* line = new QHBoxLayout;
            line->setSpacing(6);
            for (const auto& title : titles) {
                chips.push_back(makeChip(title));
                line->addWidget(chips.back());
            }
            // The trailing stretch keeps the chips packed to the left.
            line->addStretch(1);
            rows->addLayout(line);
        }
        row->addLayout(rows);
    }
    row->addStretch(1);
    m_chips.push_back(chips);
    return arrangement;
}

std::vector<PaletteChip*> TokenPalette::chips() const
{
    // A negative choice falls back to the wide arrangement; the list is returned as a copy.
    const int chosen = std::max(0, m_fits->chosen());
    return m_chips[static_cast<std::size_t>(chosen)];
}

} // namespace typlark::app
