// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <functional>

class QKeyEvent;
class QWidget;

namespace typlark::app {

// The keys every sheet and dialog of the application answers alike, for
// the keyboard user: Escape and Ctrl+W close it; Return and Enter press the
// push button that has the focus (so the ring and what Return does agree),
// else run the sheet's default. Keys a control inside keeps for itself
// (Return in a text box, Escape in a field that clears) never reach here.
class SheetKeys : public QObject {
public:
    SheetKeys(QWidget& sheet, std::function<void()> close, std::function<void()> confirm);

    // Escape, or the desktop's Close Window keys (Ctrl+W).
    static bool closes(const QKeyEvent& event);
    // Return or Enter with no modifier.
    static bool confirms(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& m_sheet;
    std::function<void()> m_close;
    std::function<void()> m_confirm;
};

} // namespace typlark::app
