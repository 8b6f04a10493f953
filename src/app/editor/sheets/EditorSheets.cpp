// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editor/sheets/EditorSheets.h"

#include "app/editor/EditorSheetRegistry.h"
#include "app/editor/sheets/DeleteConfirmationSheet.h"
#include "app/editor/sheets/FindReplaceSheet.h"
#include "app/editor/sheets/GroupSettingsSheet.h"
#include "app/editor/sheets/IssuesSheet.h"
#include "app/editor/sheets/PacksSheet.h"
#include "app/editor/sheets/TagSheet.h"
#include "app/editor/sheets/VersionHistorySheet.h"

namespace typlark::app {

// Each factory fetches its request from context.sheet.kind for its case. It builds the sheet with
// the services, context.dismiss and context.parent, and hands it back as a unique_ptr.
void registerEditorSheets(EditorSheetRegistry& registry, const EditorSheetEnvironment& environment)
{
    // The environment's services live as long as the application; the
    // factories hold them by reference.
    const auto services = [environment](const EditorSheetContext& context) {
        return SheetServices{context.model, context.store, environment.recorder, environment.clock,
                             environment.expansion};
    };
    // Group settings is the only sheet that also gets the app catalogue, which may be null, and
    // the in-app link handler.
    registry.add(EditorSheetCase::groupSettings, [services, environment](const EditorSheetContext& context) {
        // std::get relies on the registry calling this factory only for a group-settings sheet.
        // Any other alternative would throw std::bad_variant_access.
        const auto& request = std::get<EditorSheet::GroupSettings>(context.sheet.kind);
        return std::make_unique<GroupSettingsSheet>(services(context), request.groupID, environment.apps,
                                                    environment.links, context.dismiss, context.parent);
    });
    registry.add(EditorSheetCase::history, [services](const EditorSheetContext& context) {
        const auto& request = std::get<EditorSheet::History>(context.sheet.kind);
        return std::make_unique<VersionHistorySheet>(services(context), request.snippetID, context.dismiss,
                                                     context.parent);
    });
    registry.add(EditorSheetCase::tags, [services](const EditorSheetContext& context) {
        const auto& request = std::get<EditorSheet::Tags>(context.sheet.kind);
        return std::make_unique<TagSheet>(services(context), request.snippetIDs, context.dismiss, context.parent);
    });
    registry.add(EditorSheetCase::confirmDelete, [services](const EditorSheetContext& context) {
        const auto& request = std::get<EditorSheet::ConfirmDelete>(context.sheet.kind);
        return std::make_unique<DeleteConfirmationSheet>(services(context), request.deletion, context.dismiss,
                                                         context.parent);
    });
    // Find and replace, packs and issues take no request data, only services, dismiss and parent.
    registry.add(EditorSheetCase::findReplace, [services](const EditorSheetContext& context) {
        return std::make_unique<FindReplaceSheet>(services(context), context.dismiss, context.parent);
    });
    registry.add(EditorSheetCase::packs, [services](const EditorSheetContext& context) {
        return std::make_unique<PacksSheet>(services(context), context.dismiss, context.parent);
    });
    registry.add(EditorSheetCase::issues, [services](const EditorSheetContext& context) {
        return std::make_unique<IssuesSheet>(services(context), context.dismiss, context.parent);
    });
}

} // namespace typlark::app
