// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

#include "app/welcome/WelcomeView.h"
#include "ui/DynamicColor.h"

class QFont;
class QHBoxLayout;

namespace typlark::ui {
class TokenLabel;
}

namespace typlark::app {

// A symbol of the design's name drawn in one colour, centred in a box.
class WelcomeSymbol : public QWidget {
public:
    WelcomeSymbol(const QString& symbol, const ui::DynamicColor& color, QSize box, int glyph,
                  QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    ui::DynamicColor m_color;
    int m_glyph;
};

// A label that wraps to its full height.
ui::TokenLabel* wrapped(const QString& text, const QFont& font, const ui::DynamicColor& color, QWidget* parent);

// A pane whose whole content is rebuilt when its signature changes: the
// old content goes once the click that changed it has finished.
class RebuiltPane : public WelcomePaneView {
public:
    RebuiltPane(WelcomeState& state, const WelcomeHooks& hooks);
    void refresh() override;

protected:
    virtual QString signature() const = 0;
    // Fills the new content's column.
    virtual void build(QWidget* content, QVBoxLayout* column) = 0;

    WelcomeState& m_state;
    const WelcomeHooks& m_hooks;

private:
    QPointer<QWidget> m_content;
    QString m_shown;
    bool m_built = false;
};

} // namespace typlark::app
