// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCheckBox>

#include "ui/DeckSelect.h"

namespace typlark::app {

// The pop-up of a fill-in field: always in the Tab order; Space, Up and
// Down open its menu.
class FormPopUp final : public ui::DeckSelect {
public:
    FormPopUp(const std::vector<std::string>& choices, const std::string& selection, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The checkbox of a toggle or section field: always in the Tab order; Space
// toggles it.
class FormCheckbox final : public QCheckBox {
public:
    explicit FormCheckbox(const QString& title, QWidget* parent = nullptr);
};

} // namespace typlark::app
