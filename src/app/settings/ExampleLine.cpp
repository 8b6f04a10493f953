// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/ExampleLine.h"

#include <QHBoxLayout>
#include <QPainter>

#include "app/settings/SettingsSymbol.h"
#include "ui/KeyCap.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"

namespace typlark::app {

namespace {

// The typed text on the field ground, in a rounded chip.
class Chip : public ui::TokenLabel {
public:
    explicit Chip(const QString& text)
        : ui::TokenLabel(text, ui::Typo::mono(), ui::Palette::ink)
    {
        // Horizontal margins of 7 and vertical margins of 3 leave room for the painted ground
        // around the text.
        setContentsMargins(7, 3, 7, 3);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            // The painter lives in its own block so it is destroyed before the base class paints,
            // because two painters cannot be active on the same widget at once.
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(ui::tokenColor(*this, ui::Palette::field));
            p.drawRoundedRect(QRectF(rect()), 4, 4);
        }
        ui::TokenLabel::paintEvent(event);
    }
};

} // namespace

ExampleLine::ExampleLine(const QString& trigger, const QString& key, const QString& stored, const QString& label,
                         QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("example"));
    // With no trigger, the chip shows the stored text instead.
    const QString typed = trigger.isEmpty() ? stored : trigger;
    // For trigger ";sig", key "Tab", label "Signature" and stored "sig", the summary is ";sig then
    // Tab → Signature, stored as sig", and the same text becomes the accessible name.
    m_summary = typed + QStringLiteral(" then ") + key + QStringLiteral(" → ") + label + QStringLiteral(", stored as ")
        + stored;
    setAccessibleName(m_summary);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new Chip(typed), 0, Qt::AlignVCenter);
    row->addWidget(new ui::TokenLabel(QStringLiteral("then"), ui::Typo::caption(), ui::Palette::muted), 0,
                   Qt::AlignVCenter);
    row->addWidget(new ui::KeyCap(key, false), 0, Qt::AlignVCenter);
    row->addWidget(new SettingsSymbol(QStringLiteral("arrow.right"), ui::Palette::accent, 10), 0, Qt::AlignVCenter);
    row->addWidget(new ui::TokenLabel(label, ui::Typo::small(), ui::Palette::ink), 0, Qt::AlignVCenter);
    row->addWidget(new ui::TokenLabel(QStringLiteral("stored as ") + stored, ui::Typo::caption(), ui::Palette::muted),
                   0, Qt::AlignVCenter);
    // The stretch keeps the pieces packed at the left however wide the line is.
    row->addStretch(1);
}

} // namespace typlark::app
