// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include "core/SnippetStore.h"

#include <QString>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <stdlib.h>

#include "QtPath.h"
#include "TempDir.h"
#include "app/AppController.h"
#include "app/AreaTable.h"
#include "core/ManualScheduler.h"
#include "platform/LoginItem.h"
#include "platform/PermissionProbe.h"
#include "platform/fake/FakeColorSchemeSource.h"
#include "platform/fake/FakeProcessList.h"

namespace typlark::test {

// A controller over a fresh library folder, with a hand-driven clock and
// scheduler, private user defaults and a fixed environment.
class ShellFixture : public ::testing::Test {
protected:
    ShellFixture() { environment["TYPLARK_STORE_ROOT"] = (dir / "root").string(); }
    ~ShellFixture() override { controller.reset(); }

    app::AppController::Options options()
    {
        app::AppController::Options o;
        o.environment = [this](std::string_view name) -> std::optional<std::string> {
            const auto it = environment.find(std::string(name));
            if (it == environment.end()) {
                return std::nullopt;
            }
            return it->second;
        };
        o.scheduler = &scheduler;
        o.clock = &clock;
        o.defaultsFile = qtPath(dir / "defaults.ini");
        o.autostartDirectory = qtPath(dir / "autostart");
        o.userFullName = [this] { return fullName; };
        o.runsFromProperPlace = [this] { return properPlace; };
        o.loginItem = loginItem;
        o.permissionProbe = permissionProbe;
        o.desktop = desktop;
        o.makeAreas = app::makeAreas;
        o.tellUser = [this](const QString& sentence) {
            told.push_back(sentence.toStdString());
            return told.size() < retriesWanted + 1;
        };
        return o;
    }

    template <typename Controller = app::AppController> Controller& make()
    {
        auto made = std::make_unique<Controller>(core::StoreLayout(dir / "root"), options());
        Controller& ref = *made;
        controller = std::move(made);
        return ref;
    }

    // The flight log's messages, oldest first.
    std::vector<std::string> messages() const
    {
        std::vector<std::string> out;
        for (const auto& entry : controller->recorder().entries()) {
            out.push_back(entry.value("message", std::string()));
        }
        return out;
    }
    std::vector<std::string> messagesOfKind(std::string_view kind) const
    {
        std::vector<std::string> out;
        for (const auto& entry : controller->recorder().entries()) {
            if (entry.value("kind", std::string()) == kind) {
                out.push_back(entry.value("message", std::string()));
            }
        }
        return out;
    }

    std::filesystem::path root() const { return dir / "root"; }

    static app::DesktopParts quietDesktop()
    {
        app::DesktopParts parts;
        parts.processList = [] { return std::make_unique<platform::FakeProcessList>(); };
        parts.colorScheme = [] { return std::make_unique<platform::FakeColorSchemeSource>(); };
        return parts;
    }

    // First, so it goes last.
    TempDir temp{"typlark-shell"};
    std::filesystem::path dir = temp.path();
    std::map<std::string, std::string> environment;
    core::ManualClock clock;
    core::ManualScheduler scheduler{clock};
    std::string fullName = "Ada Lovelace";
    bool properPlace = false;
    // The autostart entry under dir when empty.
    std::function<std::unique_ptr<platform::LoginItem>()> loginItem;
    // No permission state when empty.
    std::function<std::unique_ptr<platform::PermissionProbe>()> permissionProbe;
    // The Linux desktop services for what is left empty. Nothing a sibling
    // test runs on the shared desktop reaches this one: no process of the
    // machine's is looked at for another text expander (a stand-in named
    // espanso would show in the flight log), and the desktop portal's colour
    // scheme is not followed (a fake portal switching it would turn the
    // windows dark or light in the middle of a test).
    app::DesktopParts desktop = quietDesktop();
    std::vector<std::string> told;
    std::size_t retriesWanted = 0;
    std::unique_ptr<app::AppController> controller;
};

} // namespace typlark::test
