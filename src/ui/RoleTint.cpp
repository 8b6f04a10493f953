// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/RoleTint.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <utility>
#include <vector>

#include "ui/Appearance.h"

namespace typlark::ui {

namespace {

// The tints of one widget, kept as its child and applied again whenever its
// palette changes. The filter sees the change before the widget does, so
// the widget's own handler already reads the new colours.
class RoleTints : public QObject {
public:
    explicit RoleTints(QWidget& widget)
        : QObject(&widget)
        , m_widget(widget)
    {
        setObjectName(QStringLiteral("typlark-role-tints"));
        widget.installEventFilter(this);
    }

    void set(QPalette::ColorRole role, const DynamicColor& token)
    {
        for (auto& [known, tint] : m_tints) {
            if (known == role) {
                tint = token;
                apply();
                return;
            }
        }
        m_tints.emplace_back(role, token);
        apply();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_widget && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)) {
            apply();
        }
        return false;
    }

private:
    Appearance appearance() const
    {
        if (const QWidget* parent = m_widget.parentWidget()) {
            return appearanceOf(*parent);
        }
        return appearanceOf(QApplication::palette(&m_widget));
    }

    void apply()
    {
        const Appearance a = appearance();
        QPalette p = m_widget.palette();
        bool changed = false;
        for (const auto& [role, token] : m_tints) {
            const QColor wanted = resolve(token, a);
            for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
                if (p.color(group, role) != wanted) {
                    p.setColor(group, role, wanted);
                    changed = true;
                }
            }
        }
        // Only a real change: the palette change it causes comes back here.
        if (changed) {
            m_widget.setPalette(p);
        }
    }

    QWidget& m_widget;
    std::vector<std::pair<QPalette::ColorRole, DynamicColor>> m_tints;
};

} // namespace

void tintRole(QWidget& widget, QPalette::ColorRole role, const DynamicColor& token)
{
    // Found by name: the helper has no meta-object of its own to cast to.
    auto* found = widget.findChild<QObject*>(QStringLiteral("typlark-role-tints"), Qt::FindDirectChildrenOnly);
    auto* tints = found ? static_cast<RoleTints*>(found) : new RoleTints(widget);
    tints->set(role, token);
}

void clearGround(QWidget& widget)
{
    QPalette p = widget.palette();
    p.setColor(QPalette::Base, Qt::transparent);
    widget.setPalette(p);
}

} // namespace typlark::ui
