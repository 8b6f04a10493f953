// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "ui/Appearance.h"

namespace typlark::ui {

// Follows the desktop's light or dark preference and the settings' theme,
// and draws the application in the result. The preference comes from the
// desktop's colour-scheme source (the freedesktop portal on Linux); without
// one, from the lightness of the desktop's own palette.
class AppearanceMonitor : public QObject {
    Q_OBJECT
public:
    explicit AppearanceMonitor(QObject* parent = nullptr);

    Appearance appearance() const { return m_appearance; }
    ThemeChoice choice() const { return m_choice; }
    void setChoice(ThemeChoice choice);

    // Follows a colour-scheme source (watch(firstAnswer, handler), as the
    // platform's ColorSchemeSource has), which must outlive this monitor.
    // With `firstAnswer`, its present value is waited for that long, so the
    // windows built next are drawn in the desktop's appearance from the
    // start; a source that answers later still sets it then. A template so
    // the kit names no platform header.
    template <typename Source>
    void watch(Source& source, std::chrono::milliseconds firstAnswer = std::chrono::milliseconds(0))
    {
        source.watch(firstAnswer, follower());
        reapply();
    }
    // The portal's answer (0 no preference, 1 dark, 2 light), for tests.
    void setPortalScheme(std::optional<quint32> scheme);

signals:
    void appearanceChanged(typlark::ui::Appearance appearance);

private:
    // Takes the source's answers while this monitor lives.
    std::function<void(std::optional<std::uint32_t>)> follower();
    void reapply();

    ThemeChoice m_choice = ThemeChoice::System;
    std::optional<quint32> m_portalScheme;
    QColor m_systemWindow;
    Appearance m_appearance = Appearance::Light;
    bool m_applied = false;
};

} // namespace typlark::ui
