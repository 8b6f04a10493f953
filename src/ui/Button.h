// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>

#include <optional>
#include <variant>

namespace typlark::ui {

// The filled orange call to action. `width` is the smallest total width.
struct PrimaryButtonStyle {
    std::optional<int> width;
};
// An outlined button on the surface colour.
struct SecondaryButtonStyle {
    std::optional<int> width;
};
// Underlined link text; `web` adds an up-right arrow.
struct LinkButtonStyle {
    bool web = false;
};
// The small outlined buttons of title bars and toolbars.
struct ToolbarButtonStyle {
    bool iconOnly = false;
};

using ButtonStyle = std::variant<PrimaryButtonStyle, SecondaryButtonStyle, LinkButtonStyle, ToolbarButtonStyle>;

// Short forms with the default settings.
namespace ButtonStyles {
inline const ButtonStyle primary = PrimaryButtonStyle{};
inline const ButtonStyle secondary = SecondaryButtonStyle{};
inline const ButtonStyle textLink = LinkButtonStyle{};
inline const ButtonStyle toolbar = ToolbarButtonStyle{false};
inline const ButtonStyle toolbarIcon = ToolbarButtonStyle{true};
} // namespace ButtonStyles

// A push button drawn in one of the kit's styles. Pressing changes only the
// fill (or a link's colour); keyboard focus shows the kit's focus ring (a
// link gets a tinted plate); there is no hover look.
class Button : public QAbstractButton {
public:
    Button(const QString& text, const ButtonStyle& style, QWidget* parent = nullptr);

    void setButtonStyle(const ButtonStyle& style);
    const ButtonStyle& buttonStyle() const { return m_style; }
    // A symbol name (see SymbolIcons) drawn before the text, in the text colour.
    void setSymbol(const QString& symbol);
    // A toolbar button whose label is drawn in the danger colour.
    void setDestructive(bool destructive);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;
    qreal labelWidth() const;
    void paintLabel(QPainter& painter, const QRectF& rect, const QColor& color) const;

    ButtonStyle m_style;
    QString m_symbol;
    bool m_destructive = false;
};

} // namespace typlark::ui
