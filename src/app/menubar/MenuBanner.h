// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "ui/Tone.h"

namespace typlark::app {

// A tinted box in the status menu with a title, an explanation and
// link-style buttons. Pressing a button closes the menu first, then acts.
class MenuBanner : public QWidget {
public:
    struct Action {
        QString title;
        std::function<void()> run;
    };

    MenuBanner(const QString& title, const QString& message, ui::Tone tone, std::vector<Action> actions, int width,
               std::function<void()> dismiss, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ui::Tone m_tone;
};

} // namespace typlark::app
