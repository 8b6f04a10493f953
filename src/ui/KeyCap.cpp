// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/KeyCap.h"

#include <QPainter>
#include <QtMath>

#include <array>

#include "ui/Deck.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/Typo.h"

namespace typlark::ui {

namespace {

// These single characters get the larger symbol font in fontFor. Any other single character, such
// as "K", gets the monospaced font.
constexpr std::array<char16_t, 15> kSymbols{u'⌃', u'⌥', u'⇧', u'⌘', u'⇪', u'⏎', u'↩', u'⌫',
                                            u'⌦', u'⎋', u'⇥', u'←', u'→', u'↑', u'↓'};
// caps() splits these symbols off as separate modifier caps wherever they occur. Arrows and the
// other symbols above stay part of the key name.
constexpr std::array<char16_t, 4> kModifierSymbols{u'⌃', u'⌥', u'⇧', u'⌘'};
// caps() treats these as modifiers only when a plus and more text follow them. It matches them in
// any case and emits them with this spelling, so "ctrl+k" gives "Ctrl".
constexpr std::array<const char*, 5> kModifierWords{"Ctrl", "Alt", "Shift", "Super", "Meta"};

} // namespace

KeyCap::KeyCap(const QString& label, bool onInk, QWidget* parent)
    : QWidget(parent)
    , m_label(label)
    , m_onInk(onInk)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label);
}

bool KeyCap::isSymbol(const QString& label)
{
    // Only a one-character label can match, so a multi-character name such as "Esc" is never a
    // symbol.
    return label.size() == 1 && std::find(kSymbols.begin(), kSymbols.end(), label.at(0).unicode()) != kSymbols.end();
}

QFont KeyCap::fontFor(const QString& label)
{
    return isSymbol(label) ? Typo::font(15, QFont::Medium) : Typo::font(13, QFont::DemiBold, Typo::Design::Monospaced);
}

QSize KeyCap::capSize(const QString& label)
{
    const QFont f = fontFor(label);
    // The text box is at least 18 wide and 18 high. For example, text 10 wide and 16 high becomes
    // 18 × 18, and the +8 and +3 padding give a 26 × 21 cap.
    const qreal w = qMax<qreal>(18, textWidth(f, label));
    const qreal h = qMax<qreal>(18, textHeight(f));
    return {qCeil(w + 8), qCeil(h + 3)};
}

void KeyCap::paint(QPainter& p, const QRectF& r, const QString& label, bool onInk, const QWidget& widget)
{
    // Colours come from the widget passed in, so KeyCaps can paint several caps on itself with its
    // own appearance.
    const QColor onInkColor = tokenColor(widget, Deck::onInk);
    const QColor text = onInk ? onInkColor : tokenColor(widget, Palette::ink);
    const QColor fill = onInk ? withOpacity(onInkColor, 0.10) : tokenColor(widget, Palette::surface);
    const QColor stroke = onInk ? withOpacity(onInkColor, 0.32) : tokenColor(widget, Palette::control);
    // save/restore keeps the antialiasing, font and pen from leaking into the caller's painter,
    // which KeyCaps reuses for every cap.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    fillRounded(p, r, 5, fill);
    strokeInside(p, r, 5, stroke);
    // The key's lower lip.
    p.fillRect(QRectF(r.left() + 4, r.bottom() - 2, r.width() - 8, 1), stroke);
    p.setFont(fontFor(label));
    p.setPen(text);
    // This text rect repeats capSize's padding: 4 on each side, 1 above, and 2 below where the lip
    // sits.
    p.drawText(r.adjusted(4, 1, -4, -2), Qt::AlignCenter | Qt::TextSingleLine, label);
    p.restore();
}

void KeyCap::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, rect(), m_label, m_onInk, *this);
}

QStringList KeyCaps::caps(const QString& combo)
{
    QStringList result;
    QString key;
    qsizetype i = 0;
    while (i < combo.size()) {
        const QChar c = combo.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        // Modifier symbols become caps at any position, even after key text has started. They
        // never join the key name.
        if (std::find(kModifierSymbols.begin(), kModifierSymbols.end(), c.unicode()) != kModifierSymbols.end()) {
            result << QString(c);
            ++i;
            continue;
        }
        bool word = false;
        for (const char* name : kModifierWords) {
            const QLatin1String w(name);
            // "Ctrl+" with something after the plus is a modifier; "Ctrl" alone is a key.
            if (combo.mid(i, w.size()).compare(w, Qt::CaseInsensitive) == 0 && i + w.size() + 1 < combo.size()
                && combo.at(i + w.size()) == u'+') {
                result << QString(w);
                i += w.size() + 1;
                word = true;
                break;
            }
        }
        if (word) {
            continue;
        }
        // Every other character joins the single key name, including a plus that does not follow a
        // modifier word. Spaces were skipped, so "Shift+Page Up" gives "Shift" and "PageUp".
        key += c;
        ++i;
    }
    // An empty or all-space combo yields an empty list.
    if (!key.isEmpty()) {
        result << key;
    }
    return result;
}

KeyCaps::KeyCaps(const QString& combo, bool onInk, QWidget* parent)
    : QWidget(parent)
    , m_caps(caps(combo))
    , m_onInk(onInk)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(combo);
}

QSize KeyCaps::sizeHint() const
{
    // Sums the cap widths plus 3 pixels between neighbours; for example, caps 26 and 21 wide give
    // 26 + 3 + 21 = 50. With no caps the hint is 0 × 0.
    int w = 0;
    int h = 0;
    for (const QString& cap : m_caps) {
        const QSize s = KeyCap::capSize(cap);
        w += s.width();
        h = qMax(h, s.height());
    }
    if (m_caps.size() > 1) {
        w += spacing * int(m_caps.size() - 1);
    }
    return {w, h};
}

void KeyCaps::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    int x = 0;
    for (const QString& cap : m_caps) {
        const QSize s = KeyCap::capSize(cap);
        // Each cap is centred vertically, so caps of different heights share one middle line. The
        // x steps repeat sizeHint's arithmetic.
        KeyCap::paint(p, QRectF(x, (height() - s.height()) / 2.0, s.width(), s.height()), cap, m_onInk, *this);
        x += s.width() + spacing;
    }
}

} // namespace typlark::ui
