// SPDX-License-Identifier: GPL-3.0-or-later
#include "LogListView.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <stdexcept>

#include "app/common/UtilityViews.h"
#include "ui/KeyCap.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/Tone.h"
#include "ui/Typo.h"

namespace typlark::app {

namespace {

// The same column width the window passes to utilityColumn, so the rows and the bars above use one
// value.
constexpr int kColumn = 960;
// Height of every entry row. The last entry of the last day adds 18 below it, in sizeHint.
constexpr int kEntryHeight = 36;
constexpr qreal kSide = 12;
constexpr qreal kGap = 12;
// The time always gets this fixed width, so the labels start at one x in every row.
constexpr qreal kTimeWidth = 74;
constexpr qreal kDot = 7;
constexpr qreal kDotGap = 6;

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

ui::Tone toneOf(PillTone tone)
{
    switch (tone) {
    case PillTone::neutral:
        return ui::Tone::neutral;
    case PillTone::info:
        return ui::Tone::info;
    case PillTone::success:
        return ui::Tone::success;
    case PillTone::danger:
        return ui::Tone::danger;
    case PillTone::warn:
        return ui::Tone::warn;
    }
    // Reached only for a value outside the listed enumerators.
    return ui::Tone::neutral;
}

QFont headingFont()
{
    QFont f = ui::Typo::labelTyped();
    return f;
}

int headingHeight(bool firstGroup)
{
    // The space above the text is 18 for the first day and 14 for later ones; 6 goes below it.
    // With a 16-pixel text height that gives 40 and 36.
    return (firstGroup ? 18 : 14) + qCeil(ui::textHeight(headingFont())) + 6;
}

QSizeF pillSize(const QString& text)
{
    const QFont f = ui::Typo::label();
    // Width is 8 of padding on each side, plus the dot, its gap and the text. A 30-pixel word
    // gives 16+7+6+30 = 59. Height is the taller of dot and text, plus 8.
    return {8 * 2 + kDot + kDotGap + ui::textWidth(f, text), std::max(kDot, ui::textHeight(f)) + 8};
}

void paintPill(QPainter& p, const QRectF& r, const QString& text, ui::Tone tone, const QWidget& widget)
{
    const QColor strong = ui::tokenColor(widget, ui::toneColor(tone));
    ui::fillRounded(p, r, -1, ui::tokenColor(widget, ui::toneSoft(tone)));
    ui::strokeInside(p, r, -1, ui::withOpacity(strong, 0.25));
    const QFont f = ui::Typo::label();
    const qreal x = r.left() + 8;
    p.setPen(Qt::NoPen);
    p.setBrush(strong);
    // The dot sits 8 in from the left edge, matching the padding pillSize counted.
    p.drawEllipse(QRectF(x, r.center().y() - kDot / 2, kDot, kDot));
    p.setFont(f);
    p.setPen(ui::tokenColor(widget, ui::toneText(tone)));
    p.drawText(QRectF(x + kDot + kDotGap, r.top(), ui::textWidth(f, text) + 1, r.height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

// A reason with key names between double brackets: words and caps.
struct ReasonPiece {
    QString text;
    bool key = false;
};

// For example, "you pressed [[Tab]]; it fires on Space" gives three pieces: "you pressed " as
// text, "Tab" as a key, and "; it fires on Space" as text. An unclosed "[[" and everything after
// it stays text. An empty reason gives no pieces.
std::vector<ReasonPiece> reasonPieces(const QString& reason)
{
    std::vector<ReasonPiece> out;
    int at = 0;
    while (at < reason.size()) {
        const int open = reason.indexOf(QStringLiteral("[["), at);
        const int close = open < 0 ? -1 : reason.indexOf(QStringLiteral("]]"), open + 2);
        if (open < 0 || close < 0) {
            out.push_back({reason.mid(at), false});
            break;
        }
        if (open > at) {
            out.push_back({reason.mid(at, open - at), false});
        }
        out.push_back({reason.mid(open + 2, close - open - 2), true});
        at = close + 2;
    }
    return out;
}

bool showsReason(const LogEntry& entry)
{
    // Inserted entries never show a reason, even when their record has one.
    return entry.reason && entry.outcome != "inserted";
}

} // namespace

// Flattens the day groups into one list, with a heading before each day's entries. It expects the
// groups in order, each first index counting on from the previous group.
void LogListModel::set(std::vector<std::size_t> visible, std::vector<ExpansionLog::DayGroup> groups)
{
    beginResetModel();
    m_visible = std::move(visible);
    m_groups = std::move(groups);
    // Each day's heading comes before its entries.
    m_headings.clear();
    for (std::size_t g = 0; g < m_groups.size(); ++g) {
        // A day's heading row is its first visible index plus the number of headings before it.
        // Groups of 3 and 2 entries put the headings at rows 0 and 4.
        m_headings.push_back(m_groups[g].first + g);
    }
    endResetModel();
}

LogListRow LogListModel::at(int row) const
{
    if (row < 0 || row >= rowCount()) {
        // Any row outside 0 to rowCount-1 throws, rather than reading past the vectors.
        throw std::out_of_range("no such log row");
    }
    const auto r = static_cast<std::size_t>(row);
    // upper_bound finds the first heading after the row, so the one before it is this row's day.
    // With headings [0, 4], row 5 gives day 1, and since 5 is past heading 4 it is member 0, which
    // is m_visible[3].
    const auto after = std::upper_bound(m_headings.begin(), m_headings.end(), r);
    const auto g = static_cast<std::size_t>(after - m_headings.begin()) - 1;
    const auto& group = m_groups[g];
    LogListRow out;
    out.day = group.day;
    out.firstGroup = g == 0;
    out.lastGroup = g + 1 == m_groups.size();
    const std::size_t heading = m_headings[g];
    if (r == heading) {
        out.kind = LogListRow::Kind::heading;
        return out;
    }
    const std::size_t member = r - heading - 1;
    out.kind = LogListRow::Kind::entry;
    out.entry = m_visible[group.first + member];
    out.firstOfDay = member == 0;
    out.lastOfDay = member + 1 == group.count;
    return out;
}

int LogListModel::rowCount(const QModelIndex& parent) const
{
    // One row per visible entry plus one per day heading. With no parent it is a flat list, and
    // every child count is 0.
    return parent.isValid() ? 0 : static_cast<int>(m_visible.size() + m_groups.size());
}

QVariant LogListModel::data(const QModelIndex& index, int role) const
{
    // Only the display and accessible roles answer, and only when describe is set.
    if ((role == Qt::DisplayRole || role == Qt::AccessibleTextRole) && describe && index.isValid()
        && index.row() < rowCount()) {
        return describe(at(index.row()));
    }
    return {};
}

QSize LogRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto& row = m_context.rows->at(index.row());
    const int width = option.rect.width();
    if (row.kind == LogListRow::Kind::heading) {
        return {width, headingHeight(row.firstGroup)};
    }
    // The extra 18 falls only under the final entry of the final day, as space at the end of the
    // list.
    return {width, kEntryHeight + (row.lastOfDay && row.lastGroup ? 18 : 0)};
}

// Places the pill and the optional length at the right edge, working leftward. Time, label, app
// and reason then share the room that is left, from left to right.
LogRowDelegate::EntryGeometry LogRowDelegate::entryGeometry(const QRect& rowRect, const LogEntry& entry) const
{
    EntryGeometry g;
    const auto [left, width] = utilityColumnSpan(rowRect.width(), kColumn);
    g.panel = QRectF(rowRect.left() + left, rowRect.top(), width, kEntryHeight);
    const qreal cy = g.panel.center().y();
    const qreal right = g.panel.right() - kSide;
    const QSizeF pill = pillSize(q(ExpansionLog::outcomeWord(entry)));
    g.pill = QRectF(right - pill.width(), cy - pill.height() / 2, pill.width(), pill.height());
    qreal end = g.pill.left() - kGap;
    if (entry.length >= 1) {
        const qreal w = ui::textWidth(ui::Typo::caption(), q(std::to_string(entry.length) + " chars"));
        g.length = QRectF(end - w, cy - 9, w, 18);
        end = g.length.left() - kGap;
    }
    end -= 8 - kGap > 0 ? 8 - kGap : 0; // the flexible space keeps at least 8
    qreal x = g.panel.left() + kSide;
    g.time = QRectF(x, cy - 9, kTimeWidth, 18);
    x += kTimeWidth + kGap;
    const qreal labelWanted = ui::textWidth(ui::Typo::bodyMedium(), q(entry.label)) + 1;
    const qreal appWanted = ui::textWidth(ui::Typo::small(), QStringLiteral("in ") + q(entry.app)) + 1;
    const qreal room = std::max<qreal>(0, end - x);
    // The label gets the width it wants, capped at whichever is larger: 45% of the room, or the
    // room left after the app's wanted width. With 200 of room and an app wanting 150, the cap is
    // max(90, 38) = 90.
    const qreal labelWidth = std::min(labelWanted, std::max<qreal>(room * 0.45, room - appWanted - kGap));
    g.label = QRectF(x, cy - 10, labelWidth, 20);
    x += labelWidth + kGap;
    // The app text is clipped to what remains before end and never goes negative.
    g.app = QRectF(x, cy - 9, std::max<qreal>(0, std::min(appWanted, end - x)), 18);
    x += g.app.width() + kGap;
    if (showsReason(entry)) {
        // The reason's rectangle stays empty when showsReason fails. paint and helpEvent both test
        // for that emptiness.
        g.reason = QRectF(x, cy - 11, std::max<qreal>(0, end - x), 22);
    }
    return g;
}

void LogRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QWidget& widget = *option.widget;
    const auto& row = m_context.rows->at(index.row());
    QPainter& p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const auto [left, width] = utilityColumnSpan(option.rect.width(), kColumn);
    if (row.kind == LogListRow::Kind::heading) {
        const QFont f = headingFont();
        p.setFont(f);
        p.setPen(ui::tokenColor(widget, ui::Palette::muted));
        const qreal h = ui::textHeight(f);
        // Heading text sits 6 above the row's bottom, the same 6 headingHeight adds. The larger
        // gap goes above it.
        const QRectF r(option.rect.left() + left, option.rect.bottom() + 1 - 6 - h, width, h);
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   q(ExpansionLog::dayTitle(row.day, m_context.now, *m_context.format)));
        p.restore();
        return;
    }

