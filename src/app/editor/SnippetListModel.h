// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractListModel>

#include <optional>

#include "app/editor/EditorModel.h"

namespace typlark::app {

// The editor's list as a Qt model: one row per snippet of
// EditorModel::snippets(), with what a row paints. Follows the editor model:
// a new list resets it, a new selection or shown snippet repaints it. The
// rows are taken on the first read after a reset, so a list replaced before
// anyone looked at it (the whole library, before the window's first
// selection narrows it to one group) is never built.
class SnippetListModel : public QAbstractListModel {
public:
    enum Role {
        SnippetRole = Qt::UserRole + 1, // const core::Snippet* (valid until the next change)
        TriggerRole, // QString: what the user types
        SelectedRole, // bool
        FocusedRole, // bool: shown in the pane
        ConflictRole, // QString, empty without a conflict
        IdRole, // QString: the id in upper case
    };

    explicit SnippetListModel(EditorModel& model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const core::Snippet* snippetAt(int row) const;
    int rowOf(const core::Uuid& id) const;

private:
    void reload();
    const SnippetList& rows() const;
    QString triggerOf(const core::Snippet& snippet) const;

    EditorModel& m_model;
    mutable std::optional<SnippetList> m_rows;
};

} // namespace typlark::app
