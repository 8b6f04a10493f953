// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/palette/SearchPaletteArea.h"

#include "app/expansion/ExpansionController.h"
#include "app/palette/PaletteWindow.h"
#include "app/palette/SearchPaletteController.h"
#include "app/shortcuts/ShortcutConflictMonitor.h"
#include "app/shortcuts/ShortcutField.h"
#include "app/shortcuts/ShortcutStore.h"
#include "core/FlightRecorder.h"
#include "core/SnippetStore.h"
#include "platform/GlobalShortcut.h"
#include "platform/KeySyms.h"
#include "platform/KeybindingSettings.h"
#include "platform/WindowFocus.h"
#include "shortcuts/InstalledApps.h"
#include "shortcuts/ShortcutScanner.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cctype>

namespace typlark::app {

namespace {

// Maps a stored combination to the desktop grab's key: cmd becomes ctrl, option becomes alt, shift
// stays shift and control becomes super. It yields nothing when the key code has no keysym on this
// keyboard.
std::optional<platform::ShortcutKey> keyFor(const shortcuts::KeyCombo& combo)
{
    const auto keysym = platform::keysym::keysymFor(combo.keyCode);
    if (!keysym)
        return std::nullopt;
    unsigned modifiers = 0;
    if (combo.modifiers & shortcuts::KeyCombo::cmd)
        modifiers |= platform::ShortcutKey::ctrl;
    if (combo.modifiers & shortcuts::KeyCombo::option)
        modifiers |= platform::ShortcutKey::alt;
    if (combo.modifiers & shortcuts::KeyCombo::shift)
        modifiers |= platform::ShortcutKey::shift;
    if (combo.modifiers & shortcuts::KeyCombo::control)
        modifiers |= platform::ShortcutKey::super;
    return platform::ShortcutKey{*keysym, modifiers};
}

// The desktop grab and the window-focus tracking are created only under the xcb platform.
bool onX11()
{
    return QGuiApplication::platformName() == QStringLiteral("xcb");
}

} // namespace

std::unique_ptr<Area> makePaletteArea(PaletteContext context)
{
    return std::make_unique<SearchPaletteArea>(std::move(context));
}

// The shortcut store exists from construction, before any start step, because shortcutStore hands
// it out unconditionally.
SearchPaletteArea::SearchPaletteArea(PaletteContext context)
    : m_context(std::move(context))
    , m_shortcuts(std::make_unique<ShortcutStore>(m_context.defaults))
{
}

// Scans are joined first because their probe holds a raw pointer to m_global. Then both store
// observers, which capture this, are disconnected.
SearchPaletteArea::~SearchPaletteArea()
{
    m_scans.joinAll();
    if (m_shortcuts) {
        m_shortcuts->changed.disconnect(m_changedObserver);
        m_shortcuts->recordingChanged.disconnect(m_recordingObserver);
    }
}

// Gives nothing when there is no focus tracking, no active window or an empty window class, or
// when the lowercased class contains "typlark". For example, a class "MyEditor" is looked up as
// "myeditor" among the installed applications. When no name is found, the raw class is returned.
std::optional<std::string> SearchPaletteArea::frontmostAppName()
{
    if (!m_focus)
        return std::nullopt;
    const auto window = m_focus->activeWindow();
    if (!window)
        return std::nullopt;
    const auto wmClass = m_focus->applicationClass(*window);
    if (!wmClass || wmClass->empty())
        return std::nullopt;
    std::string id = *wmClass;
    // Going through unsigned char keeps std::tolower defined for bytes above 127.
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // Typlark's own windows are not a place to insert into.
    if (id.find("typlark") != std::string::npos)
        return std::nullopt;
    // The installed-application index is built on each call, which happens each time the palette
    // opens.
    const shortcuts::InstalledApps apps(shortcuts::InstalledApps::standardDirectories());
    if (auto name = apps.name(id))
        return name;
    return *wmClass;
}

// Two independent steps. "search palette" builds the controller and the grab. "shortcut conflicts"
// builds the monitor and runs its first scan.
void SearchPaletteArea::start(std::string_view step)
{
    if (step == "search palette") {
        // Elsewhere m_global and m_focus stay null: there is no desktop grab, and the controller
        // cannot give focus back.
        if (onX11()) {
            m_global = m_context.globalShortcut();
            m_focus = m_context.windowFocus();
        }
        SearchPaletteController::Dependencies deps{m_context.store, m_context.recorder, m_context.scheduler,
                                                   m_context.clock};
        deps.focus = m_focus.get();
        deps.frontmostAppName = [this] { return frontmostAppName(); };
        // Without an expansion controller the insert reports failure at once, so the model's
        // callback always runs.
        deps.insert = [this](const core::Snippet& snippet, std::function<void(bool)> done) {
            if (ExpansionController* expansion = m_context.expansion())
                expansion->insert(snippet, std::move(done));
            else
                done(false);
        };
        deps.copyText = [](const std::string& text) {
            QGuiApplication::clipboard()->setText(QString::fromStdString(text));
        };
        deps.showEditor = [this](const core::Uuid& id) { m_context.windows.showEditor(id); };
        // A non-modal box that deletes itself on close, so nothing has to own it.
        deps.tell = [](const std::string& sentence) {
            auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Search Snippets"),
                                        QString::fromStdString(sentence));
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setModal(false);
            box->show();
        };
        // Converts the Qt key event to a combination and compares it with the stored Search
        // Snippets shortcut. It is false when either side is missing.
        deps.isToggleShortcut = [this](const QKeyEvent& event) {
            const auto pressed = ShortcutField::comboFor(event.key(), event.modifiers());
            const auto shortcut = m_shortcuts->shortcut(ShortcutStore::searchSnippets);
            return pressed && shortcut && *pressed == *shortcut;
        };
        // The window id passed in is ignored; the palette window itself is registered, and only
        // once it exists.
        deps.registerWindow = [this](const std::string& name, std::uint64_t) {
            if (m_palette && m_palette->window())
                m_context.windows.registerWindow(name, m_palette->window());
        };
        m_palette = std::make_unique<SearchPaletteController>(std::move(deps));

        if (m_global) {
            // The shortcut toggles the palette when its keys come up.
            m_global->onReleased = [this] { m_palette->toggle(); };
        }
        // Only a change to the Search Snippets entry re-registers the grab.
        m_changedObserver = m_shortcuts->changed.connect([this](const std::string& name) {
            if (name == ShortcutStore::searchSnippets)
                registerShortcut();
        });
        // The grab is suspended while the store records a shortcut and resumed when recording
        // ends.
        m_recordingObserver = m_shortcuts->recordingChanged.connect([this](bool recording) {
            if (m_global)
                m_global->setSuspended(recording);
        });
        registerShortcut();
        return;
    }
    if (step == "shortcut conflicts") {
        ShortcutConflictMonitor::Hooks hooks;
        hooks.runScan = [this](std::function<void(std::vector<shortcuts::ShortcutClaim>)> done) {
            auto environment = shortcuts::ScanEnvironment::current();
            // Keybinding settings are created on the first scan and kept. The lambda copies the
            // shared pointer, so the scan thread keeps the settings alive.
            if (!m_keybindings) {
                m_keybindings = m_context.keybindings();
            }
            if (m_keybindings) {
                environment.gnomeDump = [keybindings = m_keybindings] { return keybindings->gnomeDump(); };
            }
            if (m_global) {
                // The live probe: the current shortcut and every fallback.
                platform::GlobalShortcut* global = m_global.get();
                // The suggestions are probed, with the current shortcut, if any, placed in front
                // of them.
                environment.probeCandidates = shortcuts::KeyCombo::suggestions();
                if (const auto current = m_shortcuts->shortcut(ShortcutStore::searchSnippets))
                    environment.probeCandidates.insert(environment.probeCandidates.begin(), *current);
                // Combinations without a key are dropped, and `known` stays parallel to `keys` so
                // answers map back. Example: for A, B and C where B has no keysym, keys are [a,
                // c]; if c is held, the result is [C].
                environment.heldByOthers = [global](const std::vector<shortcuts::KeyCombo>& combos) {
                    std::vector<platform::ShortcutKey> keys;
                    std::vector<shortcuts::KeyCombo> known;
                    for (const auto& combo : combos) {
                        if (const auto key = keyFor(combo)) {
                            keys.push_back(*key);
                            known.push_back(combo);
                        }
                    }
                    const auto held = global->heldByOthers(keys);
                    std::vector<shortcuts::KeyCombo> out;
                    for (std::size_t i = 0; i < keys.size(); ++i) {
                        if (std::find(held.begin(), held.end(), keys[i]) != held.end())
                            out.push_back(known[i]);
                    }
                    return out;
                };
            }
            // Files and the desktop's settings can take a while: off the GUI
            // thread; the monitor drops an answer that finds it gone.
            // The area joins the scan before the shortcut it probes goes.
            m_scans.start([&scheduler = m_context.scheduler, environment, done] {
                auto claims = shortcuts::ShortcutScanner::scan(environment);
                // The claims are posted back through the scheduler, so `done` runs on the
                // scheduler's thread and not on the worker.
                scheduler.post([done, claims = std::move(claims)]() mutable { done(std::move(claims)); });
            });
        };
        hooks.refreshMenuBar = [this] { m_context.refreshMenuBar(); };
        m_monitor = std::make_unique<ShortcutConflictMonitor>(m_context.store, m_context.recorder, *m_shortcuts,
                                                              m_context.clock, std::move(hooks));
        // The first scan starts as soon as the monitor exists.
        m_monitor->scan();
    }
}

