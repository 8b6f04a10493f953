// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/X11KeyInjector.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unicode/utf8.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <set>
#include <span>
#include <string_view>
#include <thread>

#include <poll.h>

#include "platform/linux/XDisplay.h"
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

// The first symbol at a level of a key's first layout; 0 for none.
KeySym symAt(xkb_keymap* keymap, xkb_keycode_t keycode, xkb_level_index_t level)
{
    const xkb_keysym_t* syms = nullptr;
    return xkb_keymap_key_get_syms_by_level(keymap, keycode, 0, level, &syms) > 0 ? syms[0] : 0;
}

// Keys that set a modifier while down (not those that lock or latch one).
bool setsModifier(KeySym sym)
{
    switch (sym) {
    case XK_Shift_L:
    case XK_Shift_R:
    case XK_Control_L:
    case XK_Control_R:
    case XK_Meta_L:
    case XK_Meta_R:
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Super_L:
    case XK_Super_R:
    case XK_Hyper_L:
    case XK_Hyper_R:
    case XK_ISO_Level3_Shift:
    case XK_ISO_Level5_Shift:
    case XK_Mode_switch:
        return true;
    default:
        return false;
    }
}

// An input device with keys (a floating one may be a keyboard or not).
bool hasKeys(const XIDeviceInfo& device)
{
    return std::any_of(device.classes, device.classes + device.num_classes,
                       [](const XIAnyClassInfo* c) { return c->type == XIKeyClass; });
}

// The keyboards attached to a master (or floating: a keyboard the keyboard
// listener holds is detached while it does), the XTEST one apart.
struct Keyboards {
    int xtest = -1;
    std::vector<int> user;
};

Keyboards keyboardsOf(Display* display, int master)
{
    Keyboards keyboards;
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
    if (!devices) {
        return keyboards;
    }
    for (int i = 0; i < count; ++i) {
        const auto& device = devices[i];
        if (device.use == XISlaveKeyboard && device.attachment == master
            && std::string_view(device.name).ends_with("XTEST keyboard")) {
            keyboards.xtest = device.deviceid;
        } else if ((device.use == XISlaveKeyboard && device.attachment == master)
                   || (device.use == XIFloatingSlave && hasKeys(device))) {
            keyboards.user.push_back(device.deviceid);
        }
    }
    XIFreeDeviceInfo(devices);
    return keyboards;
}

} // namespace

struct X11KeyInjector::Connection {
    xcb_connection_t* xcb = nullptr;
    std::int32_t deviceId = -1;
    // XTEST's request code, for the marks: asked for once, not per mark.
    int xtestOpcode = 0;
    XkbContextPtr context;
    XkbKeymapPtr keymap;
    Atom wmProtocols = None;
    Atom netWmPing = None;
    // The X server went away: nothing more is posted.
    std::atomic<bool> broken{false};
    // Last, so closed first: a lost server's handler, called while the
    // connection closes, still finds `broken`.
    XDisplay display;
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
    if (!XTestQueryExtension(connection->display, &event, &error, &major, &minor)
        || !XQueryExtension(connection->display, XTestExtensionName, &connection->xtestOpcode, &event, &error)) {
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
    connection->wmProtocols = XInternAtom(connection->display, "WM_PROTOCOLS", False);
    connection->netWmPing = XInternAtom(connection->display, "_NET_WM_PING", False);
    connection->context.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    if (connection->deviceId < 0 || !connection->context) {
        return nullptr;
    }
    auto injector = std::unique_ptr<X11KeyInjector>(new X11KeyInjector(std::move(connection), scheduler));
    // Before the keymap is read: keys a killed run left mapped are spare again.
    injector->recoverLeftBehind();
    if (!injector->readKeymap()) {
        return nullptr;
    }
    return injector;
}

namespace {

constexpr const char* recordPrefix = "_TYPLARK_SPARE_KEYS_";
constexpr const char* ownerMarker = "_TYPLARK_KEY_INJECTOR";

} // namespace

bool X11KeyInjector::ownerAlive(unsigned long owner)
{
    Display* display = m_connection->display;
    // The window goes with its client's connection; one a new client made
    // with the same id lacks the marker.
    const Atom marker = XInternAtom(display, ownerMarker, False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool read = XGetWindowProperty(display, owner, marker, 0, 1, False, AnyPropertyType, &type, &format, &count,
                                         &after, &data)
        == Success;
    if (data) {
        XFree(data);
    }
    return read && type != None;
}

void X11KeyInjector::recoverLeftBehind()
{
    Display* display = m_connection->display;
    const auto root = DefaultRootWindow(display);
    int count = 0;
    Atom* atoms = XListProperties(display, root, &count);
    if (!atoms) {
        return;
    }
    std::vector<Atom> records;
    for (int i = 0; i < count; ++i) {
        if (char* name = XGetAtomName(display, atoms[i])) {
            if (std::string_view(name).starts_with(recordPrefix)) {
                records.push_back(atoms[i]);
            }
            XFree(name);
        }
    }
    XFree(atoms);
    for (const auto atom : records) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, root, atom, 0, 4096, False, XA_CARDINAL, &type, &format, &items, &after, &data)
                != Success
            || !data) {
            continue;
        }
        std::vector<long> values;
        if (format == 32) {
            const auto* longs = reinterpret_cast<const long*>(data);
            values.assign(longs, longs + items);
        }
        XFree(data);
        if (values.empty() || ownerAlive(static_cast<unsigned long>(values.front()))) {
            continue;
        }
        const auto record = SpareKeys::decode(std::span<const long>(values).subspan(1));
        if (record) {
            std::map<unsigned, std::array<KeySym, 2>> now;
            // (A key's width is read from its type.)
            if (const XkbDescPtr xkb = XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd)) {
                for (const auto& mapping : record->mappings) {
                    if (mapping.keycode < xkb->min_key_code || mapping.keycode > xkb->max_key_code) {
                        continue;
                    }
                    const int width = XkbKeyGroupWidth(xkb, mapping.keycode, XkbGroup1Index);
                    const int syms = XkbKeyNumSyms(xkb, mapping.keycode);
                    const ::KeySym* at = XkbKeySymsPtr(xkb, mapping.keycode);
                    std::array<KeySym, 2> levels{};
                    levels[0] = syms > 0 ? static_cast<KeySym>(at[0]) : 0;
                    levels[1] = syms > 1 && width > 1 ? static_cast<KeySym>(at[1]) : 0;
                    now[mapping.keycode] = levels;
                }
                XkbFreeKeyboard(xkb, 0, True);
            }
            if (record->inBurst) {
                // Its burst may have left keys down (a modifier, a key in
                // the middle of a delayed press): let go of every key the
                // XTEST keyboard holds. Only those: a release lets go of a
                // key in the server even while the user's keyboard holds it.
                const auto xtest = keyboardsOf(display, m_connection->deviceId).xtest;
                const auto down = xtest >= 0 ? keysDownOn(xtest) : std::vector<bool>(256, false);
                for (unsigned code = 8; code < 256; ++code) {
                    if (down[code]) {
                        XTestFakeKeyEvent(display, code, False, CurrentTime);
                    }
                }
            }
            applyMappings(SpareKeys::leftBehind(*record, now));
        }
        XDeleteProperty(display, root, atom);
    }
    XSync(display, False);
}

