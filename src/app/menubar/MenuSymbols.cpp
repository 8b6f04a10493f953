// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/menubar/MenuSymbols.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QtMath>

#include "ui/SymbolIcons.h"

// Q_INIT_RESOURCE has to be called outside any namespace, so this free function sits before
// typlark::app and is called on each fallback draw.
static void initMenuSymbolResources()
{
    Q_INIT_RESOURCE(menubar);
}

namespace typlark::app {

void paintMenuSymbol(QPainter& painter, const QString& symbol, const QRectF& rect, const QColor& color)
{
    if (symbol.isEmpty()) {
        return;
    }
    // A symbol the kit can draw, bundled or from the icon theme, is drawn by the kit; only the
    // others fall back to this module's resource.
    if (ui::SymbolIcons::hasBundled(symbol) || !ui::SymbolIcons::themeName(symbol).isEmpty()) {
        ui::SymbolIcons::paint(painter, symbol, rect, color);
        return;
    }
    initMenuSymbolResources();
    const QString path = QStringLiteral(":/menubar/symbols/%1.svg").arg(symbol);
    if (!QFile::exists(path)) {
        return;
    }
    QSvgRenderer renderer(path);
    // The pixmap is sized in device pixels, rounded up. For example, a 16×16 rect at ratio 1.5
    // gives a 24×24 pixmap.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QPixmap pixmap(qCeil(rect.width() * ratio), qCeil(rect.height() * ratio));
    pixmap.fill(Qt::transparent);
    {
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p);
        // SourceIn keeps the rendered shape's alpha and replaces every colour with `color`, so the
        // SVG's own colours never show.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(pixmap.rect(), color);
    }
    // With the ratio set, drawPixmap places the pixmap at the rect's logical size rather than at
    // its device-pixel size.
    pixmap.setDevicePixelRatio(ratio);
    painter.drawPixmap(rect.topLeft(), pixmap);
}

} // namespace typlark::app
