// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLineEdit>

namespace typlark::ui {

// A line edit in the field frame: no bezel of its own, 8 pixels of side
// padding, 28 high. Focus does not change its drawing.
class DeckLineEdit : public QLineEdit {
public:
    explicit DeckLineEdit(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace typlark::ui
