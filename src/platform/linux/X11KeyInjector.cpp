// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/X11KeyInjector.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unicode/utf8.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/linux/XErrors.h"
#include "platform/linux/XTestMark.h"
#include "platform/linux/XkbHandles.h"

namespace typlark::platform {

namespace {

KeySym keysymForCodePoint(char32_t codePoint)
{
    switch (codePoint) {
    case U'\n':
    case U'\r':
        return keysym::returnKey;
    case U'\t':
        return keysym::tab;
    default:
        return xkb_utf32_to_keysym(codePoint);
    }
}

std::vector<char32_t> codePoints(std::string_view utf8)
{
    std::vector<char32_t> out;
    const auto* s = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const auto length = static_cast<std::int32_t>(utf8.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 cp = 0;
        U8_NEXT_OR_FFFD(s, i, length, cp);
        out.push_back(static_cast<char32_t>(cp));
    }
    return out;
}

} // namespace

struct X11KeyInjector::Connection {
    Display* display = nullptr;
    xcb_connection_t* xcb = nullptr;
    std::int32_t deviceId = -1;
    XkbContextPtr context;
    XkbKeymapPtr keymap;
    // The X server went away: nothing more is posted.
    std::atomic<bool> broken{false};

    ~Connection()
    {
        if (display) {
            // Forgotten first: a display opened by another thread in
            // between can have the same address, and must keep its error
            // shielding.
            forgetDisplay(display);
            XCloseDisplay(display);
        }
    }
};

std::unique_ptr<X11KeyInjector> X11KeyInjector::open(const char* displayName, core::Scheduler* scheduler)
{
    auto connection = std::make_unique<Connection>();
    connection->display = XOpenDisplay(displayName);
    if (!connection->display) {
        return nullptr;
    }
    ignoreErrorsOn(connection->display);
    surviveLostConnection(connection->display, connection->broken);
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(connection->display, &event, &error, &major, &minor)) {
        return nullptr;
    }
    // Fake events must not be held back by a grab another client made.
    XTestGrabControl(connection->display, True);
    connection->xcb = XGetXCBConnection(connection->display);
    if (!xkb_x11_setup_xkb_extension(connection->xcb, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr)) {
        return nullptr;
    }
    connection->deviceId = xkb_x11_get_core_keyboard_device_id(connection->xcb);
    connection->context.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    if (connection->deviceId < 0 || !connection->context) {
        return nullptr;
    }
    auto injector = std::unique_ptr<X11KeyInjector>(new X11KeyInjector(std::move(connection), scheduler));
    if (!injector->readKeymap()) {
        return nullptr;
    }
    return injector;
}

X11KeyInjector::X11KeyInjector(std::unique_ptr<Connection> connection, core::Scheduler* scheduler)
    : m_connection(std::move(connection))
    , m_scheduler(scheduler)
{
}

X11KeyInjector::~X11KeyInjector()
{
    m_restore.cancel();
    if (!m_remapped.empty()) {
        // Let the last keys be read with the remapped keymap before it goes.
        sync();
        restoreRemapped();
    }
    XSync(m_connection->display, False);
}

std::optional<std::uint32_t> X11KeyInjector::inputTime()
{
    if (m_connection->broken) {
        return std::nullopt;
    }
    auto* display = m_connection->display;
    if (m_timeWindow == 0) {
        XSetWindowAttributes attributes{};
        attributes.event_mask = PropertyChangeMask;
        m_timeWindow = XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, InputOnly,
                                     CopyFromParent, CWEventMask, &attributes);
        m_timeAtom = XInternAtom(display, "_TYPLARK_INPUT_TIME", False);
    }
    // A zero-length append changes nothing but is stamped with the time.
    XChangeProperty(display, m_timeWindow, m_timeAtom, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event{};
    XWindowEvent(display, m_timeWindow, PropertyChangeMask, &event);
    return static_cast<std::uint32_t>(event.xproperty.time);
}

std::uint32_t X11KeyInjector::clientIdBase() const
{
    return xcb_get_setup(m_connection->xcb)->resource_id_base;
}

