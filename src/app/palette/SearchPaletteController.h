// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/palette/PaletteModel.h"
#include "platform/FocusedElement.h"
#include "platform/WindowFocus.h"

class QKeyEvent;

namespace typlark::app {

class PaletteWindow;

// Owns the palette's model and window: shows it centred or under the
// caret, remembers the window it was opened over and gives the keyboard
// back there, hides it on Escape, on the shortcut, when another window takes
// the keyboard, and after an insert, copy or edit.
class SearchPaletteController {
public:
    struct Dependencies {
        core::SnippetStore& store;
        core::FlightRecorder& recorder;
        core::Scheduler& scheduler;
        const core::Clock& clock;
        // Null: no window is remembered, and a pick is copied instead.
        platform::WindowFocus* focus = nullptr;
        // The name of the application in front, none when unknown or when
        // it is Typlark itself.
        std::function<std::optional<std::string>()> frontmostAppName{};
        std::function<void(const core::Snippet& snippet, std::function<void(bool)> done)> insert{};
        std::function<void(const std::string& text)> copyText{};
        std::function<void(const core::Uuid& id)> showEditor{};
        std::function<void(const std::string& sentence)> tell{};
        std::function<void(const std::string& name, std::uint64_t number)> registerWindow{};
        // Whether a key press in the palette is the Search Snippets shortcut.
        std::function<bool(const QKeyEvent& event)> isToggleShortcut{};
    };

    explicit SearchPaletteController(Dependencies dependencies);
    ~SearchPaletteController();

    // Centred on the screen without a caret rectangle, under it with one.
    void show(std::optional<platform::ScreenRect> caret = std::nullopt);
    // The global shortcut: hides an open palette, opens a closed one.
    void toggle();
    void hide(bool returnFocus);
    bool visible() const;

    PaletteModel& model() { return *m_model; }
    PaletteWindow* window() const { return m_window.get(); }

private:
    void makeWindow();
    void returnFocus(std::function<void(bool)> done);

    Dependencies m_deps;
    std::unique_ptr<PaletteModel> m_model;
    std::unique_ptr<PaletteWindow> m_window;
    std::optional<platform::WindowFocus::WindowId> m_target;
    std::string m_targetName;
};

} // namespace typlark::app