void X11KeyInjector::writeRecord(const std::vector<SpareKeys::Mapping>& alsoPossible)
{
    if (m_connection->broken) {
        return;
    }
    Display* display = m_connection->display;
    if (m_ownerWindow == 0) {
        XSetWindowAttributes attributes{};
        m_ownerWindow = XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, InputOnly,
                                      CopyFromParent, 0, &attributes);
        const Atom marker = XInternAtom(display, ownerMarker, False);
        const long one = 1;
        XChangeProperty(display, m_ownerWindow, marker, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&one), 1);
        char name[64];
        std::snprintf(name, sizeof name, "%s%x", recordPrefix, clientIdBase());
        m_recordAtom = XInternAtom(display, name, False);
    }
    std::vector<long> values{static_cast<long>(m_ownerWindow)};
    auto mappings = m_spareKeys.mapped();
    mappings.insert(mappings.end(), alsoPossible.begin(), alsoPossible.end());
    const auto record = SpareKeys::encode({m_inBurst, mappings});
    values.insert(values.end(), record.begin(), record.end());
    XChangeProperty(display, DefaultRootWindow(display), m_recordAtom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values.data()), static_cast<int>(values.size()));
}

void X11KeyInjector::dropRecord()
{
    if (m_recordAtom == 0 || m_connection->broken) {
        return;
    }
    Display* display = m_connection->display;
    XDeleteProperty(display, DefaultRootWindow(display), m_recordAtom);
    XDestroyWindow(display, m_ownerWindow);
}

X11KeyInjector::X11KeyInjector(std::unique_ptr<Connection> connection, core::Scheduler* scheduler)
    : m_connection(std::move(connection))
    , m_scheduler(scheduler)
{
}

X11KeyInjector::~X11KeyInjector()
{
    m_restore.cancel();
    m_letGoWatch.cancel();
    // A modifier pressed again for the user must not outlive us on our
    // keyboard: the user's release would find it down there still.
    for (const auto keycode : m_pressedForUser) {
        fake(keycode, false);
    }
    // Delayed keys still queued on the server would be dropped with the
    // connection, a modifier among them left down.
    sync();
    if (!m_spareKeys.mapped().empty()) {
        restoreRemapped();
    }
    dropRecord();
    XSync(m_connection->display, False);
}