bool X11KeyInjector::readKeymap()
{
    auto& c = *m_connection;
    c.keymap.reset(xkb_x11_keymap_new_from_device(c.context.get(), c.xcb, c.deviceId, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!c.keymap) {
        return false;
    }
    // The locked modifiers and group decide what each key types now: Caps
    // Lock turns the level of letters around (Shift then types the small
    // letter), the active group picks the layout. They are left as the user
    // set them: changing them for a burst races with keys still queued
    // behind a grab, which would then come out in the wrong case.
    XkbStatePtr live(xkb_x11_state_new_from_device(c.keymap.get(), c.xcb, c.deviceId));
    if (!live) {
        return false;
    }
    const auto lockedMods = xkb_state_serialize_mods(live.get(), XKB_STATE_MODS_LOCKED);
    const auto caps = xkb_keymap_mod_get_index(c.keymap.get(), XKB_MOD_NAME_CAPS);
    m_capsLocked = caps != XKB_MOD_INVALID && (lockedMods & (1u << caps)) != 0;
    const auto lockedGroup = xkb_state_serialize_layout(live.get(), XKB_STATE_LAYOUT_LOCKED);
    const auto shiftIndex = xkb_keymap_mod_get_index(c.keymap.get(), XKB_MOD_NAME_SHIFT);
    const xkb_mod_mask_t shiftMask = shiftIndex == XKB_MOD_INVALID ? 0 : (1u << shiftIndex);

    XkbStatePtr plain(xkb_state_new(c.keymap.get()));
    XkbStatePtr shifted(xkb_state_new(c.keymap.get()));
    xkb_state_update_mask(plain.get(), 0, 0, lockedMods, 0, 0, lockedGroup);
    xkb_state_update_mask(shifted.get(), shiftMask, 0, lockedMods, 0, 0, lockedGroup);

    m_layout.clear();
    m_spare.clear();
    const auto min = std::max<xkb_keycode_t>(xkb_keymap_min_keycode(c.keymap.get()), 8);
    const auto max = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(c.keymap.get()), 255);
    const auto remapped = [&](xkb_keycode_t keycode) {
        return std::any_of(m_remapped.begin(), m_remapped.end(),
                           [&](const auto& entry) { return entry.second == keycode; });
    };
    // Unshifted keys first, then shifted ones; the lowest keycode (the main
    // block rather than extra keys) wins among equals. Spare keys come out
    // in ascending order and are taken from the top.
    for (const bool shift : {false, true}) {
        for (xkb_keycode_t keycode = min; keycode <= max; ++keycode) {
            if (remapped(keycode)) {
                continue;
            }
            if (xkb_keymap_num_layouts_for_key(c.keymap.get(), keycode) == 0) {
                if (!shift) {
                    m_spare.push_back(keycode);
                }
                continue;
            }
            const auto sym = xkb_state_key_get_one_sym(shift ? shifted.get() : plain.get(), keycode);
            if (sym != XKB_KEY_NoSymbol && !m_layout.contains(sym)) {
                m_layout[sym] = Key{keycode, shift};
            }
        }
    }
    const std::pair<Modifier, KeySym> modifierSyms[] = {{Modifier::shift, XK_Shift_L},
                                                        {Modifier::control, XK_Control_L},
                                                        {Modifier::alt, XK_Alt_L},
                                                        {Modifier::super, XK_Super_L}};
    m_modifierKeys.clear();
    for (const auto& [modifier, sym] : modifierSyms) {
        const auto code = XKeysymToKeycode(c.display, sym);
        if (code != 0) {
            m_modifierKeys[modifier] = code;
        }
    }
    return true;
}

