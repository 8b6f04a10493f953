// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <optional>

#include "ui/Tone.h"

namespace typlark::ui {

// A capsule with a tone-coloured dot and a short status text.
class StatusPill : public QWidget {
public:
    // `large` picks the bigger font and padding. `width`, when given, is the least width in
    // pixels.
    StatusPill(const QString& text, Tone tone, bool large = false, std::optional<int> width = std::nullopt,
               QWidget* parent = nullptr);

    void setText(const QString& text);
    void setTone(Tone tone);
    QString text() const { return m_text; }
    Tone tone() const { return m_tone; }

    QSize sizeHint() const override;
    // The minimum equals the hint, so a layout never squeezes the pill below its text.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont textFont() const;
    QString m_text;
    Tone m_tone;
    bool m_large;
    // A floor for the hint's width; nullopt leaves the width to the content.
    std::optional<int> m_width;
};

} // namespace typlark::ui
