// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

#include "ui/DynamicColor.h"

namespace typlark::ui {
class TokenLabel;
}

namespace typlark::app::sheets {

// A label in a font and a colour token; wrapping when asked.
ui::TokenLabel* text(const QString& text, const QFont& font, const ui::DynamicColor& color, QWidget* parent,
                     bool wraps = false);

// A symbol drawn in a colour token at a fixed size. A symbol the kit has no
// picture for shows its fallback letter in a rounded square instead.
class SymbolMark : public QWidget {
public:
    SymbolMark(const QString& symbol, const ui::DynamicColor& color, int size, QWidget* parent = nullptr,
               const QString& fallback = {});
    QString symbol() const { return m_symbol; }
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    ui::DynamicColor m_color;
    int m_size;
    QString m_fallback;
};

// A short text on a small rounded field: a trigger or a group name.
class Chip : public QWidget {
public:
    Chip(const QString& text, const QFont& font, QWidget* parent = nullptr);
    QString text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

} // namespace typlark::app::sheets

namespace typlark::app::sheets {

// A caption over a field, the way the editor's forms label theirs.
QWidget* captioned(const QString& caption, QWidget* field, QWidget* parent);

} // namespace typlark::app::sheets
