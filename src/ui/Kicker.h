// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include "ui/DynamicColor.h"

namespace typlark::ui {

// A small upper-case heading, optionally led by the brand mark.
class Kicker : public QWidget {
public:
    Kicker(const QString& text, const DynamicColor& tone, bool showsMark, QWidget* parent = nullptr);

    QString shownText() const { return m_text.toUpper(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    DynamicColor m_tone;
    bool m_showsMark;
};

} // namespace typlark::ui
