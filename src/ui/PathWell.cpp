// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PathWell.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>

#include "ui/FieldFrame.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/SymbolIcons.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"

namespace typlark::ui {

namespace {
// Padding from the left edge to the folder icon, the icon's size, and the gap before the text.
constexpr int kPad = 10;
constexpr int kIcon = 14;
constexpr int kSpacing = 8;
} // namespace

// An empty home folder or "/" returns the path as it is, because otherwise every absolute path
// would match.
QString PathWell::abbreviated(const QString& path, const QString& home)
{
    if (home.isEmpty() || home == QLatin1String("/")) {
        return path;
    }
    if (path == home) {
        return QStringLiteral("~");
    }
    // The prefix always ends in a slash. With home "/home/a", the path "/home/a/docs" becomes
    // "~/docs", while "/home/ab" is left as it is.
    const QString prefix = home.endsWith(QLatin1Char('/')) ? home : home + QLatin1Char('/');
    if (path.startsWith(prefix)) {
        return QStringLiteral("~/") + path.mid(prefix.size());
    }
    return path;
}

PathWell::PathWell(const QString& path, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    // The left margin of 10 + 14 + 8 = 32 leaves room for the folder icon that paintEvent draws at
    // x = 10.
    row->setContentsMargins(kPad + kIcon + kSpacing, 0, kPad, 0);
    row->setSpacing(0);
    m_label = new TokenLabel(QString(), Typo::mono(), Palette::ink, this);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_label->setElideMode(Qt::ElideMiddle);
    row->addWidget(m_label, 1);
    setMinimumHeight(28);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setPath(path);
}

void PathWell::keyPressEvent(QKeyEvent* event)
{
    // Copy puts the full path on the clipboard, not the shortened label text, and the event is not
    // passed on.
    if (event->matches(QKeySequence::Copy)) {
        QGuiApplication::clipboard()->setText(m_path);
        return;
    }
    QWidget::keyPressEvent(event);
}

void PathWell::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // Repaints so paintEvent redraws the frame when focus changes.
    update();
}

void PathWell::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

void PathWell::setPath(const QString& path)
{
    m_path = path;
    // The label shows the tilde form, while the accessible name for both widgets keeps the full
    // path.
    m_label->setFullText(abbreviated(path, QDir::homePath()));
    setAccessibleName(QStringLiteral("Folder: ") + path);
    m_label->setAccessibleName(accessibleName());
    update();
}

QString PathWell::shownText() const
{
    return m_label->text();
}

void PathWell::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintFieldFrame(p, *this, rect(), 6);
    // The icon is centred vertically; at a height of 28 it is drawn at y = 7.
    const QRectF icon(kPad, (height() - kIcon) / 2.0, kIcon, kIcon);
    SymbolIcons::paint(p, QStringLiteral("folder"), icon, tokenColor(*this, Palette::muted));
}

} // namespace typlark::ui
