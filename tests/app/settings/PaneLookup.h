// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <vector>

#include "app/common/SettingsRow.h"

namespace typlark::test {

// Kit widgets carry no meta-object of their own, so qobject_cast cannot tell
// them apart: look them up by their C++ type. Widgets on their way out
// (hidden, awaiting deletion) are left out.
template <typename T> std::vector<T*> allOf(QWidget& root)
{
    std::vector<T*> found;
    for (auto* child : root.findChildren<QWidget*>()) {
        if (auto* t = dynamic_cast<T*>(child); t && !child->isHidden()) {
            found.push_back(t);
        }
    }
    return found;
}

template <typename T = QAbstractButton> T* titled(QWidget& root, const QString& name)
{
    for (auto* w : allOf<T>(root)) {
        if (w->accessibleName() == name || w->text() == name) {
            return w;
        }
    }
    return nullptr;
}

inline app::SettingsRow* rowLabelled(QWidget& root, const QString& label)
{
    for (auto* r : allOf<app::SettingsRow>(root)) {
        if (r->label() == label) {
            return r;
        }
    }
    return nullptr;
}

inline QWidget* visibleNamed(QWidget& root, const QString& name)
{
    for (auto* w : root.findChildren<QWidget*>(name)) {
        if (w->isVisibleTo(&root)) {
            return w;
        }
    }
    return nullptr;
}

} // namespace typlark::test
