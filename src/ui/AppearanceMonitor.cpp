// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/AppearanceMonitor.h"

#include <QApplication>
#include <QPalette>
#include <QPointer>

namespace typlark::ui {

AppearanceMonitor::AppearanceMonitor(QObject* parent)
    : QObject(parent)
{
    // The desktop's palette as it was before the kit's own is applied.
    m_systemWindow = QGuiApplication::palette().color(QPalette::Window);
    // No source has answered yet, so the scheme is empty and the starting appearance comes from
    // the choice or the desktop window colour.
    m_appearance = resolveAppearance(m_choice, m_portalScheme, m_systemWindow);
}

void AppearanceMonitor::setChoice(ThemeChoice choice)
{
    m_choice = choice;
    reapply();
}

void AppearanceMonitor::setPortalScheme(std::optional<quint32> scheme)
{
    m_portalScheme = scheme;
    reapply();
}

std::function<void(std::optional<std::uint32_t>)> AppearanceMonitor::follower()
{
    // The QPointer turns null once the monitor is destroyed, so an answer arriving later is
    // dropped instead of reaching a dead object.
    return [self = QPointer<AppearanceMonitor>(this)](std::optional<std::uint32_t> scheme) {
        if (self) {
            self->setPortalScheme(scheme);
        }
    };
}

void AppearanceMonitor::reapply()
{
    const Appearance next = resolveAppearance(m_choice, m_portalScheme, m_systemWindow);
    // m_applied forces the first reapply that actually sets a palette to emit, even when the
    // appearance is unchanged.
    const bool changed = next != m_appearance || !m_applied;
    m_appearance = next;
    // Without a QApplication no palette is set and m_applied stays false, so the next call emits
    // again.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QApplication::setPalette(kitPalette(next));
        m_applied = true;
    }
    if (changed) {
        emit appearanceChanged(next);
    }
}

} // namespace typlark::ui
