// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/editor/EditorModel.h"

namespace typlark::app {

// Held by an operation while it changes the library: the store's change
// notifications are answered once, when the outermost operation ends, so a
// move of fifty snippets reloads the draft and notifies the views once.
class EditorModel::Batch {
public:
    explicit Batch(EditorModel& model)
        : m_model(model)
    {
        ++m_model.m_batchDepth;
    }
    ~Batch()
    {
        if (--m_model.m_batchDepth == 0 && m_model.m_storeChangedInBatch) {
            m_model.m_storeChangedInBatch = false;
            m_model.followStore();
        }
    }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

private:
    EditorModel& m_model;
};

} // namespace typlark::app
