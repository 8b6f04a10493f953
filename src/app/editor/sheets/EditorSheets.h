// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/windows/LinkedText.h"

namespace typlark::core {
class Clock;
class FlightRecorder;
} // namespace typlark::core

namespace typlark::app {

class AppCatalogue;
class EditorSheetRegistry;
class ExpansionLink;

// What the sheets need beyond the model and the store the host gives them.
struct EditorSheetEnvironment {
    core::FlightRecorder& recorder;
    const core::Clock& clock;
    ExpansionLink& expansion;
    // Application names, icons and the running-app picker; none shows ids.
    AppCatalogue* apps = nullptr;
    // typlark: links in the sheets' texts, followed inside the application.
    InAppLinkHandler links;
};

// Registers a factory for every editor sheet.
void registerEditorSheets(EditorSheetRegistry& registry, const EditorSheetEnvironment& environment);

} // namespace typlark::app
