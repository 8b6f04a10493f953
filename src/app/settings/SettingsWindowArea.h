// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/Area.h"
#include "app/AreaContexts.h"
#include "app/settings/SettingsServices.h"
#include "app/settings/SettingsUpdateResume.h"

namespace typlark::app {

class SettingsWindow;

// The settings area: the one settings window, made on the first request and
// kept for the life of the application, wired to the controller's objects;
// the "settings resume" start-up step; and the receipt written just before
// an update relaunches the application.
class SettingsWindowArea : public SettingsArea {
public:
    explicit SettingsWindowArea(SettingsContext context);
    ~SettingsWindowArea() override;

    void start(std::string_view step) override;
    void show(const std::optional<std::string>& page, bool guide, const std::optional<std::string>& section) override;
    void rememberForUpdate() override;

    // Null until first shown.
    SettingsWindow* window() const { return m_window.get(); }

private:
    SettingsServices makeServices();

    SettingsContext m_context;
    struct Adapters;
    std::unique_ptr<Adapters> m_adapters;
    SettingsUpdateResume m_resume;
    std::unique_ptr<SettingsWindow> m_window;
};

std::unique_ptr<Area> makeSettingsArea(SettingsContext context);

} // namespace typlark::app