std::optional<std::uint32_t> X11KeyInjector::inputTime()
{
    if (m_connection->broken) {
        return std::nullopt;
    }
    Display* display = m_connection->display;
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
    // A chord names a key, not a character: Ctrl+V is the V key without
    // Shift, whatever Caps Lock makes that key type (Shift would turn it
    // into Ctrl+Shift+V, which pastes nothing in most applications).
    const xkb_mod_mask_t capsMask = caps == XKB_MOD_INVALID ? 0 : (1u << caps);
    XkbStatePtr chordPlain(xkb_state_new(c.keymap.get()));
    XkbStatePtr chordShifted(xkb_state_new(c.keymap.get()));
    xkb_state_update_mask(chordPlain.get(), 0, 0, lockedMods & ~capsMask, 0, 0, lockedGroup);
    xkb_state_update_mask(chordShifted.get(), shiftMask, 0, lockedMods & ~capsMask, 0, 0, lockedGroup);

    m_layout.clear();
    m_chordLayout.clear();
    auto* keymap = c.keymap.get();
    const auto min = std::max<xkb_keycode_t>(xkb_keymap_min_keycode(keymap), 8);
    const auto max = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keymap), 255);
    // Spare keys still carry what we put on them, or nothing; a key that
    // carries something else now (a new layout) is not ours any more.
    const auto ours = m_spareKeys.mapped();
    std::vector<unsigned> empty;
    for (xkb_keycode_t keycode = min; keycode <= max; ++keycode) {
        const bool blank = xkb_keymap_num_layouts_for_key(keymap, keycode) == 0;
        if (keycode == m_fenceKeycode) {
            m_fenceKeycode = blank ? m_fenceKeycode : 0;
            continue;
        }
        if (m_spareKeys.holds(keycode)) {
            const auto mine = std::find_if(ours.begin(), ours.end(),
                                           [&](const auto& m) { return m.keycode == keycode; });
            const bool intact = mine == ours.end() ? blank
                                                   : !blank && symAt(keymap, keycode, 0) == mine->levels[0]
                    && symAt(keymap, keycode, 1) == mine->levels[1];
            if (intact) {
                continue;
            }
            m_spareKeys.forget(keycode);
        }
        if (blank) {
            empty.push_back(keycode);
        }
    }
    for (const auto keycode : empty) {
        if (m_fenceKeycode == 0) {
            m_fenceKeycode = keycode;
        } else {
            m_spareKeys.add(keycode);
        }
    }
    // Unshifted keys first, then shifted ones; the lowest keycode (the main
    // block rather than extra keys) wins among equals.
    for (const bool shift : {false, true}) {
        for (xkb_keycode_t keycode = min; keycode <= max; ++keycode) {
            if (keycode == m_fenceKeycode || m_spareKeys.holds(keycode)
                || xkb_keymap_num_layouts_for_key(keymap, keycode) == 0) {
                continue;
            }
            const auto sym = xkb_state_key_get_one_sym(shift ? shifted.get() : plain.get(), keycode);
            if (sym != XKB_KEY_NoSymbol && !m_layout.contains(sym)) {
                m_layout[sym] = Key{keycode, shift};
            }
            const auto chordSym = xkb_state_key_get_one_sym(shift ? chordShifted.get() : chordPlain.get(), keycode);
            if (chordSym != XKB_KEY_NoSymbol && !m_chordLayout.contains(chordSym)) {
                m_chordLayout[chordSym] = Key{keycode, shift};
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
    writeRecord();
    // The last burst's closing pause has long passed.
    m_pendingDelayMicros = 0;
    // Nothing else reads this connection's events: drop the mapping
    // notices (our own remaps cause them) so they do not pile up.
    Display* display = m_connection->display;
    while (XPending(display) > 0) {
        XEvent event{};
        XNextEvent(display, &event);
        if (event.type == MappingNotify) {
            XRefreshKeyboardMapping(&event.xmapping);
        }
    }
    // The layout and the lock state may have changed since the last burst.
    readKeymap();
    liftModifiers();
    m_burstFocus = focusedWindow();
    m_pingWindow.reset();
    m_focusMoved = m_expectedFocus != 0 && m_burstFocus != m_expectedFocus;
    // Keys of a burst long past have been read wherever they went; those
    // of a recent one into another window soon will have been (a ping of
    // this window says nothing of them).
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastBurstEnd >= unconfirmedReadTime) {
        m_spareKeys.markRead(m_uses);
        m_readUses = m_uses;
    } else if (m_lastBurstFocus != m_burstFocus) {
        m_otherWindowReadAt = m_lastBurstEnd + unconfirmedReadTime;
    }
}

bool X11KeyInjector::focusStays()
{
    if (m_focusMoved) {
        return false;
    }
    if (m_expectedFocus == 0) {
        return true;
    }
    m_focusMoved = focusedWindow() != m_expectedFocus;
    return !m_focusMoved;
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
    sendXTestMark(m_connection->display, m_connection->xtestOpcode, m_lastMark);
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
    // Remapped keys are given back a while after the burst: a target
    // seconds behind (a long line in a busy field) would read the last
    // presses with their characters gone. One that can show it has read
    // them does so first.
    if (m_spareKeys.unread() && !m_focusMoved) {
        if (!m_pingWindow) {
            m_pingWindow = pingWindowFor(m_burstFocus);
        }
        if (*m_pingWindow != 0) {
            confirmRead();
        }
    }
    m_inBurst = false;
    m_expected.clear();
    m_expectedAt = 0;
    // Before the mark: keys the keyboard listener held meanwhile go on
    // after it, with the user's modifiers as the user holds them.
    restoreModifiers();
    // A mark after the burst tells the keyboard listener when the server
    // has run all of it (some of its keys are never reported to it).
    m_lastMark = m_lastMark == UINT32_MAX ? 1 : m_lastMark + 1;
    sendXTestMark(m_connection->display, m_connection->xtestOpcode, m_lastMark);
    writeRecord();
    XFlush(m_connection->display);
    m_lastBurstEnd = std::chrono::steady_clock::now();
    m_lastBurstFocus = m_burstFocus;
    if (m_scheduler && !m_spareKeys.mapped().empty()) {
        m_restore = m_scheduler->schedule(restoreDelay, [this] { restoreRemapped(); });
    }
}

std::optional<X11KeyInjector::Key> X11KeyInjector::keyFor(KeySym key) const
{
    if (const auto found = m_layout.find(key); found != m_layout.end()) {
        return found->second;
    }
    if (const auto place = m_spareKeys.find(key, m_capsLocked)) {
        return Key{place->keycode, place->shift};
    }
    return std::nullopt;
}

std::optional<X11KeyInjector::Key> X11KeyInjector::chordKeyFor(KeySym key) const
{
    if (const auto found = m_chordLayout.find(key); found != m_chordLayout.end()) {
        return found->second;
    }
    return std::nullopt;
}

std::size_t X11KeyInjector::prepare(const std::vector<KeySym>& syms, std::size_t from, std::span<const KeySym> ahead)
{
    const auto before = m_spareKeys.mapped();
    std::set<unsigned> pinned;
    std::map<unsigned, SpareKeys::Mapping> changes;
    const auto placed = [&](KeySym sym) {
        if (m_layout.contains(sym)) {
            return true;
        }
        if (const auto place = m_spareKeys.find(sym, m_capsLocked)) {
            pinned.insert(place->keycode);
            return true;
        }
        const auto mapping = m_spareKeys.place(sym, pinned);
        if (!mapping) {
            return false;
        }
        changes[mapping->keycode] = *mapping;
        pinned.insert(mapping->keycode);
        return true;
    };
    std::size_t end = from;
    while (end < syms.size() && placed(syms[end])) {
        ++end;
    }
    if (changes.empty()) {
        return end;
    }
    // The keymap changes anyway: the text still to come gets its keys in
    // the same change, as far as they go.
    if (end == syms.size()) {
        for (const auto sym : ahead) {
            if (!placed(sym)) {
                break;
            }
        }
    }
    std::vector<SpareKeys::Mapping> mappings;
    for (const auto& [keycode, mapping] : changes) {
        mappings.push_back(mapping);
    }
    // Recorded first, with what the keys carry until the change is in:
    // killed in between, the next start finds them either way.
    std::vector<SpareKeys::Mapping> previous;
    for (const auto& mapping : before) {
        if (changes.contains(mapping.keycode)) {
            previous.push_back(mapping);
        }
    }
    writeRecord(previous);
    applyMappings(mappings);
    writeRecord();
    // Applications re-read the keymap when told it changed; a key pressed
    // before they have would type the old symbol. Waited here rather than
    // on the server, which holds every client while our keys go out.
    XFlush(m_connection->display);
    std::this_thread::sleep_for(remapSettle);
    return end;
}

void X11KeyInjector::expectText(std::string_view utf8)
{
    m_expected.clear();
    m_expectedAt = 0;
    for (const auto codePoint : codePoints(utf8)) {
        m_expected.push_back(keysymForCodePoint(codePoint));
    }
}

bool X11KeyInjector::canTypeExactly(std::string_view utf8)
{
    if (m_connection->broken) {
        return true;
    }
    // With the burst's keymap and what it counts as read.
    beginBurst();
    std::vector<KeySym> missing;
    for (const auto codePoint : codePoints(utf8)) {
        const auto sym = keysymForCodePoint(codePoint);
        if (sym != XKB_KEY_NoSymbol && !m_layout.contains(sym)) {
            missing.push_back(sym);
        }
    }
    if (missing.empty() || pingWindowFor(focusedWindow()) != 0) {
        return true;
    }
    // Nothing will show that keys were read: every character must find a
    // key that no other press of this text uses.
    SpareKeys trial = m_spareKeys;
    std::set<unsigned> pinned;
    for (const auto sym : missing) {
        if (const auto place = trial.find(sym, m_capsLocked)) {
            pinned.insert(place->keycode);
            continue;
        }
        const auto mapping = trial.place(sym, pinned);
        if (!mapping) {
            return false;
        }
        pinned.insert(mapping->keycode);
    }
    return true;
}

bool X11KeyInjector::confirmRead()
{
    if (m_connection->broken) {
        return false;
    }
    const auto upTo = m_uses;
    if (const auto wait = m_otherWindowReadAt - std::chrono::steady_clock::now(); wait.count() > 0) {
        std::this_thread::sleep_for(wait);
    }
    if (!m_pingWindow) {
        m_pingWindow = pingWindowFor(m_burstFocus);
    }
    if (m_fenceKeycode == 0) {
        XSync(m_connection->display, False);
    } else if (!keysDelivered()) {
        return false;
    }
    if (*m_pingWindow != 0) {
        const auto unread = static_cast<std::int64_t>(upTo - m_readUses);
        const auto wait = readConfirmWait + readConfirmPerKey * unread;
        if (!pingAnswered(*m_pingWindow, wait)) {
            return false;
        }
    } else {
        std::this_thread::sleep_for(unconfirmedReadTime);
    }
    m_spareKeys.markRead(upTo);
    m_readUses = upTo;
    return true;
}

bool X11KeyInjector::keysDelivered()
{
    Display* display = m_connection->display;
    // The server queues keys behind a client's synchronous grab of the
    // keyboard (the keyboard listener's), and sends other requests' events
    // at once: a ping would overtake them. A key of ours going down shows
    // that everything before it has gone out.
    fake(m_fenceKeycode, true);
    const auto deadline = std::chrono::steady_clock::now() + readConfirmWait;
    bool down = false;
    while (!m_connection->broken) {
        char keys[32] = {};
        XQueryKeymap(display, keys);
        down = (keys[m_fenceKeycode / 8] & (1 << (m_fenceKeycode % 8))) != 0;
        if (down || std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    fake(m_fenceKeycode, false);
    XFlush(display);
    return down;
}

bool X11KeyInjector::pingAnswered(unsigned long window, std::chrono::milliseconds wait)
{
    Display* display = m_connection->display;
    const auto root = DefaultRootWindow(display);
    // The answer goes to the root window, to those who listen there (GTK
    // sends it to substructure listeners, Qt to structure ones).
    XSelectInput(display, root, SubstructureNotifyMask | StructureNotifyMask);
    m_pingSerial = m_pingSerial == UINT32_MAX ? 1 : m_pingSerial + 1;
    XEvent ping{};
    ping.xclient.type = ClientMessage;
    ping.xclient.window = window;
    ping.xclient.message_type = m_connection->wmProtocols;
    ping.xclient.format = 32;
    ping.xclient.data.l[0] = static_cast<long>(m_connection->netWmPing);
    ping.xclient.data.l[1] = static_cast<long>(m_pingSerial);
    ping.xclient.data.l[2] = static_cast<long>(window);
    XSendEvent(display, window, False, NoEventMask, &ping);
    XFlush(display);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    bool answered = false;
    while (!answered && !m_connection->broken) {
        while (!answered && XPending(display) > 0) {
            XEvent event{};
            XNextEvent(display, &event);
            if (event.type == MappingNotify) {
                XRefreshKeyboardMapping(&event.xmapping);
            }
            answered = event.type == ClientMessage && event.xclient.message_type == m_connection->wmProtocols
                && static_cast<Atom>(event.xclient.data.l[0]) == m_connection->netWmPing
                && static_cast<std::uint32_t>(event.xclient.data.l[1]) == m_pingSerial;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline
                                                                                - std::chrono::steady_clock::now());
        if (answered || left.count() <= 0) {
            break;
        }
        pollfd socket{ConnectionNumber(display), POLLIN, 0};
        ::poll(&socket, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 50)));
    }
    XSelectInput(display, root, NoEventMask);
    return answered;
}

unsigned long X11KeyInjector::pingWindowFor(unsigned long focus)
{
    if (focus <= PointerRoot || m_connection->broken) {
        return 0;
    }
    Display* display = m_connection->display;
    // Windows a client makes share the upper bits of their ids: the answer
    // must come from the client that reads the keys.
    const auto clientBits = ~static_cast<unsigned long>(xcb_get_setup(m_connection->xcb)->resource_id_mask);
    const auto client = focus & clientBits;
    ::Window window = focus;
    for (int depth = 0; depth < 32 && window != None && (window & clientBits) == client; ++depth) {
        Atom* protocols = nullptr;
        int count = 0;
        if (XGetWMProtocols(display, window, &protocols, &count)) {
            const bool pings = std::find(protocols, protocols + count, m_connection->netWmPing) != protocols + count;
            XFree(protocols);
            if (pings) {
                return window;
            }
        }
        ::Window root = None, parent = None;
        ::Window* children = nullptr;
        unsigned int childCount = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &childCount)) {
            break;
        }
        if (children) {
            XFree(children);
        }
        window = parent == root ? None : parent;
    }
    return 0;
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
    auto mappings = m_spareKeys.mapped();
    for (auto& mapping : mappings) {
        mapping.levels = {};
        mapping.letter = false;
    }
    applyMappings(mappings);
    m_spareKeys.clear();
    writeRecord();
    XFlush(m_connection->display);
}

