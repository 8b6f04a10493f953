// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/expansion/FillInFormControls.h"

#include <QKeyEvent>

#include "ui/Typo.h"

namespace typlark::app {

namespace {

// Builds one option per choice, with the same string as the shown title and as the value, so a
// selection reports the choice text itself; duplicate choices stay separate options.
std::vector<ui::DeckSelect::Option> options(const std::vector<std::string>& choices)
{
    std::vector<ui::DeckSelect::Option> result;
    for (const auto& choice : choices) {
        const QString title = QString::fromStdString(choice);
        result.emplace_back(title, title);
    }
    return result;
}

} // namespace

FormPopUp::FormPopUp(const std::vector<std::string>& choices, const std::string& selection, QWidget* parent)
    : ui::DeckSelect(QString::fromStdString(selection), options(choices), std::nullopt, parent)
{
    // With a strong focus policy, the pop-up takes focus by Tab as well as by click.
    setFocusPolicy(Qt::StrongFocus);
}

void FormPopUp::keyPressEvent(QKeyEvent* event)
{
    // Plain Up or Down is turned into a click of the control instead of stepping the selection;
    // with any modifier held, DeckSelect handles the key as usual.
    if (event->modifiers() == Qt::NoModifier && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        click();
        return;
    }
    ui::DeckSelect::keyPressEvent(event);
}

FormCheckbox::FormCheckbox(const QString& title, QWidget* parent)
    : QCheckBox(title, parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setFont(ui::Typo::body());
}

} // namespace typlark::app