void X11KeyInjector::beginBurst()
{
    if (m_inBurst || m_connection->broken) {
        return;
    }
    m_inBurst = true;
    m_restore.cancel();
    // The last burst's closing pause has long passed.
    m_pendingDelayMicros = 0;
    // Nothing else reads this connection's events: drop the mapping
    // notices (our own remaps cause them) so they do not pile up.
    auto* display = m_connection->display;
    while (XPending(display) > 0) {
        XEvent event{};
        XNextEvent(display, &event);
        if (event.type == MappingNotify) {
            XRefreshKeyboardMapping(&event.xmapping);
        }
    }
    // Modifier keys the user still holds would combine with ours (Ctrl
    // would turn typed letters into shortcuts): give them a moment to be
    // let go of, and refuse to type while they are held.
    constexpr unsigned watched = ShiftMask | ControlMask | Mod1Mask | Mod4Mask | Mod5Mask;
    XkbStateRec state{};
    const auto deadline = std::chrono::steady_clock::now() + heldModifierWait;
    while (XkbGetState(display, XkbUseCoreKbd, &state) == Success && (state.base_mods & watched) != 0
           && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_heldModifiers = state.base_mods & watched;
    // The layout and the lock state may have changed since the last burst.
    readKeymap();
    m_focusMoved = m_expectedFocus != 0 && focusedWindow() != m_expectedFocus;
}

std::uint64_t X11KeyInjector::focusedWindow()
{
    if (m_connection->broken) {
        return 0;
    }
    ::Window focus = None;
    int revert = 0;
    XGetInputFocus(m_connection->display, &focus, &revert);
    return focus;
}

std::uint32_t X11KeyInjector::markBurst()
{
    beginBurst();
    if (m_connection->broken) {
        return 0;
    }
    m_lastMark = m_lastMark == UINT32_MAX ? 1 : m_lastMark + 1;
    sendXTestMark(m_connection->display, m_lastMark);
    // The server sends what RECORD holds for the listener only along with
    // other output: a round trip makes some.
    XSync(m_connection->display, False);
    return m_lastMark;
}

void X11KeyInjector::endBurst()
{
    if (!m_inBurst || m_connection->broken) {
        m_inBurst = false;
        return;
    }
    m_inBurst = false;
    // A mark after the burst tells the keyboard listener when the server
    // has run all of it (some of its keys are never reported to it).
    m_lastMark = m_lastMark == UINT32_MAX ? 1 : m_lastMark + 1;
    sendXTestMark(m_connection->display, m_lastMark);
    XFlush(m_connection->display);
    if (m_scheduler && !m_remapped.empty()) {
        m_restore = m_scheduler->schedule(restoreDelay, [this] { restoreRemapped(); });
    }
}

std::optional<X11KeyInjector::Key> X11KeyInjector::keyFor(KeySym key) const
{
    if (const auto found = m_layout.find(key); found != m_layout.end()) {
        return found->second;
    }
    if (const auto found = m_remapped.find(key); found != m_remapped.end()) {
        // A letter's key holds both cases (see remap): its level follows
        // Caps Lock like any letter's.
        const bool cased = xkb_keysym_to_lower(key) != xkb_keysym_to_upper(key);
        const bool capital = key == xkb_keysym_to_upper(key);
        return Key{found->second, cased && capital != m_capsLocked};
    }
    return std::nullopt;
}

PostResult X11KeyInjector::remap(const std::vector<KeySym>& needed)
{
    std::vector<KeySym> missing;
    for (const auto sym : needed) {
        if (!keyFor(sym) && std::find(missing.begin(), missing.end(), sym) == missing.end()) {
            missing.push_back(sym);
        }
    }
    if (missing.empty()) {
        return {};
    }
    std::map<unsigned, KeySym> assigned;
    for (const auto sym : missing) {
        unsigned keycode = 0;
        if (!m_spare.empty()) {
            keycode = m_spare.back();
            m_spare.pop_back();
        } else {
            // Take back the key remapped longest ago that this run does not need.
            auto victim = std::find_if(m_remapOrder.begin(), m_remapOrder.end(), [&](KeySym old) {
                return std::find(needed.begin(), needed.end(), old) == needed.end();
            });
            if (victim == m_remapOrder.end()) {
                return PostError(PostError::Code::noSpareKeycode);
            }
            keycode = m_remapped[*victim];
            m_remapped.erase(*victim);
            m_remapOrder.erase(victim);
        }
        assigned[keycode] = sym;
        m_remapped[sym] = keycode;
        m_remapOrder.push_back(sym);
    }
    // One request per run of adjacent keycodes: every change makes each
    // application re-read the whole keymap.
    std::vector<::KeySym> run;
    unsigned first = 0;
    const auto flushRun = [&] {
        if (!run.empty()) {
            XChangeKeyboardMapping(m_connection->display, static_cast<int>(first), 2, run.data(),
                                   static_cast<int>(run.size() / 2));
            run.clear();
        }
    };
    for (const auto& [keycode, sym] : assigned) {
        if (run.empty() || keycode != first + run.size() / 2) {
            flushRun();
            first = keycode;
        }
        // A letter gets its small and capital forms, so the server gives the
        // key the alphabetic type, whose level Caps Lock turns around: were
        // both levels the same, applications would capitalise it themselves
        // under Caps Lock.
        const auto lower = xkb_keysym_to_lower(sym);
        const auto upper = xkb_keysym_to_upper(sym);
        run.push_back(lower != upper ? lower : sym);
        run.push_back(lower != upper ? upper : sym);
    }
    flushRun();
    // Applications re-read the keymap when told it changed; a key pressed
    // before they have would type the old symbol.
    const auto settle = std::chrono::duration_cast<std::chrono::microseconds>(remapSettle).count();
    m_pendingDelayMicros = std::max<std::int64_t>(m_pendingDelayMicros, settle);
    return {};
}

bool X11KeyInjector::capsLockOn()
{
    XkbStateRec state{};
    return XkbGetState(m_connection->display, XkbUseCoreKbd, &state) == Success && (state.locked_mods & LockMask);
}

void X11KeyInjector::restoreNow()
{
    m_restore.cancel();
    sync();
    restoreRemapped();
}

void X11KeyInjector::restoreRemapped()
{
    auto* display = m_connection->display;
    std::vector<unsigned> keycodes;
    for (const auto& [sym, keycode] : m_remapped) {
        keycodes.push_back(keycode);
        m_spare.push_back(keycode);
    }
    std::sort(keycodes.begin(), keycodes.end());
    std::sort(m_spare.begin(), m_spare.end());
    for (std::size_t i = 0; i < keycodes.size();) {
        std::size_t j = i + 1;
        while (j < keycodes.size() && keycodes[j] == keycodes[i] + (j - i)) {
            ++j;
        }
        std::vector<::KeySym> none(j - i, NoSymbol);
        XChangeKeyboardMapping(display, static_cast<int>(keycodes[i]), 1, none.data(), static_cast<int>(j - i));
        i = j;
    }
    m_remapped.clear();
    m_remapOrder.clear();
    XFlush(display);
}

void X11KeyInjector::fake(unsigned keycode, bool down)
{
    const auto delayMs = static_cast<unsigned long>(m_pendingDelayMicros / 1000);
    m_pendingDelayMicros -= static_cast<std::int64_t>(delayMs) * 1000;
    XTestFakeKeyEvent(m_connection->display, keycode, down ? True : False, delayMs);
}

void X11KeyInjector::pressWithModifiers(unsigned keycode, Modifiers modifiers, std::chrono::microseconds pause)
{
    std::vector<unsigned> held;
    for (const auto modifier : {Modifier::control, Modifier::shift, Modifier::alt, Modifier::super}) {
        if (modifiers & bits(modifier)) {
            if (const auto found = m_modifierKeys.find(modifier); found != m_modifierKeys.end()) {
                held.push_back(found->second);
            }
        }
    }
    for (const auto code : held) {
        fake(code, true);
    }
    fake(keycode, true);
    m_pendingDelayMicros += pause.count();
    fake(keycode, false);
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        fake(*it, false);
    }
    m_pendingDelayMicros += pause.count();
}