void X11KeyInjector::applyMappings(const std::vector<SpareKeys::Mapping>& mappings)
{
    if (mappings.empty()) {
        return;
    }
    changeKeys(XkbUseCoreKbd, mappings);
    // The server passes a change of the core keyboard on to the keyboards
    // attached to it, but not to one grabbed on its own (the keyboard
    // listener holds the user's while an insertion runs, which detaches
    // it). Its next key would hand the core keyboard its own keymap, the
    // spare keys blank there, and the target would read the rest of our
    // characters as nothing.
    for (const int device : keyboardsWithout(mappings)) {
        changeKeys(static_cast<unsigned>(device), mappings);
    }
}

std::vector<int> X11KeyInjector::keyboardsWithout(const std::vector<SpareKeys::Mapping>& mappings)
{
    Display* display = m_connection->display;
    std::vector<int> apart;
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
    if (!devices) {
        return apart;
    }
    for (int i = 0; i < count; ++i) {
        const auto& device = devices[i];
        const bool keyboard = device.use == XISlaveKeyboard || (device.use == XIFloatingSlave && hasKeys(device));
        if (!keyboard) {
            continue;
        }
        const XkbDescPtr xkb = XkbGetMap(display, XkbKeySymsMask, static_cast<unsigned>(device.deviceid));
        if (!xkb) {
            continue;
        }
        const bool carries = std::all_of(mappings.begin(), mappings.end(), [&](const SpareKeys::Mapping& mapping) {
            if (mapping.keycode < xkb->min_key_code || mapping.keycode > xkb->max_key_code) {
                return true;
            }
            const int width = XkbKeyNumSyms(xkb, mapping.keycode);
            return mapping.levels[0] == 0 ? width == 0
                                          : width > 0 && XkbKeySymsPtr(xkb, mapping.keycode)[0] == mapping.levels[0];
        });
        XkbFreeKeyboard(xkb, 0, True);
        if (!carries) {
            apart.push_back(device.deviceid);
        }
    }
    XIFreeDeviceInfo(devices);
    return apart;
}

