// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/common/LocaleFormat.h"
#include "app/log/ExpansionLog.h"
#include "core/Uuid.h"

namespace typlark::app {

// The rows of the log's list: a heading per day, then that day's entries in
// one panel. Rows are painted, not made of widgets, so a month of entries
// opens as fast as a day's.
struct LogListRow {
    enum class Kind { heading, entry };
    Kind kind = Kind::entry;
    core::Date day{};
    std::size_t entry = 0; // the entry's number in ExpansionLog::entry()
    bool firstOfDay = false;
    bool lastOfDay = false;
    bool firstGroup = false;
    bool lastGroup = false;
};

class LogListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // The visible entries and their days; the rows are worked out when
    // asked, so a month of entries needs no list of its own.
    void set(std::vector<std::size_t> visible, std::vector<ExpansionLog::DayGroup> groups);
    // The row as one line of text, for screen readers; made when asked.
    std::function<QString(const LogListRow&)> describe;
    LogListRow at(int row) const;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<std::size_t> m_visible;
    std::vector<ExpansionLog::DayGroup> m_groups;
    // The row of each day's heading.
    std::vector<std::size_t> m_headings;
};

// Paints the rows: time, the label as a link, "in <app>", the reason of an
// entry that did not expand (key names as caps), the length and the pill.
class LogRowDelegate : public QStyledItemDelegate {
public:
    struct Context {
        const ExpansionLog* log = nullptr;
        const LogListModel* rows = nullptr;
        std::shared_ptr<LocaleFormat> format;
        core::Date now{};
    };

    explicit LogRowDelegate(QObject* parent = nullptr)
        : QStyledItemDelegate(parent)
    {
    }
    void setContext(Context context) { m_context = std::move(context); }
    // Pressing an entry's label.
    std::function<void(const std::optional<core::Uuid>&)> onLabel;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Where the parts of an entry row lie (for clicks, tooltips and tests).
    struct EntryGeometry {
        QRectF panel;
        QRectF time;
        QRectF label;
        QRectF app;
        QRectF reason;
        QRectF length;
        QRectF pill;
    };
    EntryGeometry entryGeometry(const QRect& rowRect, const LogEntry& entry) const;
    bool overLabel(const QRect& rowRect, int row, const QPointF& pos) const;

private:
    Context m_context;
};

class LogListView : public QListView {
public:
    explicit LogListView(QWidget* parent = nullptr);
    LogListModel& rows() { return m_model; }
    LogRowDelegate& delegate() { return *m_delegate; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    LogListModel m_model;
    LogRowDelegate* m_delegate;
};

} // namespace typlark::app
