// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/menubar/StatusItemController.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QSvgRenderer>
#include <QSystemTrayIcon>

#include <cmath>

#include "app/menubar/StatusMenu.h"
#include "ui/Contrast.h"
#include "ui/Deck.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/Typo.h"

static void initMenubarResources()
{
    Q_INIT_RESOURCE(menubar);
}

namespace typlark::app {

using namespace typlark::ui;

namespace {

// The tray host may come up just after us; look again a few times, for
// noTrayAfter in all, before saying there is none (a person must not wait
// for a window). A host that comes later still gets the mark: Qt follows
// the tray's selection and watcher.
constexpr std::chrono::milliseconds trayCheckInterval{500};
constexpr int trayChecks = static_cast<int>(StatusItemController::noTrayAfter / trayCheckInterval) + 1;

QPixmap renderShape(const QString& name, int size, const QColor& color, qreal opacity)
{
    initMenubarResources();
    QSvgRenderer renderer(QStringLiteral(":/menubar/%1.svg").arg(name));
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    if (!renderer.isValid()) {
        renderer.load(QStringLiteral(":/menubar/MenuBarTemplate.svg"));
    }
    if (!renderer.isValid()) {
        return pixmap;
    }
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, size, size));
    // A template image: keep the shape, take the colour.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    QColor tinted = color;
    tinted.setAlphaF(tinted.alphaF() * opacity);
    p.fillRect(pixmap.rect(), tinted);
    return pixmap;
}

QPixmap renderMark(const QString& name, int size, const QColor& color, qreal opacity)
{
    QPixmap shape = renderShape(name, size, color, opacity);
    // The host draws our pixels on a panel of its own colour, light or dark
    // whatever our theme: an outline in black or white, whichever stands
    // out against the tint, keeps the mark readable on both.
    const QPixmap silhouette = renderShape(name, size, contrastingOutline(color), 1.0);
    QPixmap mark(size, size);
    mark.fill(Qt::transparent);
    QPainter p(&mark);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal width = std::max<qreal>(1.0, size / 16.0);
    constexpr int directions = 16;
    for (int i = 0; i < directions; ++i) {
        const qreal angle = 2 * M_PI * i / directions;
        p.drawPixmap(QPointF(std::cos(angle) * width, std::sin(angle) * width), silhouette);
    }
    p.drawPixmap(0, 0, shape);
    return mark;
}

void drawCount(QPixmap& pixmap, int count, const QColor& fill)
{
    const int size = pixmap.width();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QString text = QString::number(count);
    QFont font = Typo::font(std::max<qreal>(7, size * 0.42), QFont::DemiBold);
    const qreal h = size * 0.52;
    const qreal w = std::max(h, textWidth(font, text) + size * 0.16);
    const QRectF badge(size - w, size - h, w, h);
    fillRounded(p, badge, -1, fill);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(badge, Qt::AlignCenter, text);
}

QColor stateTint(const MenuBarState& state, Appearance appearance)
{
    switch (state.kind) {
    case MenuBarState::Kind::permissionMissing:
        return resolve(Palette::danger, appearance);
    case MenuBarState::Kind::secureInput:
        return resolve(Palette::warn, appearance);
    case MenuBarState::Kind::normal:
    case MenuBarState::Kind::disabled:
        break;
    }
    return resolve(Palette::ink, appearance);
}

Appearance desktopAppearance()
{
    return resolveAppearance(ThemeChoice::System, std::nullopt, QApplication::palette().color(QPalette::Window));
}

} // namespace

QIcon StatusItemController::markIcon(const MenuBarState& state, Appearance appearance, std::optional<int> count,
                                     bool dimmed)
{
    QIcon icon;
    const QString name = QString::fromStdString(statusItemImage(state));
    const QColor tint = stateTint(state, appearance);
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap = renderMark(name, size, tint, dimmed ? 0.35 : 1.0);
        if (count) {
            drawCount(pixmap, *count, resolve(Deck::orange, appearance));
        }
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon StatusItemController::brandIcon()
{
    QIcon icon;
    for (const int size : {16, 30, 32, 60, 64}) {
        icon.addPixmap(
            renderShape(QStringLiteral("MenuBarTemplate"), size, resolve(Deck::orange, Appearance::Light), 1));
    }
    return icon;
}

StatusItemController::StatusItemController(Dependencies dependencies, core::Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
    , m_scheduler(scheduler)
{
    m_menu = std::make_unique<StatusMenu>([this](StatusMenuAction action) {
        if (m_deps.perform) {
            m_deps.perform(action);
        }
    });
    connect(m_menu.get(), &StatusMenu::aboutToShow, this, [this] { rebuildMenu(); });

    m_tray = std::make_unique<QSystemTrayIcon>();
    connect(m_menu.get(), &StatusMenu::closed, this, [this](bool byPressOutside) {
        // Only a press off the menu can be the mark's own click, which must
        // not open it again; after Escape or a row the next click opens it.
        if (byPressOutside) {
            m_sinceClosed.start();
        } else {
            m_sinceClosed.invalidate();
        }
        record("status menu closed");
    });
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::Context
            && reason != QSystemTrayIcon::DoubleClick) {
            return;
        }
        // Qt reports a press within the double-click time of the one before
        // only as a double click. With the menu open that is the second half
        // of a double click on the mark, and the menu stays; with it closed
        // (by Escape or a row a moment ago) it is a click of its own.
        if (reason == QSystemTrayIcon::DoubleClick && menuIsOpen()) {
            record("a double click on the mark: the menu stays open");
            return;
        }
        // A click on the mark while the menu is open closes the popup on the
        // press; should Qt hand that press on to the mark, it must not open
        // the menu again.
        if (m_sinceClosed.isValid() && m_sinceClosed.elapsed() < reopenGuardMs) {
            record("a click on the mark as the menu closed: it stays closed");
            return;
        }
        if (menuIsOpen()) {
            m_menu->close();
        } else {
            popUpMenu();
        }
    });
    apply(MenuBarState::normal());
    m_tray->show();
    checkTray();
}