void X11KeyInjector::changeKeys(unsigned device, const std::vector<SpareKeys::Mapping>& mappings)
{
    Display* display = m_connection->display;
    // One request for them all: each request makes every application (and
    // the window manager, which grabs its keys again) re-read the keymap,
    // and spare keys lie scattered between the layout's. The keys between
    // them go back as the server has them.
    // (Changing a key's types looks at its actions too.)
    const XkbDescPtr xkb = XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask | XkbKeyActionsMask, device);
    if (!xkb) {
        return;
    }
    unsigned first = 255, last = 0;
    for (const auto& mapping : mappings) {
        first = std::min(first, mapping.keycode);
        last = std::max(last, mapping.keycode);
        if (mapping.levels[0] == 0) {
            XkbChangeTypesOfKey(xkb, static_cast<int>(mapping.keycode), 0, XkbGroup1Mask, nullptr, nullptr);
            continue;
        }
        // A letter's key is alphabetic (Caps Lock turns its level around);
        // two other characters share a two-level key.
        int types[XkbNumKbdGroups] = {mapping.letter               ? XkbAlphabeticIndex
                                          : mapping.levels[1] != 0 ? XkbTwoLevelIndex
                                                                   : XkbOneLevelIndex};
        if (XkbChangeTypesOfKey(xkb, static_cast<int>(mapping.keycode), 1, XkbGroup1Mask, types, nullptr) != Success) {
            continue;
        }
        ::KeySym* syms = XkbKeySymsPtr(xkb, mapping.keycode);
        syms[0] = mapping.levels[0];
        if (XkbKeyGroupWidth(xkb, mapping.keycode, XkbGroup1Index) > 1) {
            syms[1] = mapping.levels[1];
        }
    }
    XkbMapChangesRec changes{};
    changes.changed = XkbKeySymsMask;
    changes.first_key_sym = static_cast<KeyCode>(first);
    changes.num_key_syms = static_cast<unsigned char>(last - first + 1);
    XkbChangeMap(display, xkb, &changes);
    XkbFreeKeyboard(xkb, 0, True);
}

