// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/TyplarkPageGuide.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

#include "app/windows/SheetKeys.h"
#include "ui/Button.h"
#include "ui/Deck.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/Semicolon.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"

namespace typlark::app {

namespace {

// A fixed-size widget that paints the Semicolon in the deck's orange, filling its whole rectangle.
// It is used at 12×30 beside the title and at 5×12 as a bullet before each step.
class Mark : public QWidget {
public:
    Mark(int w, int h, QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(w, h);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        ui::Semicolon::paint(p, QRectF(rect()), ui::tokenColor(*this, ui::Deck::orange));
    }
};

} // namespace

// The width is fixed, and the height is set at the end from the laid-out contents. Each
// instruction sentence becomes a bulleted LinkedText. Each related tab becomes a "See also" link
// that navigates to that tab and then closes the guide.
TyplarkPageGuide::TyplarkPageGuide(SettingsTab tab, std::function<void(SettingsTab)> onNavigate, InAppLinkHandler links,
                                   QWidget* parent)
    : QDialog(parent)
    , m_tab(tab)
{
    setWindowTitle(SettingsTabs::title(tab));
    // The settings window's palette (its appearance) reaches the guide.
    setAttribute(Qt::WA_WindowPropagation);
    setAutoFillBackground(true);
    setFixedWidth(guideWidth);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(28, 28, 28, 28);
    stack->setSpacing(18);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new Mark(12, 30, this));
    header->addWidget(new ui::TokenLabel(SettingsTabs::title(tab), ui::Typo::headline(), ui::Palette::ink, this));
    header->addStretch(1);
    stack->addLayout(header);

    auto* steps = new QVBoxLayout;
    steps->setSpacing(12);
    for (const QString& sentence : SettingsTabs::instructions(tab)) {
        auto* line = new QHBoxLayout;
        line->setSpacing(10);
        auto* mark = new Mark(5, 12, this);
        // Level with the middle of the sentence's first line.
        mark->setContentsMargins(0, 0, 0, 0);
        auto* markBox = new QVBoxLayout;
        // The top margin centres the 12-pixel mark on the first line of body text. For example, a
        // 20-pixel line height gives (20 − 12) / 2 = 4 pixels. Integer division rounds odd
        // differences down.
        markBox->setContentsMargins(0, (QFontMetrics(ui::Typo::body()).height() - 12) / 2, 0, 0);
        markBox->addWidget(mark);
        markBox->addStretch(1);
        line->addLayout(markBox);
        line->addWidget(new LinkedText(sentence, ui::Typo::body(), ui::Palette::ink, links, this), 1);
        steps->addLayout(line);
    }
    stack->addLayout(steps);

    auto* seeAlso = new QHBoxLayout;
    seeAlso->setSpacing(6);
    seeAlso->addWidget(new ui::TokenLabel(QStringLiteral("See also"), ui::Typo::caption(), ui::Palette::muted, this));
    for (const SettingsTab other : SettingsTabs::related(tab)) {
        auto* link = new ui::Button(SettingsTabs::title(other), ui::ButtonStyles::textLink, this);
        link->setFont(ui::Typo::caption());
        // The guide closes with reject even when no navigation callback was given; with one,
        // navigation runs first.
        connect(link, &QAbstractButton::clicked, this, [this, onNavigate, other] {
            if (onNavigate) {
                onNavigate(other);
            }
            reject();
        });
        seeAlso->addWidget(link);
    }
    seeAlso->addStretch(1);
    stack->addLayout(seeAlso);

    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    auto* done = new ui::Button(QStringLiteral("Done"), ui::ButtonStyles::primary, this);
    connect(done, &QAbstractButton::clicked, this, &QDialog::accept);
    footer->addWidget(done);
    stack->addLayout(footer);

    // Escape and Ctrl+W close it, Return is Done; Ctrl+. is the other way out.
    new SheetKeys(
        *this, [this] { reject(); }, [this] { accept(); });
    // Ctrl+. rejects the guide, the same as Escape.
    auto* period = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Period), this);
    connect(period, &QShortcut::activated, this, &QDialog::reject);

    // As tall as the wrapped sentences need at the fixed width.
    stack->activate();
    // The layout is activated first so its size calculations are current. The word-wrapped
    // sentences make the height depend on the width, so it is measured at guideWidth when the
    // layout supports height-for-width; otherwise the total size hint's height is used.
    setFixedHeight(stack->hasHeightForWidth() ? stack->totalHeightForWidth(guideWidth)
                                              : stack->totalSizeHint().height());
}

} // namespace typlark::app
