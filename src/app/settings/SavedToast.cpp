// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/SavedToast.h"

#include <QPointer>

namespace typlark::app {

SavedToast::SavedToast(core::Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , m_scheduler(scheduler)
{
}

SavedToast::~SavedToast()
{
    m_task.cancel();
}

void SavedToast::show()
{
    setVisible(true);
    m_task.cancel();
    // The pointer lets a wait that outlives the toast end without effect.
    m_task = m_scheduler.schedule(hideAfter, [self = QPointer<SavedToast>(this)] {
        if (self) {
            self->setVisible(false);
        }
    });
}

void SavedToast::setVisible(bool visible)
{
    if (m_visible == visible) {
        return;
    }
    m_visible = visible;
    emit visibleChanged(visible);
}

} // namespace typlark::app