void X11KeyInjector::fake(unsigned keycode, bool down)
{
    const auto delayMs = static_cast<unsigned long>(m_pendingDelayMicros / 1000);
    m_pendingDelayMicros -= static_cast<std::int64_t>(delayMs) * 1000;
    XTestFakeKeyEvent(m_connection->display, keycode, down ? True : False, delayMs);
}

void X11KeyInjector::noteUse(unsigned keycode)
{
    ++m_uses;
    m_spareKeys.used(keycode, m_uses);
}

std::vector<bool> X11KeyInjector::keysDownOn(int device)
{
    Display* display = m_connection->display;
    std::vector<bool> down(256, false);
    XDevice* opened = XOpenDevice(display, static_cast<XID>(device));
    if (!opened) {
        return down;
    }
    if (XDeviceState* state = XQueryDeviceState(display, opened)) {
        auto* data = state->data;
        for (int i = 0; i < state->num_classes; ++i) {
            if (data->c_class == KeyClass) {
                const auto* keys = reinterpret_cast<const XKeyState*>(data);
                for (unsigned keycode = 0; keycode < 256; ++keycode) {
                    down[keycode] = (static_cast<unsigned char>(keys->keys[keycode / 8]) & (1u << (keycode % 8))) != 0;
                }
            }
            data = reinterpret_cast<XInputClass*>(reinterpret_cast<char*>(data) + data->length);
        }
        XFreeDeviceState(state);
    }
    XCloseDevice(display, opened);
    return down;
}

