// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "app/Area.h"
#include "app/AreaContexts.h"
#include "app/editor/AppExpansionLink.h"
#include "app/editor/EditorWindowController.h"

namespace typlark::app {

// The editor as an area of the application: makes the one editor window
// and its model on the first request and keeps them for the life of the
// process; writes the draft at quit and when the session ends.
class SnippetEditorArea final : public EditorArea {
public:
    explicit SnippetEditorArea(EditorContext context);
    ~SnippetEditorArea() override;

    void show(const std::optional<core::Uuid>& selecting) override;
    void showConflicts() override;
    void showFindReplace() override;
    void newSnippet() override;
    void newGroup() override;
    void quit() override;
    void saveNow() override;

    // Null until the editor was first shown.
    EditorWindowController* controller() { return m_controller.get(); }

private:
    EditorWindowController& ensure();
    void commit();

    EditorContext m_context;
    AppExpansionLink m_link;
    std::unique_ptr<EditorWindowController> m_controller;
};

std::unique_ptr<Area> makeEditorArea(EditorContext context);

} // namespace typlark::app
