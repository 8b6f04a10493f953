// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/X11GlobalShortcut.h"

#include <QSocketNotifier>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <cstdlib>

#include "platform/linux/X11KeyMasks.h"
#include "platform/linux/XErrors.h"

namespace typlark::platform {

namespace {

// The modifier mask a lock key sets on this keyboard (Num Lock is usually
// Mod2, Scroll Lock varies or is absent).
unsigned lockMask(Display* display, KeySym keysym)
{
    const unsigned mask = XkbKeysymToModifiers(display, keysym);
    return mask;
}

// One grab request, answered: false when the server refused it.
bool grabOne(Display* display, unsigned keycode, unsigned modifiers)
{
    xcb_connection_t* connection = XGetXCBConnection(display);
    const xcb_window_t root = static_cast<xcb_window_t>(DefaultRootWindow(display));
    const auto cookie = xcb_grab_key_checked(connection, 1, root, static_cast<std::uint16_t>(modifiers),
                                             static_cast<xcb_keycode_t>(keycode), XCB_GRAB_MODE_ASYNC,
                                             XCB_GRAB_MODE_ASYNC);
    xcb_generic_error_t* error = xcb_request_check(connection, cookie);
    if (error) {
        std::free(error);
        return false;
    }
    return true;
}

void ungrabOne(Display* display, unsigned keycode, unsigned modifiers)
{
    xcb_connection_t* connection = XGetXCBConnection(display);
    const xcb_window_t root = static_cast<xcb_window_t>(DefaultRootWindow(display));
    xcb_ungrab_key(connection, static_cast<xcb_keycode_t>(keycode), root, static_cast<std::uint16_t>(modifiers));
    xcb_flush(connection);
}

// Well ahead of the server's clock, and well within the half of its 32-bit
// range the server takes for later.
constexpr Time futureOffsetMs = 1'000'000;

// The server's time now: the stamp of a property change on a window of our
// own, which nobody else sees.
Time serverTime(Display* display)
{
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    const Window window = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, CopyFromParent, InputOnly,
                                        CopyFromParent, CWEventMask, &attributes);
    const Atom atom = XInternAtom(display, "TYPLARK_SERVER_TIME", False);
    XChangeProperty(display, window, atom, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event{};
    XWindowEvent(display, window, PropertyChangeMask, &event);
    XDestroyWindow(display, window);
    return event.xproperty.time;
}

} // namespace

std::unique_ptr<X11GlobalShortcut> X11GlobalShortcut::open(const char* name)
{
    Display* display = XOpenDisplay(name);
    if (!display)
        return nullptr;
    return std::unique_ptr<X11GlobalShortcut>(new X11GlobalShortcut(display));
}

X11GlobalShortcut::X11GlobalShortcut(Display* display)
    : m_display(display)
{
    ignoreErrorsOn(m_display);
    // Without this a held key sends release-press pairs, each a "release".
    Bool supported = False;
    XkbSetDetectableAutoRepeat(m_display, True, &supported);
    m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(m_display.get()), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readEvents(); });
}

X11GlobalShortcut::~X11GlobalShortcut()
{
    m_notifier.reset();
    ungrab();
}

std::vector<unsigned> X11GlobalShortcut::lockVariants() const
{
    std::vector<unsigned> locks{LockMask};
    for (KeySym keysym : {KeySym(XK_Num_Lock), KeySym(XK_Scroll_Lock)}) {
        const unsigned mask = lockMask(m_display, keysym);
        if (mask && mask != LockMask)
            locks.push_back(mask);
    }
    // Every subset of the lock masks.
    std::vector<unsigned> variants{0};
    for (unsigned lock : locks) {
        const auto count = variants.size();
        for (std::size_t i = 0; i < count; ++i)
            variants.push_back(variants[i] | lock);
    }
    return variants;
}

bool X11GlobalShortcut::grabAll(Display* display, unsigned keycode, unsigned modifiers,
                                const std::vector<unsigned>& variants, bool undoOnFailure) const
{
    std::vector<unsigned> done;
    for (unsigned variant : variants) {
        if (!grabOne(display, keycode, modifiers | variant)) {
            if (undoOnFailure) {
                for (unsigned d : done)
                    ungrabOne(display, keycode, modifiers | d);
            }
            return false;
        }
        done.push_back(variant);
    }
    return true;
}

