// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editor/EditorSidebar.h"

#include "core/SnippetStore.h"

#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "app/editor/ColumnHeader.h"
#include "app/editor/EditorModel.h"
#include "app/editor/SidebarRow.h"
#include "app/editor/SymbolButton.h"
#include "ui/Hairline.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/ScrollFade.h"

namespace typlark::app {

EditorSidebar::EditorSidebar(EditorModel& model, EditorLinks links, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_links(std::move(links))
{
    setObjectName(QStringLiteral("editorSidebar"));
    // Widgets are added top to bottom in screen order: header row, All Snippets, the scrolling
    // groups, a rule, then the fixed rows.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 0, 8, 10);
    column->setSpacing(2);

    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(-4, 0, 0, 0);
    headerRow->setSpacing(4);
    core::SnippetStore& store = m_model.store();
    // The header reads and writes only the groups column's sort in the store's settings, through
    // these two closures.
    m_header = new ColumnHeader(
        QStringLiteral("Library"), std::nullopt, std::nullopt,
        [&store] { return store.settings().sortFor(core::SortColumn::groups); },
        [&store](const core::SortSpec& spec) { store.setSort(spec, core::SortColumn::groups); });
    headerRow->addWidget(m_header, 1);
    m_newGroup = new SymbolButton(QStringLiteral("plus"), 22, 11, ui::Palette::muted);
    m_newGroup->setToolTip(QStringLiteral("New Group"));
    m_newGroup->setAccessibleName(QStringLiteral("New Group"));
    connect(m_newGroup, &QAbstractButton::clicked, this, [this] { m_model.newGroup(); });
    headerRow->addWidget(m_newGroup);
    column->addLayout(headerRow);

    m_all = new SidebarRow(
        {QStringLiteral("tray.full"), QStringLiteral("All Snippets"), 0, false, false, SidebarRow::Tone::normal, 0});
    // No group id means the list shows every snippet.
    connect(m_all, &SidebarRow::clicked, this, [this] { m_model.setGroupID(std::nullopt); });
    column->addWidget(m_all);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    m_groupList = new QWidget;
    m_groupList->setAutoFillBackground(false);
    m_groupColumn = new QVBoxLayout(m_groupList);
    m_groupColumn->setContentsMargins(0, 0, 0, 0);
    m_groupColumn->setSpacing(2);
    // The stretch stays last; group rows are inserted before it by index in refresh, so they pack
    // at the top.
    m_groupColumn->addStretch(1);
    scroll->setWidget(m_groupList);
    // setWidget fills the content's background: the sidebar's ground shows
    // through instead.
    m_groupList->setAutoFillBackground(false);
    ui::scrollFade(*scroll, ui::Palette::sidebar, 44);
    column->addWidget(scroll, 1);
    column->addSpacing(8);

    auto* rule = new ui::Hairline;
    column->addWidget(rule);
    column->addSpacing(4);

    // Fixed rows pass std::nullopt as the count, where All Snippets starts at 0. The run closure
    // is checked because a link may be an empty function.
    const auto fixedRow = [&](const char* icon, const char* title, bool utility, SidebarRow::Tone tone,
                              std::function<void()> run) {
        auto* row = new SidebarRow(
            {QString::fromUtf8(icon), QString::fromUtf8(title), std::nullopt, false, utility, tone, 0});
        connect(row, &SidebarRow::clicked, this, [run = std::move(run)] {
            if (run) {
                run();
            }
        });
        column->addWidget(row);
        return row;
    };
    // This row is hidden or shown, and its count set, in refresh.
    m_conflicts = fixedRow("exclamationmark.triangle.fill", "Trigger Conflicts", false, SidebarRow::Tone::warn,
                           [this] { m_model.setSheet(EditorSheet{EditorSheet::Issues{}}); });
    m_packs = fixedRow("shippingbox", "Packs", true, SidebarRow::Tone::normal,
                       [this] { m_model.setSheet(EditorSheet{EditorSheet::Packs{}}); });
    m_suggestions = fixedRow("lightbulb", "Suggestions", false, SidebarRow::Tone::normal, [this] {
        if (m_links.showSuggestions) {
            m_links.showSuggestions();
        }
    });
    m_log = fixedRow("list.bullet.rectangle", "Expansion Log", true, SidebarRow::Tone::normal, [this] {
        if (m_links.showLog) {
            m_links.showLog();
        }
    });
    m_statistics = fixedRow("chart.bar", "Statistics", true, SidebarRow::Tone::normal, [this] {
        if (m_links.showStatistics) {
            m_links.showStatistics();
        }
    });

    // Library changes are coalesced through the queue. A change of the shown group refreshes at
    // once (below), so the selected row updates without waiting a turn.
    connect(&m_model, &EditorModel::libraryChanged, this, &EditorSidebar::scheduleRefresh);
    // A suggestion recorded or answered changes the Suggestions count.
    if (m_links.watchSuggestions) {
        m_suggestionsWatch = m_links.watchSuggestions([this] { scheduleRefresh(); });
    }
    connect(&m_model, &EditorModel::groupIDChanged, this, &EditorSidebar::refresh);
    // Fills every count and the group rows once, before the first signal.
    refresh();
}

void EditorSidebar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The children leave their backgrounds unfilled, so this fill is the colour behind the whole
    // column.
    p.fillRect(rect(), ui::tokenColor(*this, ui::Palette::sidebar));
}

void EditorSidebar::scheduleRefresh()
{
    // The matcher (and with it the conflicts) is rebuilt right after the
    // library changes: read both once, when the change is over.
    if (m_refreshQueued) {
        return;
    }
    m_refreshQueued = true;
    QTimer::singleShot(0, this, [this] { refresh(); });
}

SidebarRow* EditorSidebar::row(const QString& title) const
{
    // Searches All Snippets and the fixed rows only; group rows are not looked at. No match gives
    // null.
    for (SidebarRow* r : {m_all, m_conflicts, m_packs, m_suggestions, m_log, m_statistics}) {
        if (r->look().title == title) {
            return r;
        }
    }
    return nullptr;
}

QMenu* EditorSidebar::makeGroupMenu(const core::Uuid& groupID, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    const auto group = m_model.store().group(groupID);
    menu->addAction(QStringLiteral("Group Settings\u2026"), this,
                    [this, groupID] { m_model.setSheet(EditorSheet{EditorSheet::GroupSettings{groupID}}); });
    // The group is made current first, so the new snippet is created with it as the model's group.
    QAction* here = menu->addAction(QStringLiteral("New Snippet Here"), this, [this, groupID] {
        m_model.setGroupID(groupID);
        m_model.newSnippet();
    });
    // A pack takes no snippets of the user's.
    here->setEnabled(group && !group->readOnly);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Delete Group\u2026"), this, [this, groupID] { m_model.deleteGroup(groupID); });
    return menu;
}

void EditorSidebar::showGroupMenu(const core::Uuid& groupID, const QPoint& globalPos)
{
    QMenu* menu = makeGroupMenu(groupID, this);
    // popup() does not block, so the menu deletes itself when closed instead of living on as a
    // child of the sidebar.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

void EditorSidebar::refresh()
{
    m_refreshQueued = false;
    const core::SnippetStore& store = m_model.store();
    const auto& groupID = m_model.groupID();

    // A look is read, changed in the fields that move, and set back, so the icon and title stay as
    // built.
    auto all = m_all->look();
    all.count = static_cast<long long>(store.snippetCount());
    all.selected = !groupID.has_value();
    m_all->setLook(all);

    const std::vector<const core::SnippetGroup*> groups = m_model.groupsInSidebarOrder();
    // Rows are kept while the groups stay the same ones in the same order.
    bool same = groups.size() == m_groupRows.size();
    for (std::size_t i = 0; same && i < groups.size(); ++i) {
        same = m_groupRows[i]->property("groupID").toString().toStdString() == groups[i]->id.toString();
    }
    if (!same) {
        for (SidebarRow* row : m_groupRows) {
            // deleteLater rather than delete, since a row may still be emitting the signal that
            // led here; hide takes it off screen at once.
            row->deleteLater();
            row->hide();
        }
        m_groupRows.clear();
        for (std::size_t i = 0; i < groups.size(); ++i) {
            const core::Uuid id = groups[i]->id;
            // The empty look is filled in by the loop below, which runs for kept and new rows
            // alike.
            auto* row = new SidebarRow({});
            row->setProperty("groupID", QString::fromStdString(id.toString()));
            row->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(row, &SidebarRow::clicked, this, [this, id] { m_model.setGroupID(id); });
            connect(row, &QWidget::customContextMenuRequested, this,
                    [this, row, id](const QPoint& at) { showGroupMenu(id, row->mapToGlobal(at)); });
            row->acceptDrops(QString::fromLatin1(snippetDragMimeType), [this, id](const QByteArray& data) {
                // What was dragged moves: the selection when the dragged row
                // was part of it, else that one snippet.
                std::vector<core::Uuid> ids;
                // One id per line. Lines that do not parse are skipped, and a drop with none moves
                // nothing.
                for (const QByteArray& line : data.split('\n')) {
                    if (auto parsed = core::Uuid::fromString(line.trimmed().toStdString())) {
                        ids.push_back(*parsed);
                    }
                }
                if (ids.empty()) {
                    return;
                }
                // With selection {A,B}, dropping C selects {C} and moves it, while dropping A
                // moves {A,B}. Several dropped ids move the current selection as it is.
                if (ids.size() == 1 && !m_model.selection().contains(ids.front())) {
                    m_model.setSelection({ids.front()});
                }
                m_model.move(id);
            });
            // Inserting at i keeps the rows in group order ahead of the trailing stretch.
            m_groupColumn->insertWidget(static_cast<int>(i), row);
            m_groupRows.push_back(row);
        }
    }
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const auto& group = *groups[i];
        const QString name = QString::fromStdString(group.name);
        // A read-only group gets the lock icon. A row is selected only for the current group, and
        // its badge is that group's conflict count.
        m_groupRows[i]->setLook({group.readOnly ? QStringLiteral("lock.doc") : QStringLiteral("folder"), name,
                                 static_cast<long long>(group.snippets.size()), groupID == group.id, false,
                                 SidebarRow::Tone::normal, m_model.conflictCount(group)});
        m_groupRows[i]->setToolTip(name);
    }

    // The row counts clusters, not single conflicts, and is shown only while any conflict exists.
    const auto clusters = m_model.conflictClusters().size();
    m_conflicts->setVisible(!m_model.conflicts().empty());
    auto conflicts = m_conflicts->look();
    conflicts.count = static_cast<long long>(clusters);
    m_conflicts->setLook(conflicts);

    auto suggestions = m_suggestions->look();
    // Without a pending-suggestions link the count is 0.
    suggestions.count = m_links.pendingSuggestions ? m_links.pendingSuggestions() : 0;
    m_suggestions->setLook(suggestions);
}

} // namespace typlark::app