// Without a grab it does nothing. A missing shortcut clears the grab. A shortcut with no key on
// this keyboard clears it and is recorded. A refusal from setKey is recorded with the reason it
// gives.
void SearchPaletteArea::registerShortcut()
{
    if (!m_global)
        return;
    const auto combo = m_shortcuts->shortcut(ShortcutStore::searchSnippets);
    if (!combo) {
        (void)m_global->setKey(std::nullopt);
        return;
    }
    const auto key = keyFor(*combo);
    if (!key) {
        (void)m_global->setKey(std::nullopt);
        m_context.recorder.record(core::FlightKind::menu,
                                  "search shortcut " + combo->display() + " has no key on this keyboard");
        return;
    }
    if (const auto problem = m_global->setKey(*key)) {
        m_context.recorder.record(core::FlightKind::menu,
                                  "search shortcut " + combo->display() + " not registered: " + *problem);
    }
}

// The callback is dropped as well as the key, so a release arriving after quit cannot toggle the
// palette.
void SearchPaletteArea::quit()
{
    if (m_global) {
        (void)m_global->setKey(std::nullopt);
        m_global->onReleased = nullptr;
    }
}

// Called before the "search palette" step, it only records that the palette is not ready.
void SearchPaletteArea::showAt(std::optional<platform::ScreenRect> caret)
{
    if (!m_palette) {
        m_context.recorder.record(core::FlightKind::window, "search palette not ready yet");
        return;
    }
    m_palette->show(caret);
}

std::optional<std::string> SearchPaletteArea::searchShortcut() const
{
    const auto combo = m_shortcuts->shortcut(ShortcutStore::searchSnippets);
    if (!combo)
        return std::nullopt;
    return combo->display();
}

bool SearchPaletteArea::keyboardHeldByOther() const
{
    return m_global && m_global->keyboardHeldByOther();
}

int SearchPaletteArea::conflictCount() const
{
    return m_monitor ? static_cast<int>(m_monitor->conflicts().size()) : 0;
}

std::string SearchPaletteArea::conflictSentence() const
{
    if (!m_monitor)
        return {};
    const auto found = m_monitor->conflicts();
    // Only the first conflict's sentence is returned.
    return found.empty() ? std::string() : found.front().sentence();
}

} // namespace typlark::app