std::vector<bool> X11KeyInjector::userKeysDown()
{
    std::vector<bool> held(256, false);
    for (const int device : keyboardsOf(m_connection->display, m_connection->deviceId).user) {
        const auto down = keysDownOn(device);
        for (unsigned keycode = 0; keycode < 256; ++keycode) {
            held[keycode] = held[keycode] || down[keycode];
        }
    }
    return held;
}

void X11KeyInjector::liftModifiers()
{
    // A modifier the user holds would change what we type (Shift on a key
    // typed right after the expansion key) or turn it into shortcuts
    // (Ctrl); waiting for it to be let go of lost the snippet when it was
    // not. A release of ours goes before our keys: the server lets go of
    // the modifier for everybody while the user's key stays down. A key our
    // keyboard holds but the server does not (pressed again for the user,
    // who let go of it since) goes up too: our next press of it would be
    // taken for a repeat and dropped.
    m_liftedModifiers.clear();
    // No keymap (the server went away and took it): nothing can be read.
    if (!m_connection->keymap) {
        return;
    }
    Display* display = m_connection->display;
    char server[32] = {};
    XQueryKeymap(display, server);
    const auto keyboards = keyboardsOf(display, m_connection->deviceId);
    const auto ours = keyboards.xtest >= 0 ? keysDownOn(keyboards.xtest) : std::vector<bool>(256, false);
    for (unsigned keycode = 8; keycode < 256; ++keycode) {
        const bool down = (static_cast<unsigned char>(server[keycode / 8]) & (1u << (keycode % 8))) != 0;
        if ((!down && !ours[keycode]) || !setsModifier(symAt(m_connection->keymap.get(), keycode, 0))) {
            continue;
        }
        fake(keycode, false);
        std::erase(m_pressedForUser, keycode);
        if (down) {
            m_liftedModifiers.push_back(keycode);
        }
    }
}

void X11KeyInjector::restoreModifiers()
{
    // What the user still holds goes down again, after our keys: their next
    // key comes out with it, as typed (Shift+z came out as "z"). Looked at
    // and pressed with the server held, and pressed at once (not after the
    // burst's last pause): a release of the user's between the two would
    // leave the modifier down. While the listener holds the keyboards, the
    // user's release may wait in its hold behind keys typed with the
    // modifier: the hold presses it again, in order with those.
    if (!m_liftedModifiers.empty() && m_handOver && m_handOver->handOver(m_liftedModifiers)) {
        m_liftedModifiers.clear();
    }
    if (!m_liftedModifiers.empty()) {
        Display* display = m_connection->display;
        m_pendingDelayMicros = 0;
        XGrabServer(display);
        const auto held = userKeysDown();
        for (const auto keycode : std::exchange(m_liftedModifiers, {})) {
            if (held[keycode]) {
                fake(keycode, true);
                m_pressedForUser.push_back(keycode);
            }
        }
        XUngrabServer(display);
    }
    if (!m_pressedForUser.empty() && m_scheduler) {
        m_letGoWatch.cancel();
        m_letGoWatch = m_scheduler->schedule(letGoWatch, [this] { watchLetGo(); });
    }
}

