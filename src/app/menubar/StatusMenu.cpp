// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/menubar/StatusMenu.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "app/menubar/MenuAccessibility.h"
#include "app/menubar/MenuBanner.h"
#include "app/menubar/MenuHeader.h"
#include "app/menubar/TrailingMenuRow.h"
#include "app/menubar/UpdateMenuRow.h"
#include "ui/Hairline.h"
#include "ui/Paint.h"
#include "ui/Palette.h"

namespace typlark::app {

using namespace typlark::ui;

namespace {

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Trailing text wins over keys: a row with both shows only the text. commonWidthFor and rebuild
// both go through here, so the width measured matches what is drawn.
TrailingMenuRow::Trailing trailingOf(const StatusMenuRow& row)
{
    if (!row.trailingText.empty()) {
        return TrailingMenuRow::Trailing::text(q(row.trailingText));
    }
    if (!row.keys.empty()) {
        return TrailingMenuRow::Trailing::keys(q(row.keys));
    }
    return TrailingMenuRow::Trailing::none();
}

} // namespace

StatusMenu::StatusMenu(std::function<void(StatusMenuAction)> perform, QWidget* parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint)
    , m_perform(std::move(perform))
{
    setObjectName(QStringLiteral("StatusMenu"));
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    setAccessibleName(QStringLiteral("Typlark"));
    installMenuAccessibility();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 5);
    layout->setSpacing(0);
    // SetFixedSize pins the frame to the rows' combined size hint, so adjustSize after a rebuild
    // fits the new rows exactly.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Only command and update rows are measured; banners and separators take the width they are given.
// For example, a header of 300 and a command row needing 320 give 320. No rows and a header of 0
// give 280.
int StatusMenu::commonWidthFor(const std::vector<StatusMenuRow>& rows, int headerIdealWidth)
{
    int width = std::max(minimumWidth, headerIdealWidth);
    for (const auto& row : rows) {
        if (row.kind == StatusMenuRow::Kind::command) {
            width = std::max(width, TrailingMenuRow::neededWidth(q(row.title), trailingOf(row), row.warning));
        } else if (row.kind == StatusMenuRow::Kind::update) {
            width = std::max(width, UpdateMenuRow::neededWidth(q(row.title), q(row.subtitle)));
        }
    }
    return width;
}

// The row pointers are dropped before their widgets go, so key handling never reaches a stale row.
// The widgets are hidden at once, but their deletion waits for the event loop.
void StatusMenu::clear()
{
    m_commandRows.clear();
    m_keyRows.clear();
    QLayout* box = layout();
    while (QLayoutItem* item = box->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->deleteLater();
            w->hide();
        }
        delete item;
    }
}

// The menu closes before the action runs, so hideEvent has already emitted closed by the time
// perform is called.
void StatusMenu::trigger(StatusMenuAction action)
{
    close();
    if (m_perform) {
        m_perform(action);
    }
}

void StatusMenu::rebuild(const std::vector<StatusMenuRow>& rows, std::optional<Appearance> appearance)
{
    // With no appearance given, the current one is kept, but the surface colour is still refreshed
    // below.
    if (appearance) {
        applyAppearance(*this, *appearance);
    }
    QPalette pal = palette();
    pal.setColor(QPalette::Window, tokenColor(*this, Palette::surface));
    setPalette(pal);

    clear();
    m_rows = rows;

    // The header's natural width counts toward the common width.
    m_headerIdeal = 0;
    for (const auto& row : rows) {
        if (row.kind == StatusMenuRow::Kind::header) {
            MenuHeader measure(q(row.stateLine), row.tone, q(row.hotkey), std::nullopt, this);
            m_headerIdeal = measure.idealWidth();
        }
    }
    m_width = commonWidthFor(rows, m_headerIdeal);

    auto* box = static_cast<QVBoxLayout*>(layout());
    const auto dismiss = [this] { close(); };
    for (const auto& row : rows) {
        switch (row.kind) {
        case StatusMenuRow::Kind::header:
            box->addWidget(new MenuHeader(q(row.stateLine), row.tone, q(row.hotkey), m_width, this));
            break;
        case StatusMenuRow::Kind::banner: {
            std::vector<MenuBanner::Action> actions;
            for (const auto& button : row.buttons) {
                // Banner buttons call m_perform directly instead of trigger, so this lambda does
                // not close the menu; closing is left to the dismiss callback passed to the
                // banner.
                actions.push_back({q(button.title), [this, a = button.action] {
                                       if (m_perform) {
                                           m_perform(a);
                                       }
                                   }});
            }
            box->addWidget(
                new MenuBanner(q(row.title), q(row.message), row.tone, std::move(actions), m_width, dismiss, this));
            break;
        }
        case StatusMenuRow::Kind::separator: {
            auto* holder = new QWidget(this);
            holder->setFixedSize(m_width, 11);
            auto* line = new Hairline(false, holder);
            line->setGeometry(14, 5, m_width - 28, 1);
            box->addWidget(holder);
            break;
        }
        case StatusMenuRow::Kind::update:
        case StatusMenuRow::Kind::command: {
            TrailingMenuRow* item = nullptr;
            if (row.kind == StatusMenuRow::Kind::update) {
                item = new UpdateMenuRow(q(row.title), q(row.subtitle), m_width, this);
            } else {
                item = new TrailingMenuRow(q(row.title), trailingOf(row), q(row.symbol), row.warning, 0, m_width, this);
            }
            item->setToolTip(q(row.tooltip));
            connect(item, &TrailingMenuRow::activated, this, [this, a = row.action] { trigger(a); });
            // Hovering lights exactly this row and unlights the rest. The mouse and the arrow keys
            // share this one highlight.
            connect(item, &TrailingMenuRow::hovered, this, [this, item] {
                for (auto* other : m_commandRows) {
                    other->setHighlighted(other == item);
                }
            });
            m_commandRows.push_back(item);
            // Only rows whose keys parse can fire from the keyboard; the portable text form is the
            // one QKeySequence reads, for example "Ctrl+Q".
            if (!row.keys.empty()) {
                m_keyRows.push_back({QKeySequence(q(row.keys), QKeySequence::PortableText), item});
            }
            box->addWidget(item);
            break;
        }
        }
    }
    adjustSize();
}