    const LogEntry entry = m_context.log->entry(row.entry);
    const EntryGeometry g = entryGeometry(option.rect, entry);

    // One panel per day: rounded at the day's first and last row only.
    const QColor surface = ui::tokenColor(widget, ui::Palette::surface);
    const QColor edge = ui::tokenColor(widget, ui::Palette::edge);
    constexpr qreal radius = 6;
    // Middle rows stretch their rounded shape one radius past the top and bottom, then clip to the
    // panel. Only a day's first and last rows show corners, and one day's rows join into one
    // panel.
    const QRectF shape = g.panel.adjusted(0, row.firstOfDay ? 0 : -radius - 1, 0, row.lastOfDay ? 0 : radius + 1);
    p.save();
    p.setClipRect(g.panel);
    ui::fillRounded(p, shape, radius, surface);
    ui::strokeInside(p, shape, radius, edge);
    p.restore();
    if (!row.lastOfDay) {
        // A one-pixel divider between entries of the same day, inset 1 from each side edge.
        p.fillRect(QRectF(g.panel.left() + 1, g.panel.bottom() - 1 + 1, g.panel.width() - 2, 1),
                   ui::tokenColor(widget, ui::Palette::hairline));
    }

    const QColor muted = ui::tokenColor(widget, ui::Palette::muted);
    p.setFont(ui::Typo::mono());
    p.setPen(muted);
    p.drawText(g.time, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, q(m_context.format->time(entry.at)));

