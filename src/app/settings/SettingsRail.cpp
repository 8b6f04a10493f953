// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/SettingsRail.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "app/settings/SettingsState.h"
#include "app/settings/ShortcutSlot.h"
#include "ui/Deck.h"
#include "ui/KeyCap.h"
#include "ui/Kicker.h"
#include "ui/Paint.h"
#include "ui/Semicolon.h"
#include "ui/SymbolIcons.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"

namespace typlark::app {

namespace {

// These fixed colours sit on the rail's dark fill. Every draw in this file resolves them with
// Appearance::Dark, whatever the window's own appearance.
constexpr ui::DynamicColor kOnInkSoft = ui::fixedColor(0xF9FAFC, 0.6);
constexpr ui::DynamicColor kOnInkText = ui::fixedColor(0xF9FAFC, 0.72);
constexpr ui::DynamicColor kOnInkRule = ui::fixedColor(0xF9FAFC, 0.16);
constexpr ui::DynamicColor kOnInkSelected = ui::fixedColor(0xF9FAFC, 0.12);

// One page in the rail: its symbol and title on a rounded highlight when
// selected. The whole rectangle takes clicks.
class RailEntry : public QAbstractButton {
public:
    // The entry never selects itself on click. The click sets the state's tab, and the state's
    // tabChanged then selects or clears every entry, so the state stays the one source of the
    // selection.
    RailEntry(SettingsTab tab, SettingsState& state, QWidget* parent)
        : QAbstractButton(parent)
        , m_tab(tab)
    {
        setText(SettingsTabs::title(tab));
        setAccessibleName(text());
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // state is captured by reference, so it must outlive the entry.
        connect(this, &QAbstractButton::clicked, this, [this, &state] { state.setTab(m_tab); });
        connect(&state, &SettingsState::tabChanged, this, [this](SettingsTab now) { select(now == m_tab); });
        // Matches the state's tab at construction, before any tabChanged arrives.
        select(state.tab() == tab);
    }