StatusItemController::~StatusItemController()
{
    m_guard.revoke();
    // A menu still open hides as it goes: that close is not the user's, and
    // what it would tell may already be gone.
    m_menu->disconnect(this);
    m_flashTask.cancel();
    m_openTask.cancel();
    m_trayCheckTask.cancel();
}

bool StatusItemController::trayAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void StatusItemController::checkTray()
{
    if (trayAvailable()) {
        m_tray->show();
        recordFrame();
        return;
    }
    if (++m_trayChecks < trayChecks) {
        m_trayCheckTask = m_scheduler.schedule(trayCheckInterval, [this, alive = m_guard.token()] {
            if (alive.alive()) {
                checkTray();
            }
        });
        return;
    }
    if (!m_saidNoTray) {
        m_saidNoTray = true;
        if (m_deps.log) {
            m_deps.log("This desktop shows no tray, so Typlark has no mark there; its windows and the Search "
                       "Snippets shortcut still reach it.");
        }
        if (m_deps.noTray) {
            m_deps.noTray();
        }
    }
}

bool StatusItemController::menuIsOpen() const
{
    return m_menu && m_menu->isVisible();
}

StatusMenu* StatusItemController::menu() const
{
    return m_menu.get();
}

QRect StatusItemController::trayGeometry() const
{
    return m_tray ? m_tray->geometry() : QRect();
}

QString StatusItemController::toolTip() const
{
    return m_tray ? m_tray->toolTip() : QString();
}

void StatusItemController::apply(const MenuBarState& state)
{
    m_state = state;
    updateIcon();
    m_tray->setToolTip(QString::fromStdString(statusItemTooltip(state)));
    if (!menuIsOpen()) {
        rebuildMenu();
    }
    recordFrame();
}

void StatusItemController::updateIcon()
{
    std::optional<int> count;
    if (m_deps.showCount && m_deps.showCount() && m_deps.snippetCount) {
        count = m_deps.snippetCount();
    }
    m_icon = markIcon(m_state, desktopAppearance(), count, m_flashing);
    m_tray->setIcon(m_icon);
}

void StatusItemController::applyCount()
{
    updateIcon();
}

void StatusItemController::applyTheme()
{
    if (!menuIsOpen()) {
        rebuildMenu();
        return;
    }
    // Open: the rows stay where they are (and lit as they are), in the new
    // colours.
    m_menu->recolour(menuAppearance());
}

Appearance StatusItemController::menuAppearance() const
{
    const ThemeChoice choice = m_deps.theme ? m_deps.theme() : ThemeChoice::System;
    return resolveAppearance(choice, std::nullopt, QApplication::palette().color(QPalette::Window));
}

void StatusItemController::flash()
{
    m_flashTask.cancel();
    m_flashing = true;
    updateIcon();
    m_flashTask = m_scheduler.schedule(flashDuration, [this, alive = m_guard.token()] {
        if (!alive.alive()) {
            return;
        }
        m_flashing = false;
        updateIcon();
    });
}

void StatusItemController::recordFrame()
{
    if (!m_deps.recordDiagnostics || !m_tray) {
        return;
    }
    const QRect frame = m_tray->geometry();
    if (!frame.isValid()) {
        return;
    }
    const bool visible = m_tray->isVisible() && trayAvailable() && frame.x() >= 0;
    m_deps.recordDiagnostics([frame, visible](core::DiagnosticState& diagnostics) {
        diagnostics.statusItemFrame = {frame.x(), frame.y(), frame.width(), frame.height()};
        diagnostics.statusItemVisible = visible;
    });
}

void StatusItemController::openMenu()
{
    m_openTask.cancel();
    m_openTask = m_scheduler.schedule(openMenuDelay, [this, alive = m_guard.token()] {
        if (!alive.alive()) {
            return;
        }
        const QRect frame = m_tray->geometry();
        if (frame.isValid() && m_deps.recordDiagnostics) {
            m_deps.recordDiagnostics(
                [x = frame.x()](core::DiagnosticState& diagnostics) { diagnostics.windows["menuButtonX"] = x; });
        }
        popUpMenu();
    });
}

void StatusItemController::popUpMenu()
{
    const QRect frame = m_tray->geometry();
    // Below the mark when it sits at the top of the screen; StatusMenu
    // moves itself above it when there is no room below.
    const QPoint anchor = frame.isValid() ? QPoint(frame.left(), frame.bottom() + 1) : QCursor::pos();
    m_menu->popUp(anchor);
    record("status menu shown");
}

void StatusItemController::record(const std::string& message) const
{
    if (m_deps.record) {
        m_deps.record(message);
    }
}

void StatusItemController::rebuildMenu()
{
    StatusMenuInputs inputs;
    if (m_deps.inputs) {
        inputs = m_deps.inputs();
    }
    inputs.state = m_state;
    m_menu->rebuild(buildStatusMenuRows(inputs), menuAppearance());
}

} // namespace typlark::app
