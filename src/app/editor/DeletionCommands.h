// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QUndoCommand>

#include <string>
#include <vector>

#include "app/editor/EditorModel.h"

namespace typlark::app {

// The undo entry of a deletion. The deletion has happened when the command
// is pushed, so the stack's first redo() does nothing; later ones delete
// again what the last undo put back. Each holds its records by value, so
// undo puts back exactly what was deleted.
class DeleteSnippetsCommand final : public QUndoCommand {
public:
    DeleteSnippetsCommand(EditorModel& model, std::vector<RemovedSnippet> records, const std::string& name)
        : m_model(model)
        , m_records(std::move(records))
    {
        setText(QString::fromStdString(name));
    }

    void undo() override { m_restored = m_model.restoreSnippets(m_records); }
    void redo() override
    {
        if (m_first) {
            m_first = false;
            return;
        }
        std::string name;
        if (auto records = m_model.removeSnippets(m_restored, name)) {
            m_records = std::move(*records);
            setText(QString::fromStdString(name));
        } else {
            m_records.clear();
        }
    }

private:
    EditorModel& m_model;
    std::vector<RemovedSnippet> m_records;
    std::vector<core::Uuid> m_restored;
    bool m_first = true;
};

class DeleteGroupCommand final : public QUndoCommand {
public:
    DeleteGroupCommand(EditorModel& model, core::SnippetGroup group, const std::string& name)
        : m_model(model)
        , m_group(std::move(group))
    {
        setText(QString::fromStdString(name));
    }

    void undo() override { m_restored = m_model.restoreGroup(m_group); }
    void redo() override
    {
        if (m_first) {
            m_first = false;
            return;
        }
        if (!m_restored) {
            return;
        }
        std::string name;
        if (auto removed = m_model.removeGroup(m_group.id, name)) {
            m_group = std::move(*removed);
            setText(QString::fromStdString(name));
        }
    }

private:
    EditorModel& m_model;
    core::SnippetGroup m_group;
    bool m_restored = false;
    bool m_first = true;
};

} // namespace typlark::app
