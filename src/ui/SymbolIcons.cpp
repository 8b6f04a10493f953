// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/SymbolIcons.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRectF>

#include <array>
#include <utility>

// Registers the "icons" resource file. The static lambda runs it only once, on the first call,
// before any bundled path is looked up.
static void initSymbolResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(icons);
        return true;
    }();
    Q_UNUSED(done);
}

namespace typlark::ui {

namespace {

// Symbol name → freedesktop icon name ("" when no theme icon fits). The
// chevrons stay bundled: theme icons carry padding that eats a 9-pixel mark.
constexpr std::array<std::pair<const char*, const char*>, 45> kSymbols{{
    {"app.badge", ""},
    {"arrow.down.doc", ""},
    {"arrow.down.circle.fill", ""},
    {"arrow.right", "go-next-symbolic"},
    {"arrow.triangle.2.circlepath", ""},
    {"arrow.up.arrow.down", ""},
    {"arrow.up.right", ""},
    {"arrowtriangle.down.fill", ""},
    {"arrowtriangle.up.fill", ""},
    {"character.cursor.ibeam", ""},
    {"chart.bar", ""},
    {"checkmark", "object-select-symbolic"},
    {"checkmark.circle.fill", "emblem-ok-symbolic"},
    {"chevron.down", ""},
    {"chevron.up.chevron.down", ""},
    {"circle", ""},
    {"clock", "document-open-recent-symbolic"},
    {"doc", ""},
    {"doc.text", ""},
    {"ellipsis", ""},
    {"exclamationmark.triangle.fill", "dialog-warning-symbolic"},
    {"folder", "folder-symbolic"},
    {"gearshape", "emblem-system-symbolic"},
    {"info.circle", "dialog-information-symbolic"},
    {"largecircle.fill.circle", ""},
    {"lightbulb", ""},
    {"list.bullet.rectangle", ""},
    {"lock", "system-lock-screen-symbolic"},
    {"lock.doc", ""},
    {"lock.shield", ""},
    {"magnifyingglass", "edit-find-symbolic"},
    {"minus.circle", "list-remove-symbolic"},
    {"plus", ""},
    {"plus.square.on.square", ""},
    {"power", "system-shutdown-symbolic"},
    {"questionmark.circle", "dialog-question-symbolic"},
    {"shippingbox", ""},
    {"square.and.pencil", ""},
    {"tag", ""},
    {"terminal", ""},
    {"text.badge.checkmark", ""},
    {"text.cursor", ""},
    {"trash", ""},
    {"tray.full", ""},
    {"xmark.circle.fill", ""},
}};

// A bundled SVG is found under the symbol's own name, e.g. "chevron.down" becomes
// ":/typlark/symbols/chevron.down.svg".
QString bundledPath(const QString& symbol)
{
    return QStringLiteral(":/typlark/symbols/%1.svg").arg(symbol);
}

} // namespace

QString SymbolIcons::themeName(const QString& symbol)
{
    // A linear search of the table. An unknown symbol and one mapped to "" both return an empty
    // string.
    for (const auto& [name, theme] : kSymbols) {
        if (symbol == QLatin1String(name)) {
            return QString::fromLatin1(theme);
        }
    }
    return {};
}

bool SymbolIcons::hasBundled(const QString& symbol)
{
    initSymbolResources();
    // Resources are registered before the existence check, so a bundled file is never reported
    // missing just because the resource is not yet loaded.
    return QFile::exists(bundledPath(symbol));
}

QIcon SymbolIcons::icon(const QString& symbol)
{
    const QString theme = themeName(symbol);
    // A theme name is used only when the current theme really has that icon. Otherwise the bundled
    // SVG is tried, and with neither the icon is null.
    if (!theme.isEmpty() && QIcon::hasThemeIcon(theme)) {
        return QIcon::fromTheme(theme);
    }
    if (hasBundled(symbol)) {
        return QIcon(bundledPath(symbol));
    }
    return {};
}

void SymbolIcons::paint(QPainter& painter, const QString& symbol, const QRectF& rect, const QColor& color)
{
    const QIcon ic = icon(symbol);
    // Draws nothing for a symbol with no icon or for a rect with no area.
    if (ic.isNull() || rect.isEmpty()) {
        return;
    }
    // The target's device pixel ratio makes the pixmap render at device resolution. A painter
    // without a device counts as ratio 1.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Icons are fitted into a square on the rect's shorter side, never stretched: a 20 × 14 rect
    // asks for a 14 × 14 pixmap.
    const qreal side = qMin(rect.width(), rect.height());
    const QSize logical(qCeil(side), qCeil(side));
    QPixmap glyph = ic.pixmap(logical, dpr);
    if (glyph.isNull()) {
        return;
    }
    // Symbols are drawn in one colour, whatever colours the icon carries.
    QImage img = glyph.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter tint(&img);
        // SourceIn keeps each pixel's alpha but replaces its colour, so anti-aliased edges stay
        // soft while every colour becomes `color`.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(img.rect(), color);
    }
    // QIcon::pixmap may return less than was asked for. The size actually drawn is therefore read
    // back in logical pixels and centred on rect, not stretched to fill it.
    const QSizeF drawn = QSizeF(img.size()) / img.devicePixelRatio();
    const QRectF target(rect.center().x() - drawn.width() / 2, rect.center().y() - drawn.height() / 2, drawn.width(),
                        drawn.height());
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, img);
    painter.restore();
}

} // namespace typlark::ui
