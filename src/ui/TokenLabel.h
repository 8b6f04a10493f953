// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>

#include "ui/DynamicColor.h"

namespace typlark::ui {

// A plain label whose text colour is a token, following the appearance.
class TokenLabel : public QLabel {
public:
    TokenLabel(const QString& text, const QFont& font, const DynamicColor& color, QWidget* parent = nullptr);

    void setColor(const DynamicColor& color);
    // Shortens the text with an ellipsis at this side when space runs out.
    void setElideMode(Qt::TextElideMode mode);
    void setFullText(const QString& text);
    QString fullText() const { return m_full; }

    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyColor();
    void applyElision();

    DynamicColor m_color;
    QString m_full;
    Qt::TextElideMode m_elide = Qt::ElideNone;
};

} // namespace typlark::ui
