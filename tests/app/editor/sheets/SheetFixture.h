// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "../EditorFixture.h"

#include "app/editor/sheets/SheetServices.h"

namespace typlark::test {

// The editor fixture with what the sheets are given.
class SheetTest : public EditorTest {
protected:
    app::SheetServices services() { return {*model, store, recorder, clock, link}; }

    // Counts the store's notifications of group changes.
    int groupChanges() const { return m_groupChanges; }

    SheetTest()
    {
        store.changed.connect([this](core::StoreChange change) {
            if (change == core::StoreChange::groups) {
                ++m_groupChanges;
            }
        });
    }

private:
    int m_groupChanges = 0;
};

} // namespace typlark::test
