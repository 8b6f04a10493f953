// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

#include <functional>

#include "ui/DynamicColor.h"
#include "ui/Panel.h"

class QBoxLayout;
class QFont;
class QLabel;

// Small pieces the import and export sheets share.
namespace typlark::app::sheet {

// A panel that answers a click anywhere on it.
class ClickablePanel : public ui::Panel {
public:
    ClickablePanel(const ui::DynamicColor& tint, int padding, std::function<void()> clicked, QWidget* parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_clicked;
};

// A plain row that answers a click anywhere on it.
class ClickableRow : public QWidget {
public:
    explicit ClickableRow(std::function<void()> clicked, QWidget* parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_clicked;
};

// A symbol drawn in one colour, in a square of the given size (a fixed
// frame width when given).
class Symbol : public QWidget {
public:
    Symbol(const QString& name, const ui::DynamicColor& color, int size, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    ui::DynamicColor m_color;
    int m_size;
};

// The radio mark of a choice: a filled ring in the accent colour when
// chosen, an empty one in the muted colour otherwise.
QWidget* radioMark(bool chosen, QWidget* parent = nullptr);

// A label that wraps onto as many lines as it needs.
QLabel* wrapped(const QString& text, const QFont& font, const ui::DynamicColor& color, QWidget* parent = nullptr);
// A label on one line, cut at the end when too long.
QLabel* oneLine(const QString& text, const QFont& font, const ui::DynamicColor& color, QWidget* parent = nullptr);

// The height a column of content wants at a width.
int heightAt(QWidget& content, int width);

} // namespace typlark::app::sheet
