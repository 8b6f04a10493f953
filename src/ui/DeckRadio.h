// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRadioButton>

namespace typlark::ui {

// A radio button of deck forms: its ring in the control colour on the
// surface, so an unchecked choice stays visible on a dark page (the
// platform style rings it in a shade of the window colour), and filled
// accent blue with a white dot when chosen. The label and focus are the
// style's.
class DeckRadio : public QRadioButton {
public:
    explicit DeckRadio(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace typlark::ui