std::optional<std::string> X11GlobalShortcut::grab()
{
    if (!m_key || m_suspended)
        return std::nullopt;
    const KeyCode keycode = XKeysymToKeycode(m_display, m_key->keysym);
    if (keycode == 0)
        return std::string("This keyboard layout has no key for that shortcut.");
    if (!grabAll(m_display, keycode, xModifiers(m_key->modifiers), lockVariants(), true))
        return std::string("Another application already uses this shortcut.");
    m_grabbedKeycode = keycode;
    m_grabbed = true;
    return std::nullopt;
}

void X11GlobalShortcut::ungrab()
{
    if (!m_grabbed || !m_key)
        return;
    for (unsigned variant : lockVariants())
        ungrabOne(m_display, m_grabbedKeycode, xModifiers(m_key->modifiers) | variant);
    m_grabbed = false;
    m_pressed = false;
}

std::optional<std::string> X11GlobalShortcut::setKey(std::optional<ShortcutKey> key)
{
    ungrab();
    m_key = key;
    return grab();
}

void X11GlobalShortcut::setSuspended(bool suspended)
{
    if (suspended == m_suspended)
        return;
    m_suspended = suspended;
    if (suspended)
        ungrab();
    else
        (void)grab();
}

void X11GlobalShortcut::readEvents()
{
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        switch (event.type) {
        case MappingNotify:
            // The key may sit on another keycode now: grab it anew.
            if (event.xmapping.request == MappingKeyboard || event.xmapping.request == MappingModifier) {
                XRefreshKeyboardMapping(&event.xmapping);
                if (m_grabbed) {
                    ungrab();
                    (void)grab();
                }
            }
            break;
        case KeyPress:
            if (m_grabbed && event.xkey.keycode == m_grabbedKeycode)
                m_pressed = true;
            break;
        case KeyRelease:
            // The action runs when the key comes up.
            if (m_grabbed && m_pressed && event.xkey.keycode == m_grabbedKeycode) {
                m_pressed = false;
                if (onReleased)
                    onReleased();
            }
            break;
        default:
            break;
        }
    }
}

std::vector<ShortcutKey> X11GlobalShortcut::heldByOthers(const std::vector<ShortcutKey>& keys)
{
    std::lock_guard guard(m_probeLock);
    std::vector<ShortcutKey> out;
    // Probes run on a connection of their own: this may be a worker thread.
    XDisplay probe(XOpenDisplay(DisplayString(m_display.get())));
    if (!probe)
        return out;
    ignoreErrorsOn(probe);
    const unsigned numLock = lockMask(probe, XK_Num_Lock);
    for (const auto& key : keys) {
        // Our own grab would refuse the probe: it is ours, not another's.
        if (m_grabbed && m_key && key == *m_key)
            continue;
        const KeyCode keycode = XKeysymToKeycode(probe, key.keysym);
        if (keycode == 0)
            continue;
        const unsigned modifiers = xModifiers(key.modifiers);
        std::vector<unsigned> variants{0};
        if (numLock)
            variants.push_back(numLock);
        if (grabAll(probe, keycode, modifiers, variants, true)) {
            for (unsigned variant : variants)
                ungrabOne(probe, keycode, modifiers | variant);
        } else {
            out.push_back(key);
        }
    }
    XSync(probe, False);
    return out;
}

bool keyboardHeldByAnotherClient(const char* display)
{
    const XDisplay probe(XOpenDisplay(display));
    if (!probe)
        return false;
    // The server answers AlreadyGrabbed while another client holds the
    // keyboard, before it looks at the time. A time in the future makes any
    // other answer InvalidTime with no grab: a grab of ours, however short,
    // took the keys typed meanwhile, and the space after each sentence the
    // suggestions looked at went missing.
    const int result = XGrabKeyboard(probe, DefaultRootWindow(probe.get()), False, GrabModeAsync, GrabModeAsync,
                                     serverTime(probe) + futureOffsetMs);
    if (result == GrabSuccess)
        XUngrabKeyboard(probe, CurrentTime);
    XSync(probe, False);
    return result == AlreadyGrabbed;
}

bool X11GlobalShortcut::keyboardHeldByOther()
{
    std::lock_guard guard(m_probeLock);
    return keyboardHeldByAnotherClient(DisplayString(m_display.get()));
}

} // namespace typlark::platform