    // 214 - 12 = 202 wide fits the list's 6 + 6 side margins exactly; the height is 7 + 18 + 7 =
    // 32.
    QSize sizeHint() const override { return {SettingsRail::railWidth - 12, 7 + 18 + 7}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool selected = isChecked();
        if (selected) {
            ui::fillRounded(p, QRectF(rect()), 7, ui::resolve(kOnInkSelected, ui::Appearance::Dark));
        }
        // The 16-square icon slot starts at 12 and is centred vertically, and the symbol is drawn
        // inset 2 on each side, so 12 square. The title starts at 12 + 16 + 10 = 38, and its width
        // of width() - 50 ends it 12 before the right edge.
        const QRectF icon(12, (height() - 16) / 2.0, 16, 16);
        ui::SymbolIcons::paint(p, SettingsTabs::symbol(m_tab), icon.adjusted(2, 2, -2, -2),
                               ui::resolve(selected ? ui::Deck::orange : kOnInkSoft, ui::Appearance::Dark));
        QFont font = ui::Typo::font(13, selected ? QFont::DemiBold : QFont::Normal);
        p.setFont(font);
        p.setPen(ui::resolve(selected ? ui::Deck::onInk : kOnInkText, ui::Appearance::Dark));
        p.drawText(QRectF(12 + 16 + 10, 0, width() - 50, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    void select(bool selected)
    {
        // Checkable is set here, so the constructor's first select also sets it.
        setCheckable(true);
        setChecked(selected);
        // Only the selected entry carries the "selected" description for assistive tools.
        setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
        update();
    }

    SettingsTab m_tab;
};

// The brand line, 28 tall: the semicolon mark in an 11-wide slot, then the name starting at 20.
class BrandLine : public QWidget {
public:
    explicit BrandLine(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(28);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        ui::Semicolon::paint(p, QRectF(0, 0, 11, 28), ui::resolve(ui::Deck::orange, ui::Appearance::Dark));
        QFont font = ui::Typo::font(21, QFont::Bold);
        // -0.525 is 2.5% of the 21-point size, drawn tighter.
        font.setLetterSpacing(QFont::AbsoluteSpacing, -0.525);
        p.setFont(font);
        p.setPen(ui::resolve(ui::Deck::onInk, ui::Appearance::Dark));
        p.drawText(QRectF(20, 0, width() - 20, height()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Typlark"));
    }
};

// A one-pixel divider in the rule colour, used above and below the shortcut block.
class Rule : public QWidget {
public:
    explicit Rule(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), ui::resolve(kOnInkRule, ui::Appearance::Dark));
    }
};

} // namespace

// The column runs head (brand, version), the list of entries, a stretch, 16 of space, then the
// foot. The stretch pushes the foot to the bottom however few tabs are listed.
SettingsRail::SettingsRail(SettingsState& state, std::vector<SettingsTab> tabs, const QString& versionLine,
                           ShortcutSlot* shortcut, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_shortcut(shortcut)
{
    setFixedWidth(railWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* head = new QVBoxLayout;
    head->setContentsMargins(18, 34, 18, 14);
    head->setSpacing(10);
    head->addWidget(new BrandLine(this));
    auto* version = new ui::TokenLabel(versionLine, ui::Deck::numeral(), kOnInkSoft, this);
    head->addWidget(version);
    column->addLayout(head);

    auto* list = new QVBoxLayout;
    list->setContentsMargins(6, 8, 6, 0);
    list->setSpacing(1);
    // Entries follow the order of tabs as given. The map lets entry() find them by tab, and tabs
    // not given return null there.
    for (const SettingsTab tab : tabs) {
        auto* entry = new RailEntry(tab, state, this);
        m_entries[tab] = entry;
        list->addWidget(entry);
    }
    column->addLayout(list);
    column->addStretch(1);
    column->addSpacing(16);

    auto* foot = new QVBoxLayout;
    foot->setContentsMargins(18, 0, 18, 18);
    foot->setSpacing(10);
    foot->addWidget(new Rule(this));
    // Index 0 of this box is always the kicker; showShortcut replaces whatever follows it.
    m_shortcutBox = new QVBoxLayout;
    m_shortcutBox->setSpacing(6);
    m_shortcutBox->addWidget(new ui::Kicker(QStringLiteral("Search Snippets"), kOnInkSoft, false, this), 0,
                             Qt::AlignLeft);
    foot->addLayout(m_shortcutBox);
    foot->addWidget(new Rule(this));
    auto* promise = new ui::TokenLabel(QStringLiteral("No account. No telemetry."), ui::Deck::numeral(), kOnInkSoft,
                                       this);
    promise->setWordWrap(true);
    foot->addWidget(promise);
    column->addLayout(foot);

    // The observer id is kept so the destructor can disconnect it.
    if (m_shortcut) {
        m_shortcutObserver = m_shortcut->changed.connect([this] { showShortcut(); });
    }
    // Called even without a slot, so the foot shows "Not set" from the start.
    showShortcut();
}

SettingsRail::~SettingsRail()
{
    if (m_shortcut) {
        m_shortcut->changed.disconnect(m_shortcutObserver);
    }
}

QWidget* SettingsRail::entry(SettingsTab tab) const
{
    const auto it = m_entries.find(tab);
    return it == m_entries.end() ? nullptr : it->second;
}

void SettingsRail::showShortcut()
{
    const std::optional<QString> combo = m_shortcut ? m_shortcut->display() : std::nullopt;
    const QString shown = combo.value_or(QStringLiteral("Not set"));
    // The rebuild is skipped only when the text is unchanged and a row already exists. Because of
    // the count check, the first call always builds, whatever m_shortcutShown held.
    if (shown == m_shortcutShown && m_shortcutBox->count() > 1) {
        return;
    }
    m_shortcutShown = shown;
    // Everything after the kicker is removed. Each layout item is deleted at once, while its
    // widget goes through deleteLater.
    while (m_shortcutBox->count() > 1) {
        QLayoutItem* item = m_shortcutBox->takeAt(1);
        if (item->widget()) {
            item->widget()->deleteLater();
        }
        delete item;
    }
    // A set combination is shown as key caps; no combination shows "Not set" as small soft text.
    if (combo) {
        m_shortcutBox->addWidget(new ui::KeyCaps(*combo, true, this), 0, Qt::AlignLeft);
    } else {
        m_shortcutBox->addWidget(new ui::TokenLabel(shown, ui::Typo::small(), kOnInkSoft, this), 0, Qt::AlignLeft);
    }
}

void SettingsRail::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The whole rail is filled with the ink block resolved dark, matching the fixed on-ink colours
    // above.
    p.fillRect(rect(), ui::resolve(ui::Deck::inkBlock, ui::Appearance::Dark));
}

} // namespace typlark::app