namespace {

unsigned xMask(Modifiers modifiers)
{
    unsigned mask = 0;
    mask |= (modifiers & bits(Modifier::shift)) ? ShiftMask : 0;
    mask |= (modifiers & bits(Modifier::control)) ? ControlMask : 0;
    mask |= (modifiers & bits(Modifier::alt)) ? Mod1Mask : 0;
    mask |= (modifiers & bits(Modifier::super)) ? Mod4Mask : 0;
    return mask;
}

} // namespace

PostResult X11KeyInjector::pressKey(KeySym key, Modifiers modifiers, std::chrono::microseconds pause)
{
    if (m_connection->broken) {
        return PostError(PostError::Code::noConnection);
    }
    beginBurst();
    if (m_focusMoved) {
        return PostError(PostError::Code::focusMoved);
    }
    // Held modifiers the press asks for anyway do no harm.
    if ((m_heldModifiers & ~xMask(modifiers)) != 0) {
        return PostError(PostError::Code::modifiersHeld);
    }
    if (auto result = remap({key}); !result) {
        return result;
    }
    const auto found = keyFor(key);
    if (!found) {
        return PostError(PostError::Code::noKeycode);
    }
    // A key that needs Shift on this layout gets it on top of the asked ones.
    pressWithModifiers(found->keycode, static_cast<Modifiers>(modifiers | (found->shift ? bits(Modifier::shift) : 0)),
                       pause);
    XFlush(m_connection->display);
    return {};
}

PostResult X11KeyInjector::typeText(std::string_view utf8, std::chrono::microseconds pause)
{
    if (m_connection->broken) {
        return PostError(PostError::Code::noConnection);
    }
    beginBurst();
    if (m_focusMoved) {
        return PostError(PostError::Code::focusMoved);
    }
    if (m_heldModifiers != 0) {
        return PostError(PostError::Code::modifiersHeld);
    }
    std::vector<KeySym> syms;
    for (const auto codePoint : codePoints(utf8)) {
        const auto sym = keysymForCodePoint(codePoint);
        if (sym == XKB_KEY_NoSymbol) {
            return PostError(PostError::Code::noKeycode);
        }
        syms.push_back(sym);
    }
    if (syms.empty()) {
        return {};
    }
    if (auto result = remap(syms); !result) {
        return result;
    }
    // One pair in the engines' terms: the pause falls after the first press
    // and after the last release.
    for (std::size_t i = 0; i < syms.size(); ++i) {
        const auto key = keyFor(syms[i]);
        if (!key) {
            return PostError(PostError::Code::noKeycode);
        }
        const auto shift = m_modifierKeys.find(Modifier::shift);
        const bool useShift = key->shift && shift != m_modifierKeys.end();
        if (useShift) {
            fake(shift->second, true);
        }
        fake(key->keycode, true);
        if (i == 0) {
            m_pendingDelayMicros += pause.count();
        }
        fake(key->keycode, false);
        if (useShift) {
            fake(shift->second, false);
        }
    }
    m_pendingDelayMicros += pause.count();
    XFlush(m_connection->display);
    return {};
}

void X11KeyInjector::sync()
{
    XSync(m_connection->display, False);
}

} // namespace typlark::platform