// The rows are not rebuilt, so their positions and highlight survive. Every child is asked to
// repaint in the new palette.
void StatusMenu::recolour(Appearance appearance)
{
    applyAppearance(*this, appearance);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, tokenColor(*this, Palette::surface));
    setPalette(pal);
    for (QWidget* child : findChildren<QWidget*>()) {
        child->update();
    }
    update();
}

void StatusMenu::popUp(const QPoint& anchor)
{
    // The controller rebuilds the rows on aboutToShow, so adjustSize after it measures the new
    // rows.
    emit aboutToShow();
    adjustSize();
    QScreen* screen = QGuiApplication::screenAt(anchor);
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    QPoint pos = anchor;
    if (screen) {
        const QRect area = screen->availableGeometry();
        // The menu is pushed left to fit, then flipped above the anchor when it would run past the
        // bottom. For example, with an area right edge of 1919, anchor x 1800 and width 280, x
        // becomes 1639. The final clamps keep the top-left corner on screen even for an oversized
        // menu.
        if (pos.x() + width() > area.right()) {
            pos.setX(area.right() - width());
        }
        if (pos.y() + height() > area.bottom()) {
            pos.setY(std::max(area.top(), anchor.y() - height()));
        }
        pos.setX(std::max(pos.x(), area.left()));
        pos.setY(std::max(pos.y(), area.top()));
    }
    move(pos);
    show();
    raise();
    // Activating and focusing the frame is what routes the arrow, Enter and key-cap presses to
    // keyPressEvent.
    activateWindow();
    setFocus();
}

void StatusMenu::moveHighlight(int step)
{
    if (m_commandRows.empty()) {
        return;
    }
    int current = -1;
    for (int i = 0; i < static_cast<int>(m_commandRows.size()); ++i) {
        if (m_commandRows[i]->isHighlighted()) {
            current = i;
        }
    }
    // The arrows move among the rows: a banner link loses the focus.
    setFocus();
    const int count = static_cast<int>(m_commandRows.size());
    // The highlight wraps at either end. For example, with 4 rows, current 3 and step +1 give 0,
    // and current 0 and step -1 give (0-1+4)%4 = 3. With nothing lit, Down picks the first row and
    // Up the last.
    const int next = current < 0 ? (step > 0 ? 0 : count - 1) : (current + step + count) % count;
    for (int i = 0; i < count; ++i) {
        m_commandRows[i]->setHighlighted(i == next);
    }
}

void StatusMenu::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_Down:
        moveHighlight(1);
        return;
    case Qt::Key_Up:
        moveHighlight(-1);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // A focused button (a banner link reached by Tab) takes the key first. Otherwise the lit
        // row fires; with none lit, nothing happens.
        if (auto* link = qobject_cast<QAbstractButton*>(focusWidget())) {
            link->click();
            return;
        }
        for (auto* row : m_commandRows) {
            if (row->isHighlighted()) {
                // Emitting activated goes through the same trigger connection as a click, so the
                // menu closes before the action runs.
                emit row->activated();
                return;
            }
        }
        return;
    default:
        break;
    }
    // The key caps a row shows act while the menu is open, as they do in a
    // native menu.
    const auto modifiers = event->modifiers()
        & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
    // Only combinations with Control, Alt, Shift or Meta are matched, other modifier bits being
    // masked off, and only an exact match fires. Plain keys fall through to QFrame.
    if (modifiers != Qt::NoModifier) {
        const QKeySequence pressed(QKeyCombination(modifiers, static_cast<Qt::Key>(event->key())));
        for (const auto& [keys, row] : m_keyRows) {
            if (keys.matches(pressed) == QKeySequence::ExactMatch) {
                emit row->activated();
                return;
            }
        }
    }
    QFrame::keyPressEvent(event);
}

bool StatusMenu::focusNextPrevChild(bool next)
{
    // Tab moves focus to a link and clears the row highlight, so Enter cannot be claimed by both.
    for (auto* row : m_commandRows) {
        row->setHighlighted(false);
    }
    return QFrame::focusNextPrevChild(next);
}

void StatusMenu::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    // Without a compositor the popup has no shadow; a hairline edge sets it
    // off from what lies below.
    QPainter p(this);
    p.setPen(tokenColor(*this, Palette::edge));
    // The shrunk rect keeps the right and bottom strokes on the widget's last pixel column and
    // row.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void StatusMenu::showEvent(QShowEvent* event)
{
    // Reset on each show, so an outside press from a past opening is not reported at the next
    // close.
    m_pressedOutside = false;
    QFrame::showEvent(event);
}

void StatusMenu::mousePressEvent(QMouseEvent* event)
{
    // A popup closes itself on a press off its rows.
    m_pressedOutside = !rect().contains(event->position().toPoint());
    QFrame::mousePressEvent(event);
}

void StatusMenu::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    // Clearing the highlight here means the next opening starts with no row lit.
    for (auto* row : m_commandRows) {
        row->setHighlighted(false);
    }
    emit closed(m_pressedOutside);
}

} // namespace typlark::app
