// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/welcome/WelcomeParts.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <QtMath>

#include "app/menubar/MenuSymbols.h"
#include "ui/Appearance.h"
#include "ui/Paint.h"
#include "ui/SymbolIcons.h"
#include "ui/TokenLabel.h"

// Q_INIT_RESOURCE names a function at global scope.
static void initWelcomeResources()
{
    // A function-local static runs Q_INIT_RESOURCE exactly once, on the first paint. C++11 makes
    // that initialisation thread-safe, and later calls only touch the flag.
    static const bool done = [] {
        Q_INIT_RESOURCE(welcome);
        return true;
    }();
    (void)done;
}

namespace typlark::app {

WelcomeSymbol::WelcomeSymbol(const QString& symbol, const ui::DynamicColor& color, QSize box, int glyph,
                             QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_color(color)
    , m_glyph(glyph)
{
    setFixedSize(box);
    setAccessibleName({});
}

void WelcomeSymbol::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Centres a glyph-sized square inside the fixed box. For example, a 22×18 box with glyph 16
    // gives a top-left corner of (3, 1).
    const QRectF r((width() - m_glyph) / 2.0, (height() - m_glyph) / 2.0, m_glyph, m_glyph);
    const QColor color = ui::tokenColor(*this, m_color);
    initWelcomeResources();
    const QString own = QStringLiteral(":/welcome/symbols/%1.svg").arg(m_symbol);
    // When the welcome resources hold no SVG of this name, drawing falls back to the menu symbols.
    if (!QFile::exists(own)) {
        paintMenuSymbol(p, m_symbol, r, color);
        return;
    }
    QSvgRenderer renderer(own);
    const qreal ratio = devicePixelRatioF();
    // Renders at device-pixel size, rounded up, so the symbol stays sharp. For example, glyph 16
    // at ratio 1.5 gives a 24×24 pixmap.
    QPixmap pixmap(qCeil(r.width() * ratio), qCeil(r.height() * ratio));
    pixmap.fill(Qt::transparent);
    {
        QPainter q(&pixmap);
        q.setRenderHint(QPainter::Antialiasing);
        renderer.render(&q);
        // SourceIn keeps the SVG's alpha but replaces every covered pixel with the colour, turning
        // any multi-coloured SVG into a single-colour symbol.
        q.setCompositionMode(QPainter::CompositionMode_SourceIn);
        q.fillRect(pixmap.rect(), color);
    }
    // Setting the ratio back makes drawPixmap place the pixmap at glyph size in logical pixels,
    // not at its raw pixel size.
    pixmap.setDevicePixelRatio(ratio);
    p.drawPixmap(r.topLeft(), pixmap);
}

// The Minimum vertical policy stops layouts from squeezing the label below its wrapped height.
ui::TokenLabel* wrapped(const QString& text, const QFont& font, const ui::DynamicColor& color, QWidget* parent)
{
    auto* label = new ui::TokenLabel(text, font, color, parent);
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    return label;
}

RebuiltPane::RebuiltPane(WelcomeState& state, const WelcomeHooks& hooks)
    : m_state(state)
    , m_hooks(hooks)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void RebuiltPane::refresh()
{
    // Appending 'd' or 'l' for the appearance means a dark/light switch rebuilds the content, so
    // colours are resolved again even when the pane's own signature is unchanged.
    const QString now = signature() + (ui::appearanceOf(*this) == ui::Appearance::Dark ? u'd' : u'l');
    // m_built forces the first call to build, even if the signature happens to equal the initially
    // empty m_shown.
    if (m_built && now == m_shown) {
        return;
    }
    m_built = true;
    m_shown = now;
    // The old content is hidden and detached at once so it leaves the layout. It is deleted only
    // later, so a click handler running inside it can finish. m_content is a QPointer, so it reads
    // null if that widget was already destroyed.
    if (m_content) {
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    build(content, column);
    layout()->addWidget(content);
    content->show();
    m_content = content;
}

} // namespace typlark::app
