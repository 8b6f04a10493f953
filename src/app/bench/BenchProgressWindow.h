// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <functional>

#include "app/windows/EscapableWindow.h"

namespace typlark::ui {
class TokenLabel;
}

namespace typlark::app {

// A small window that follows a latency bench: the current line and a Stop
// button. It shows without taking focus, so the scratch document keeps it;
// Stop, Escape or closing the window stop the bench.
class BenchProgressWindow : public EscapableWindow {
public:
    explicit BenchProgressWindow(std::function<void()> stop, QWidget* parent = nullptr);

    void setLine(const QString& line);
    QString line() const;
    // The run ended: the button closes the window from now on.
    void setFinished();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<void()> m_stop;
    ui::TokenLabel* m_line;
    QAbstractButton* m_button;
    bool m_finished = false;
};

} // namespace typlark::app
