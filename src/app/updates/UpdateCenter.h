// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "app/Area.h"
#include "app/AreaContexts.h"
#include "app/common/UpdateStatus.h"

namespace typlark::app {

namespace updates {

class UpdateController;

// The updates area: owns the update controller (and through it the updater,
// the driver and the update window), runs its start-up step and feeds the
// tray menu's update row.
class UpdateCenter final : public UpdatesArea {
public:
    explicit UpdateCenter(UpdatesContext context);
    ~UpdateCenter() override;
    UpdateCenter(const UpdateCenter&) = delete;
    UpdateCenter& operator=(const UpdateCenter&) = delete;

    void start(std::string_view step) override;
    void quit() override;
    void show() override;
    void install() override;
    void checkForUpdates() override;
    void preview(const std::string& stage, const std::optional<std::string>& notesFile) override;
    std::optional<std::pair<std::string, std::string>> menuRow() const override;
    UpdateStatus& status() override;

    UpdateController& controller();

private:
    UpdatesContext m_context;
    std::unique_ptr<UpdateController> m_controller;
    std::unique_ptr<UpdateStatus> m_status;
};

} // namespace updates

std::unique_ptr<Area> makeUpdatesArea(UpdatesContext context);

} // namespace typlark::app
