// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

namespace typlark::app {

// The window of the application's ordinary windows (permissions, editor,
// settings, log, statistics, suggestions, welcome). Escape and Ctrl+W close it unless a
// sheet or another child window of it is showing; closing a full-screen
// window first leaves full screen and closes once that is done. The creator
// chooses everything else.
class EscapableWindow : public QWidget {
    Q_OBJECT
public:
    explicit EscapableWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    // True while a close waits for the window to leave full screen.
    bool closingFromFullScreen() const { return m_exitPending; }
    // A window-modal dialog of this window is showing.
    bool hasSheet() const;
    // Another window parented to this one is showing.
    bool hasVisibleChildWindow() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool m_exitPending = false;
};

} // namespace typlark::app