void X11KeyInjector::watchLetGo()
{
    // The user's release of a key we pressed again goes to the server while
    // their keyboard is attached, but to the keyboard listener while it
    // holds that keyboard: ours is let go of once theirs is, or the
    // modifier would stay down for good.
    if (m_connection->broken) {
        return;
    }
    if (!m_inBurst) {
        const auto held = userKeysDown();
        std::erase_if(m_pressedForUser, [&](unsigned keycode) {
            if (held[keycode]) {
                return false;
            }
            fake(keycode, false);
            return true;
        });
        XFlush(m_connection->display);
    }
    if (!m_pressedForUser.empty()) {
        m_letGoWatch = m_scheduler->schedule(letGoWatch, [this] { watchLetGo(); });
    }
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
    noteUse(keycode);
    m_pendingDelayMicros += pause.count();
    fake(keycode, false);
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        fake(*it, false);
    }
    m_pendingDelayMicros += pause.count();
}

PostResult X11KeyInjector::pressKey(KeySym key, Modifiers modifiers, std::chrono::microseconds pause)
{
    if (m_connection->broken) {
        return PostError(PostError::Code::noConnection);
    }
    beginBurst();
    if (m_focusMoved) {
        return PostError(PostError::Code::focusMoved);
    }
    constexpr Modifiers chordModifiers = bits(Modifier::control) | bits(Modifier::alt) | bits(Modifier::super);
    const bool chord = (modifiers & chordModifiers) != 0 && m_chordLayout.contains(key);
    const std::vector<KeySym> syms{key};
    if (!chord && prepare(syms, 0) == 0) {
        if (m_spareKeys.size() == 0) {
            return PostError(PostError::Code::noSpareKeycode);
        }
        if (!confirmRead()) {
            return PostError(PostError::Code::unconfirmed);
        }
        if (prepare(syms, 0) == 0) {
            return PostError(PostError::Code::noSpareKeycode);
        }
    }
    const auto found = chord ? chordKeyFor(key) : keyFor(key);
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
    std::vector<KeySym> syms;
    for (const auto codePoint : codePoints(utf8)) {
        const auto sym = keysymForCodePoint(codePoint);
        if (sym == XKB_KEY_NoSymbol) {
            return PostError(PostError::Code::noKeycode);
        }
        syms.push_back(sym);
    }
    // This run continues the text announced for the burst: what follows it
    // there gets keys with it.
    const bool announced = m_expectedAt + syms.size() <= m_expected.size()
        && std::equal(syms.begin(), syms.end(), m_expected.begin() + static_cast<std::ptrdiff_t>(m_expectedAt));
    if (!announced) {
        m_expected.clear();
        m_expectedAt = 0;
    }
    const auto ahead = announced ? std::span<const KeySym>(m_expected).subspan(m_expectedAt + syms.size())
                                 : std::span<const KeySym>();
    const auto shift = m_modifierKeys.find(Modifier::shift);
    Display* display = m_connection->display;
    // The end of the run prepare() last made ready.
    std::size_t ready = 0;
    // One pair in the engines' terms: the pause falls after the first press
    // and after the last release.
    for (std::size_t i = 0; i < syms.size();) {
        auto end = i < ready ? ready : prepare(syms, i, ahead);
        if (end == i) {
            // Every spare key carries a character a press may still be
            // unread with: only once the target has read them may they change.
            if (m_spareKeys.size() == 0) {
                return PostError(PostError::Code::noSpareKeycode);
            }
            if (!confirmRead()) {
                return PostError(PostError::Code::unconfirmed);
            }
            end = prepare(syms, i, ahead);
            if (end == i) {
                return PostError(PostError::Code::noSpareKeycode);
            }
        }
        ready = end;
        // Focus is checked and the keys go out with the server held: no
        // other client (a window manager, a click handled by one) moves
        // focus in between, so none of them lands in another window. A long
        // run goes out in slices, each held and checked on its own: between
        // them the server serves its other clients (the keyboard listener
        // reading what RECORD reports, the compositor), which one grab for
        // thousands of keys would starve.
        const bool guarded = m_expectedFocus != 0;
        if (guarded) {
            end = std::min(end, i + guardedSlice);
            XGrabServer(display);
        }
        const auto release = [&] {
            if (guarded) {
                XUngrabServer(display);
            }
            XFlush(display);
        };
        if (!focusStays()) {
            release();
            return PostError(PostError::Code::focusMoved);
        }
        for (; i < end; ++i) {
            const auto key = keyFor(syms[i]);
            if (!key) {
                release();
                return PostError(PostError::Code::noKeycode);
            }
            const bool useShift = key->shift && shift != m_modifierKeys.end();
            if (useShift) {
                fake(shift->second, true);
            }
            fake(key->keycode, true);
            noteUse(key->keycode);
            if (i == 0) {
                m_pendingDelayMicros += pause.count();
            }
            fake(key->keycode, false);
            if (useShift) {
                fake(shift->second, false);
            }
        }
        release();
    }
    if (announced) {
        m_expectedAt += syms.size();
    }
    if (!syms.empty()) {
        m_pendingDelayMicros += pause.count();
    }
    XFlush(m_connection->display);
    return {};
}

void X11KeyInjector::sync()
{
    XSync(m_connection->display, False);
}

} // namespace typlark::platform
