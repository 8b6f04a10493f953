// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "app/permissions/PermissionState.h"

namespace typlark::app {

// One row per permission with its icon, name, purpose, note, status pill
// and actions. Boxed: each row in a tinted panel; unboxed: rows separated
// by hairlines. Built from the state as it is now; the owner rebuilds it
// when the state changes.
class PermissionRows : public QWidget {
public:
    struct Actions {
        // Starts a fresh copy once this one has ended.
        std::function<void()> relaunch;
    };

    PermissionRows(PermissionState& permissions, bool boxed, Actions actions, QWidget* parent = nullptr);

    // The kinds shown: Send Keystrokes only while the desktop refuses it.
    static std::vector<PermissionState::Kind> shownKinds(const PermissionState& permissions);

    static QString pillText(PermissionState::Kind kind, PermissionState::Status status);

private:
    QWidget* rowBody(PermissionState::Kind kind, PermissionState::Status status);

    PermissionState& m_permissions;
    Actions m_actions;
};

// A warning shown while another text expander runs beside this one, with a
// button that quits it.
class CompetitorBanner : public QWidget {
public:
    CompetitorBanner(const QString& competitor, std::function<void()> quit, QWidget* parent = nullptr);
};

} // namespace typlark::app