    const QFont labelFont = ui::Typo::bodyMedium();
    p.setFont(labelFont);
    p.setPen(ui::tokenColor(widget, ui::Palette::link));
    // The underline is measured on the elided text, so it ends where the drawn label ends.
    const QString label = QFontMetricsF(labelFont).elidedText(q(entry.label), Qt::ElideRight, g.label.width());
    p.drawText(g.label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
    const qreal underline = g.label.center().y() + ui::textHeight(labelFont) / 2 - 1;
    p.fillRect(QRectF(g.label.left(), underline, ui::textWidth(labelFont, label), 1),
               ui::tokenColor(widget, ui::Palette::link));

    const QFont small = ui::Typo::small();
    p.setFont(small);
    p.setPen(muted);
    p.drawText(g.app, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(small).elidedText(QStringLiteral("in ") + q(m_context.log->appName(entry.app)),
                                               Qt::ElideRight, g.app.width()));

    if (!g.reason.isEmpty()) {
        const QFont caption = ui::Typo::caption();
        p.setFont(caption);
        const QString reason = q(*entry.reason);
        // Key caps are drawn only when the reason contains "[["; any other reason is elided plain
        // text.
        if (reason.contains(QStringLiteral("[["))) {
            qreal x = g.reason.left();
            for (const auto& piece : reasonPieces(reason)) {
                if (piece.key) {
                    const QSizeF cap = ui::KeyCap::capSize(piece.text);
                    // Drawing stops at the first cap that does not fit. A text piece is instead
                    // cut to the space left.
                    if (x + cap.width() > g.reason.right()) {
                        break;
                    }
                    ui::KeyCap::paint(p, QRectF(QPointF(x + 2, g.reason.center().y() - cap.height() / 2), cap),
                                      piece.text, false, widget);
                    x += cap.width() + 4;
                } else {
                    const qreal w = ui::textWidth(caption, piece.text);
                    p.setFont(caption);
                    p.setPen(muted);
                    p.drawText(QRectF(x, g.reason.top(), std::min(w + 1, g.reason.right() - x), g.reason.height()),
                               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, piece.text);
                    x += w;
                }
            }
        } else {
            p.setPen(muted);
            p.drawText(g.reason, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       QFontMetricsF(caption).elidedText(reason, Qt::ElideMiddle, g.reason.width()));
        }
    }

    if (entry.length >= 1) {
        p.setFont(ui::Typo::caption());
        p.setPen(muted);
        p.drawText(g.length, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                   q(std::to_string(entry.length) + " chars"));
    }
    paintPill(p, g.pill, q(ExpansionLog::outcomeWord(entry)), toneOf(ExpansionLog::pillTone(entry)), widget);
    p.restore();
}

// Lets the view change its cursor without knowing the row layout. Heading rows never count as over
// a label.
bool LogRowDelegate::overLabel(const QRect& rowRect, int row, const QPointF& pos) const
{
    const auto& r = m_context.rows->at(row);
    return r.kind == LogListRow::Kind::entry
        && entryGeometry(rowRect, m_context.log->entry(r.entry)).label.contains(pos);
}

bool LogRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                 const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease) {
        return false;
    }
    const auto& row = m_context.rows->at(index.row());
    if (row.kind != LogListRow::Kind::entry) {
        return false;
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const LogEntry entry = m_context.log->entry(row.entry);
    // Only a left-button release inside the label opens the editor, and the event is consumed even
    // if no callback is set.
    if (mouse->button() == Qt::LeftButton && entryGeometry(option.rect, entry).label.contains(mouse->position())) {
        if (onLabel) {
            onLabel(entry.snippetID);
        }
        return true;
    }
    return false;
}

bool LogRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                               const QModelIndex& index)
{
    const auto& row = m_context.rows->at(index.row());
    if (row.kind == LogListRow::Kind::entry) {
        const LogEntry entry = m_context.log->entry(row.entry);
        const auto g = entryGeometry(option.rect, entry);
        const std::string help = ExpansionLog::pillHelp(entry);
        // The pill gives a tooltip only when pillHelp has text. Otherwise a pointer over it falls
        // through to hiding.
        if (g.pill.contains(event->pos()) && !help.empty()) {
            QToolTip::showText(event->globalPos(), q(help), view);
            return true;
        }
        if (!g.reason.isEmpty() && g.reason.contains(event->pos())) {
            QToolTip::showText(event->globalPos(), q(*entry.reason), view);
            return true;
        }
    }
    // Anywhere else hides any tooltip that is up, and the event is still reported as handled.
    QToolTip::hideText();
    return true;
}

LogListView::LogListView(QWidget* parent)
    : QListView(parent)
    , m_delegate(new LogRowDelegate(this))
{
    // The model is a member of the view and the delegate is its Qt child, so both live exactly as
    // long as the view.
    setModel(&m_model);
    setItemDelegate(m_delegate);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Headings and entries differ in height, so every row is measured through sizeHint.
    setUniformItemSizes(false);
    // Mouse tracking sends move events with no button held, which the hand cursor over labels
    // needs.
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
}

void LogListView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // Row geometry depends on the width, so a resize has the rows laid out again.
    scheduleDelayedItemsLayout();
}

void LogListView::mouseMoveEvent(QMouseEvent* event)
{
    QListView::mouseMoveEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    const bool overLabel = index.isValid() && m_delegate->overLabel(visualRect(index), index.row(), event->position());
    // The cursor is set on the viewport, the widget the rows are drawn on.
    viewport()->setCursor(overLabel ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

} // namespace typlark::app
