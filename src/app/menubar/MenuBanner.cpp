// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/menubar/MenuBanner.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/Button.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/Typo.h"

namespace typlark::app {

using namespace typlark::ui;

// Stacks the title, the message and an optional column of buttons, then fixes its own size from
// the given width.
MenuBanner::MenuBanner(const QString& title, const QString& message, Tone tone, std::vector<Action> actions, int width,
                       std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent)
    , m_tone(tone)
{
    auto* outer = new QVBoxLayout(this);
    // Outer margins 6/2/6/4 plus the box's own padding 10/8.
    outer->setContentsMargins(6 + 10, 2 + 8, 6 + 10, 4 + 8);
    outer->setSpacing(4);

    // Sets the label palette's WindowText to the ink token at the given opacity: 1.0 for the
    // title, 0.85 for the message.
    auto colored = [this](QLabel* label, qreal opacity) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, withOpacity(tokenColor(*this, Palette::ink), opacity));
        label->setPalette(pal);
    };
    auto* titleLabel = new QLabel(title, this);
    titleLabel->setFont(Typo::smallMedium());
    colored(titleLabel, 1.0);
    outer->addWidget(titleLabel);

    auto* messageLabel = new QLabel(message, this);
    messageLabel->setFont(Typo::small());
    messageLabel->setWordWrap(true);
    colored(messageLabel, 0.85);
    outer->addWidget(messageLabel);

    if (!actions.empty()) {
        outer->addSpacing(2);
        auto* buttons = new QVBoxLayout;
        buttons->setSpacing(3);
        for (auto& action : actions) {
            auto* button = new Button(action.title, LinkButtonStyle{false}, this);
            button->setFont(Typo::smallMedium());
            // Takes dismiss and a copy of run by value, because the actions vector is gone once
            // the constructor returns. Dismiss runs before the action; either one may be empty and
            // is then skipped.
            QObject::connect(button, &QAbstractButton::clicked, this, [dismiss, run = action.run] {
                if (dismiss) {
                    dismiss();
                }
                if (run) {
                    run();
                }
            });
            buttons->addWidget(button, 0, Qt::AlignLeft);
        }
        outer->addLayout(buttons);
    }

    // The box is at least 120 wide; the outer padding comes on top.
    const int boxWidth = std::max(width - 12, 120);
    // The given width includes the 12 of outer padding. Width 200 gives a 188 box in a 200-wide
    // widget; width 100 gives a 120 box in a 132-wide widget, wider than asked.
    setFixedWidth(boxWidth + 12);
    // The height is worked out for the fixed width so the wrapped message gets all its lines. It
    // falls back to sizeHint when the layout has no height-for-width.
    setFixedHeight(outer->hasHeightForWidth() ? outer->totalHeightForWidth(boxWidth + 12) : sizeHint().height());
    setAccessibleName(title + ". " + message);
}

void MenuBanner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // These insets are the outer margins set in the constructor, so the labels sit 10/8 inside the
    // box's edge.
    const QRectF box = QRectF(rect()).adjusted(6, 2, -6, -4);
    // Both the soft-tone fill and the outline, at 0.4 opacity of the tone, use radius 7. The
    // outline is drawn inside the box.
    fillRounded(p, box, 7, tokenColor(*this, toneSoft(m_tone)));
    strokeInside(p, box, 7, withOpacity(tokenColor(*this, toneColor(m_tone)), 0.4));
}

} // namespace typlark::app
