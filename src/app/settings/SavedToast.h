// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <chrono>

#include "core/Scheduler.h"

namespace typlark::app {

// The "Saved" confirmation of one settings window: every change a pane makes
// shows it, and it hides a moment after the last of a burst of changes, so
// a change made while it shows keeps it up without a blink.
class SavedToast : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds hideAfter{1500};

    explicit SavedToast(core::Scheduler& scheduler, QObject* parent = nullptr);
    ~SavedToast() override;

    bool visible() const { return m_visible; }
    // Shows the mark and (re)starts the wait that hides it.
    void show();

signals:
    // Only on a real change.
    void visibleChanged(bool visible);

private:
    void setVisible(bool visible);

    core::Scheduler& m_scheduler;
    core::TaskHandle m_task;
    bool m_visible = false;
};

} // namespace typlark::app
