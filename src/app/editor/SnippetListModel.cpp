// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editor/SnippetListModel.h"

#include "core/SnippetStore.h"

#include "core/TriggerResolver.h"

namespace typlark::app {

SnippetListModel::SnippetListModel(EditorModel& model, QObject* parent)
    : QAbstractListModel(parent)
    , m_model(model)
{
    // A new list resets the model rather than diffing rows.
    connect(&m_model, &EditorModel::snippetsChanged, this, &SnippetListModel::reload);
    const auto repaint = [this] {
        // Rows nobody has read yet have nothing painted to redo.
        if (m_rows && !m_rows->empty()) {
            // Only the selection and focus roles change across all rows, so labels, triggers and
            // conflicts are not re-read.
            emit dataChanged(index(0), index(rowCount() - 1), {SelectedRole, FocusedRole});
        }
    };
    connect(&m_model, &EditorModel::selectionChanged, this, repaint);
    connect(&m_model, &EditorModel::snippetIDChanged, this, repaint);
    // Emits a reset with no list fetched; rows are taken on the first read.
    reload();
}

void SnippetListModel::reload()
{
    // Dropping the cached list between beginResetModel and endResetModel makes attached views
    // forget old indexes and the snippet pointers handed out with them.
    beginResetModel();
    m_rows.reset();
    endResetModel();
}

const SnippetList& SnippetListModel::rows() const
{
    // The cache is mutable so const reads can fill it on first use.
    if (!m_rows) {
        // A shared copy: it keeps its snippets alive until the next reset.
        m_rows = m_model.snippets();
    }
    return *m_rows;
}

int SnippetListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(rows().size());
}

const core::Snippet* SnippetListModel::snippetAt(int row) const
{
    // Out-of-range rows, including -1 from indexAt on empty space, give null.
    return row >= 0 && row < rowCount() ? rows()[static_cast<std::size_t>(row)] : nullptr;
}

int SnippetListModel::rowOf(const core::Uuid& id) const
{
    // A linear scan that loads the rows if they were not loaded yet; -1 when the id is not in the
    // list.
    const SnippetList& list = rows();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i]->id == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

QString SnippetListModel::triggerOf(const core::Snippet& snippet) const
{
    const core::SnippetStore& store = m_model.store();
    const core::TriggerResolver resolver(store.settings());
    // The shown group decides the trigger first, then the group holding the snippet, and a
    // default-constructed group last.
    if (const auto* shown = m_model.groupInStore()) {
        return QString::fromStdString(resolver.trigger(snippet, *shown));
    }
    if (const auto* holder = m_model.holderInStore(snippet.id)) {
        return QString::fromStdString(resolver.trigger(snippet, *holder));
    }
    return QString::fromStdString(resolver.trigger(snippet, core::SnippetGroup{}));
}

QVariant SnippetListModel::data(const QModelIndex& index, int role) const
{
    const core::Snippet* snippet = snippetAt(index.row());
    if (!snippet) {
        return {};
    }
    switch (role) {
    case SnippetRole:
        // A raw pointer as void*, valid only until the next reset.
        return QVariant::fromValue(static_cast<const void*>(snippet));
    case Qt::DisplayRole:
        return QString::fromStdString(snippet->displayLabel());
    case TriggerRole:
        return triggerOf(*snippet);
    case SelectedRole:
        return m_model.selection().contains(snippet->id);
    case FocusedRole:
        return m_model.snippetID() == snippet->id;
    case ConflictRole: {
        const auto& conflicts = m_model.conflicts();
        const auto found = conflicts.find(snippet->id);
        return found == conflicts.end() ? QString() : QString::fromStdString(found->second);
    }
    case IdRole:
        return QString::fromStdString(snippet->id.toString());
    case Qt::ToolTipRole: {
        QString tip = QString::fromStdString(snippet->displayLabel());
        // The tooltip is the label, with the conflict text on a second line when there is one.
        const QString conflict = data(index, ConflictRole).toString();
        if (!conflict.isEmpty()) {
            tip += QLatin1Char('\n') + conflict;
        }
        return tip;
    }
    case Qt::AccessibleTextRole: {
        QString trigger = triggerOf(*snippet);
        // Falls back to the abbreviation when no trigger resolves, giving text such as "Label,
        // abbreviation".
        if (trigger.isEmpty()) {
            trigger = QString::fromStdString(snippet->abbreviation);
        }
        return QString::fromStdString(snippet->displayLabel()) + QStringLiteral(", ") + trigger;
    }
    default:
        return {};
    }
}

Qt::ItemFlags SnippetListModel::flags(const QModelIndex& index) const
{
    // No ItemIsSelectable: the selection lives in EditorModel and is shown through SelectedRole.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsDragEnabled : Qt::NoItemFlags;
}

} // namespace typlark::app
