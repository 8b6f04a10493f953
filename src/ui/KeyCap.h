// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>
#include <QWidget>

namespace typlark::ui {

// One key cap. Modifier and arrow symbols use a larger symbol font; names
// ("Esc", "Ctrl", "K") a monospaced one. `onInk` draws it for the dark block.
class KeyCap : public QWidget {
public:
    KeyCap(const QString& label, bool onInk, QWidget* parent = nullptr);

    // Labels drawn as symbols.
    static bool isSymbol(const QString& label);
    static QFont fontFor(const QString& label);
    // The cap's size for a label: the text at least 18 × 18, padded 4 left
    // and right, 1 above and 2 below.
    static QSize capSize(const QString& label);
    static void paint(QPainter& painter, const QRectF& rect, const QString& label, bool onInk, const QWidget& widget);

    QString label() const { return m_label; }
    QSize sizeHint() const override { return capSize(m_label); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    bool m_onInk;
};

// A key combination as a row of caps, modifiers first in the order written,
// the key name last.
class KeyCaps : public QWidget {
public:
    KeyCaps(const QString& combo, bool onInk, QWidget* parent = nullptr);

    // Cap labels of a combination: white space dropped; each of ⌃ ⌥ ⇧ ⌘ a
    // cap of its own; "Ctrl+", "Alt+", "Shift+", "Super+" and "Meta+" too
    // (the Linux way of writing them); all other characters one key name,
    // which comes last.
    static QStringList caps(const QString& combo);
    static constexpr int spacing = 3;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList m_caps;
    bool m_onInk;
};

} // namespace typlark::ui
