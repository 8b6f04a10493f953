// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/menubar/MenuHeader.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app/menubar/StatusItemController.h"
#include "ui/KeyCap.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/Typo.h"

namespace typlark::app {

using namespace typlark::ui;

namespace {

// A 6×6 circle in the tone's colour, set beside the state line.
class Dot : public QWidget {
public:
    Dot(Tone tone, QWidget* parent)
        : QWidget(parent)
        , m_tone(tone)
    {
        setFixedSize(6, 6);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tokenColor(*this, toneColor(m_tone)));
        p.drawEllipse(rect());
    }

private:
    Tone m_tone;
};

// A 30×30 icon. It uses the window icon if one is set and the brand icon otherwise, checked again
// on each paint.
class AppIcon : public QWidget {
public:
    explicit AppIcon(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(30, 30);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QIcon icon = QApplication::windowIcon();
        if (icon.isNull()) {
            icon = StatusItemController::brandIcon();
        }
        icon.paint(&p, rect());
    }
};

} // namespace

// Lays out the icon, the name over a dot and the state line, then the hotkey at the right. With a
// width, the state line wraps and that width is fixed; without one, the natural size is fixed.
MenuHeader::MenuHeader(const QString& stateLine, Tone tone, const QString& hotkey, std::optional<int> width,
                       QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 5, 12, 7);
    row->setSpacing(10);
    row->addWidget(new AppIcon(this), 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    auto* name = new QLabel(QStringLiteral("Typlark"), this);
    name->setFont(Typo::bodySemibold());
    column->addWidget(name);
    auto* stateRow = new QHBoxLayout;
    stateRow->setSpacing(5);
    stateRow->addWidget(new Dot(tone, this), 0, Qt::AlignVCenter);
    auto* line = new QLabel(stateLine, this);
    line->setFont(Typo::caption());
    line->setForegroundRole(QPalette::PlaceholderText);
    QPalette pal = line->palette();
    pal.setColor(QPalette::WindowText, tokenColor(*this, Palette::muted));
    line->setPalette(pal);
    line->setWordWrap(width.has_value());
    stateRow->addWidget(line, 1);
    column->addLayout(stateRow);
    row->addLayout(column, 1);
    // Added on top of the row's 10 spacing, so the text and the hotkey stand 22 apart.
    row->addSpacing(12);

    // Only the exact text "Not set" is shown as muted plain text; any other string is drawn as key
    // caps.
    if (hotkey == QStringLiteral("Not set")) {
        auto* notSet = new QLabel(hotkey, this);
        notSet->setFont(Typo::caption());
        QPalette mp = notSet->palette();
        mp.setColor(QPalette::WindowText, tokenColor(*this, Palette::muted));
        notSet->setPalette(mp);
        row->addWidget(notSet, 0, Qt::AlignVCenter);
    } else {
        row->addWidget(new KeyCaps(hotkey, false, this), 0, Qt::AlignVCenter);
    }

    if (width) {
        setFixedWidth(*width);
        // A result of 0 or less means the layout gives no height for a width, so the natural
        // height is used instead.
        setFixedHeight(heightForWidth(*width) > 0 ? heightForWidth(*width) : sizeHint().height());
    } else {
        setFixedSize(sizeHint());
    }
    setAccessibleName(QStringLiteral("Typlark, ") + stateLine);
}

// Comes from the layout's size hint, not from a width fixed in the constructor.
int MenuHeader::idealWidth() const
{
    return sizeHint().width();
}

} // namespace typlark::app
