// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <utility>

#include "app/windows/LinkedText.h"
#include "ui/DynamicColor.h"

class QPainter;
class QVBoxLayout;

namespace typlark::ui {
class TokenLabel;
}

namespace typlark::app {

// The utility windows (expansion log, statistics) lay every band in one
// centred column: at most `width` wide, 22 pixels of margin at each side,
// centred in a wider window and narrowing with a narrower one.
QWidget* utilityColumn(QWidget* content, int width, QWidget* parent = nullptr);
// The left edge and width of that column inside a given width.
std::pair<int, int> utilityColumnSpan(int available, int width);

// The small glyphs the utility windows draw themselves.
enum class Glyph { reload, clear, magnifier, expansions, saved, typed, snippets, clock, app };
void paintGlyph(QPainter& painter, Glyph glyph, const QRectF& rect, const QColor& color);

// A glyph as a widget of a fixed size, in a colour token.
class GlyphView : public QWidget {
public:
    GlyphView(Glyph glyph, int size, const ui::DynamicColor& color, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Glyph m_glyph;
    ui::DynamicColor m_color;
};

// The reload button beside a range picker: a glyph on the surface colour
// (the field colour while pressed) in a 1-pixel control-coloured outline.
class FlushIconButton : public QAbstractButton {
public:
    FlushIconButton(Glyph glyph, const QString& help, const QString& accessibleName, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {30, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Glyph m_glyph;
};

// What a utility window shows when it has nothing to list: a centred title
// and an optional detail block, at most 420 pixels wide.
class UtilityEmptyState : public QWidget {
public:
    UtilityEmptyState(QWidget* parent = nullptr);
    void set(const QString& title, QWidget* detail);
    QString title() const;

private:
    QWidget* m_detail = nullptr;
    ui::TokenLabel* m_title;
};

// The note under a utility window's masthead when the log keeps fewer days
// than the picked range, with a link to the setting; hidden without one.
class RetentionNoteRow : public QWidget {
public:
    RetentionNoteRow(InAppLinkHandler inAppLinks, const QMargins& margins, QWidget* parent = nullptr);
    // Shows the note for the range and the log's retention; the text is
    // laid out again only when it changed.
    void refresh(std::int64_t range, std::int64_t retention);
    const std::optional<QString>& text() const { return m_text; }

private:
    InAppLinkHandler m_inAppLinks;
    QVBoxLayout* m_layout;
    std::optional<QString> m_text;
};

} // namespace typlark::app
