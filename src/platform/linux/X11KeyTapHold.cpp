// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/X11KeyTapSession.h"

namespace typlark::platform {

using namespace keytap;

void X11KeyTap::Session::readUserKeyboards()
{
    keyboardsDirty = false;
    userKeyboards.clear();
    // The core keyboard is the master paired with our client pointer.
    int pointer = 0;
    if (!XIGetClientPointer(control, None, &pointer)) {
        return;
    }
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(control, XIAllDevices, &count);
    if (!devices) {
        return;
    }
    int core = -1;
    for (int i = 0; i < count; ++i) {
        if (devices[i].use == XIMasterKeyboard && devices[i].attachment == pointer) {
            core = devices[i].deviceid;
        }
    }
    // The XTEST keyboard is every poster's, ours included: never held.
    const Atom xtestProperty = XInternAtom(control, "XTEST Device", True);
    const auto isXTest = [&](const XIDeviceInfo& device) {
        if (xtestProperty == None) {
            return std::string_view(device.name).ends_with("XTEST keyboard");
        }
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        const bool found = XIGetProperty(control, device.deviceid, xtestProperty, 0, 1, False, AnyPropertyType, &type,
                                         &format, &items, &after, &data)
                == Success
            && type != None && items > 0 && data && data[0] != 0;
        if (data) {
            XFree(data);
        }
        return found;
    };
    for (int i = 0; i < count; ++i) {
        if (devices[i].use == XISlaveKeyboard && devices[i].attachment == core && !isXTest(devices[i])) {
            userKeyboards.push_back(devices[i].deviceid);
        }
    }
    XIFreeDeviceInfo(devices);
}

std::vector<KeyHold::DownKey> X11KeyTap::Session::downKeys()
{
    // The user's keyboards are held now, so their own release of such a
    // key comes to the hold.
    std::vector<KeyHold::DownKey> found;
    char keys[32] = {};
    XQueryKeymap(control, keys);
    for (unsigned keycode = 8; keycode < 256; ++keycode) {
        if (!(static_cast<unsigned char>(keys[keycode / 8]) & (1u << (keycode % 8)))) {
            continue;
        }
        // Another client's synthesized key is not the user's to let go of.
        if (xtestDown.test(keycode) && !keyHold.postedDown(keycode)) {
            continue;
        }
        const auto sym = baseSym(keycode);
        if (locksOrLatches(sym)) {
            continue;
        }
        found.push_back({keycode, holdsModifier(sym)});
    }
    return found;
}

bool X11KeyTap::Session::userHolds(unsigned keycode)
{
    for (const int id : userKeyboards) {
        // Closing a device lets go of the grab our connection holds on it,
        // and the user's keys would reach the window past the held ones:
        // it stays open until the hold ends.
        auto& device = openedDevices[id];
        if (!device) {
            device = XOpenDevice(control, static_cast<XID>(id));
        }
        if (!device) {
            continue;
        }
        bool down = false;
        if (XDeviceState* state = XQueryDeviceState(control, device)) {
            auto* data = state->data;
            for (int i = 0; i < state->num_classes; ++i) {
                if (data->c_class == KeyClass) {
                    const auto* keys = reinterpret_cast<const XKeyState*>(data);
                    down = keycode < 256
                        && (static_cast<unsigned char>(keys->keys[keycode / 8]) & (1u << (keycode % 8)));
                }
                data = reinterpret_cast<XInputClass*>(reinterpret_cast<char*>(data) + data->length);
            }
            XFreeDeviceState(state);
        }
        if (down) {
            return true;
        }
    }
    return false;
}

bool X11KeyTap::Session::answerUpTo(std::pair<unsigned, Time> heldKey)
{
    // RECORD reports a key as the server queues it: the keyboard may still
    // be frozen for an earlier held key (an insertion's, its answer not sent
    // yet). Taken then, what was queued behind that key would be posted
    // after the next insertion and the key itself lost. Earlier keys are
    // answered first, until the server has handed us this one.
    const auto until = std::chrono::steady_clock::now() + X11KeyTap::answerDeadline;
    const auto handed = [&] {
        return std::any_of(waiting.begin(), waiting.end(), [&](const Waiting& key) {
            return key.keycode == heldKey.first && key.time == heldKey.second;
        });
    };
    for (;;) {
        XSync(control, False);
        // Only the held keys: the user's keys the hold has taken meanwhile
        // follow those queued behind this one, so they are read after them.
        XEvent event;
        while (XCheckTypedEvent(control, KeyPress, &event)) {
            onControlEvent(event);
        }
        answerWaiting(false);
        if (handed()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
    }
}

bool X11KeyTap::Session::takeQueuedBehind(std::pair<unsigned, Time> heldKey)
{
    // The server queues what is typed behind a held key until it is
    // answered, then hands it to the focused window, not to the hold. A
    // grab of the core keyboard now thaws it into our hands instead; let
    // go of at once, so the keys we post go on.
    if (!answerUpTo(heldKey)
        || XGrabKeyboard(control, root, False, GrabModeAsync, GrabModeAsync, CurrentTime) != GrabSuccess) {
        return false;
    }
    XSync(control, False);
    const auto queued = [](Display*, XEvent* event, XPointer arg) -> Bool {
        const auto* held = reinterpret_cast<const std::pair<unsigned, Time>*>(arg);
        if (event->type != KeyPress && event->type != KeyRelease) {
            return False;
        }
        // The held key's own press stays for its answer.
        return event->type == KeyRelease || event->xkey.keycode != held->first || event->xkey.time != held->second;
    };
    XEvent event;
    std::vector<KeyHold::Key> keys;
    while (XCheckIfEvent(control, &event, queued, reinterpret_cast<XPointer>(&heldKey))) {
        keys.push_back({event.xkey.keycode, event.type == KeyPress});
    }
    XUngrabKeyboard(control, CurrentTime);
    // The held key's grab is over with it: its answer would end the grab
    // of the next held key, which may be one of the insertion's.
    noteAnswered(heldKey);
    captureQueued(keys);
    return true;
}

void X11KeyTap::Session::captureQueued(const std::vector<KeyHold::Key>& keys)
{
    capturedAt = keyHold.typed().size();
    capturedOther.clear();
    keyHold.queued(keys);
    capturedCount = keyHold.typed().size() - capturedAt;
    // RECORD reported those keys as the server queued them, up to here:
    // the handler sees them when they are posted again.
    capturedUntil = keyHold.nextMark();
    sendXTestMark(control, xtestOpcode, capturedUntil);
    sortBy = std::chrono::steady_clock::now() + KeyHold::markWait;
    pokeRecord();
}

bool X11KeyTap::Session::grabUserKeyboards()
{
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_KeyPress);
    XISetMask(bits, XI_KeyRelease);
    for (const int device : userKeyboards) {
        XIEventMask mask{device, sizeof bits, bits};
        if (XIGrabDevice(control, device, root, CurrentTime, None, XIGrabModeAsync, XIGrabModeAsync, False, &mask)
            == GrabSuccess) {
            heldDevices.push_back(device);
        }
    }
    return !heldDevices.empty();
}

void X11KeyTap::Session::ungrabUserKeyboards()
{
    // While still held: a key typed the moment they go would otherwise
    // come out in the old layout.
    if (!heldDevices.empty() && keymapChanges != keymapChangesAtGrab) {
        handOnKeymap();
    }
    for (const int device : std::exchange(heldDevices, {})) {
        XIUngrabDevice(control, device, CurrentTime);
    }
}

void X11KeyTap::Session::handOnKeymap()
{
    // The server passes a new keymap (a layout set by setxkbmap) on to the
    // keyboards attached to the core keyboard, not to one a hold had
    // grabbed. That keyboard would give the core keyboard its old keymap
    // back at its next key: the user's keys in the old layout, everybody
    // else's in the new one, flipping at each change of keyboard.
    keymapChangesAtGrab = keymapChanges;
    XkbDescPtr core = XkbGetMap(control, XkbAllClientInfoMask | XkbAllServerInfoMask, XkbUseCoreKbd);
    if (!core) {
        return;
    }
    for (const int device : userKeyboards) {
        XkbDescPtr own = XkbGetMap(control, XkbKeySymsMask, static_cast<unsigned>(device));
        if (!own) {
            continue;
        }
        bool same = own->min_key_code == core->min_key_code && own->max_key_code == core->max_key_code;
        for (int keycode = core->min_key_code; same && keycode <= core->max_key_code; ++keycode) {
            const int count = XkbKeyNumSyms(core, keycode);
            same = XkbKeyNumSyms(own, keycode) == count
                && std::equal(XkbKeySymsPtr(core, keycode), XkbKeySymsPtr(core, keycode) + count,
                              XkbKeySymsPtr(own, keycode));
        }
        XkbFreeKeyboard(own, 0, True);
        if (!same) {
            core->device_spec = static_cast<unsigned>(device);
            XkbSetMap(control, XkbAllMapComponentsMask, core);
        }
    }
    XkbFreeKeyboard(core, 0, True);
    XFlush(control);
}

void X11KeyTap::Session::letGoWithoutGap()
{
    // A key on its way to the user's keyboards' grab as they go would be
    // read after the next one, which already goes to the window. So the
    // core keyboard is frozen first: what is typed from here waits in the
    // server. A held key waiting for its answer, or keys still being
    // sorted, keep the plain let-go.
    if (!freezer || !waiting.empty() || capturedUntil != 0 || othersMark != 0
        || XGrabKeyboard(freezer, DefaultRootWindow(freezer), False, GrabModeAsync, GrabModeSync, CurrentTime)
            != GrabSuccess) {
        return;
    }
    ungrabUserKeyboards();
    // Every key the grabs took comes before this round trip's answer.
    XSync(control, False);
    readControlEvents();
    if (keyHold.typed().empty()) {
        // Nothing came: the frozen keyboard thaws, and what waits goes on
        // to the window as typed.
        XUngrabKeyboard(freezer, CurrentTime);
        XSync(freezer, False);
        return;
    }
    // Keys came: those waiting are taken after them (the keyboard thaws
    // into the freezing grab), and the keyboards are held again before
    // that grab goes.
    XAllowEvents(freezer, AsyncKeyboard, CurrentTime);
    XSync(freezer, False);
    const bool heldAgain = grabUserKeyboards();
    XSync(control, False);
    XUngrabKeyboard(freezer, CurrentTime);
    XSync(freezer, False);
    // Read only once that grab has gone: a key it took after an earlier
    // read (another program's, through the XTEST keyboard, which is never
    // held) was thrown away with the rest of its events, and lost.
    const auto isKey = [](Display*, XEvent* event, XPointer) -> Bool {
        return event->type == KeyPress || event->type == KeyRelease;
    };
    XEvent event;
    std::vector<KeyHold::Key> keys;
    while (XCheckIfEvent(freezer, &event, isKey, nullptr)) {
        keys.push_back({event.xkey.keycode, event.type == KeyPress});
    }
    // Anything else it was sent (focus changes of its grab) means nothing.
    while (XPending(freezer) > 0) {
        XNextEvent(freezer, &event);
    }
    captureQueued(keys);
    // The core keyboard has taken those keys: a key pressed among them is
    // down in the server. Given back, its press would make no key event
    // (the space typed right after an expansion was lost so), and a
    // modifier would change the keys given back before its press (Shift
    // typed just after Tab made that Tab Shift+Tab). Up until its press is
    // given back in its place (after the mark: RECORD's report of that
    // release is not one of the keys taken). A lock has done its part.
    std::bitset<256> pressed;
    for (const auto& key : keys) {
        if (key.keycode < 256) {
            pressed.set(key.keycode, key.press);
        }
    }
    for (unsigned keycode = 8; keycode < 256; ++keycode) {
        if (pressed.test(keycode) && !locksOrLatches(baseSym(keycode))) {
            XTestFakeKeyEvent(control, keycode, False, CurrentTime);
        }
    }
    if (!heldAgain) {
        // Nothing holds what is typed next: what waits goes on now.
        perform(keyHold.giveAllBack(), std::chrono::steady_clock::now());
    }
}

bool X11KeyTap::Session::takeOtherKey(unsigned keycode, bool press, std::chrono::steady_clock::time_point now)
{
    while (!otherKeys.empty() && now - otherKeys.front().when > std::chrono::seconds(2)) {
        otherKeys.pop_front();
    }
    // Events come in the order the requests ran (as for our own presses).
    const auto request = std::find_if(otherKeys.begin(), otherKeys.end(), [&](const OtherKey& key) {
        return key.keycode == keycode && key.press == press;
    });
    if (request == otherKeys.end()) {
        return false;
    }
    otherKeys.erase(otherKeys.begin(), request + 1);
    return true;
}

void X11KeyTap::Session::passCapturedOthersOn()
{
    // Another program's keys (xdotool, an on-screen keyboard) come through
    // the shared XTEST keyboard, which is never held: those queued behind
    // the held key go on now, as its next ones will, or those would
    // overtake them. RECORD has told which they were (its key events came
    // in the order they were queued); when the count differs, all wait.
    const auto count = std::exchange(capturedCount, 0);
    const auto others = std::move(capturedOther);
    capturedOther.clear();
    if (others.size() != count) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    const auto passed = keyHold.passOthersOn(capturedAt, others);
    perform(passed, now);
    if (!passed.empty()) {
        othersMark = keyHold.nextMark();
        sendXTestMark(control, xtestOpcode, othersMark);
        sortBy = now + KeyHold::markWait;
        pokeRecord();
    }
    XFlush(control);
}

void X11KeyTap::Session::publishMark()
{
    if (seenMark == 0 || capturedUntil != 0 || othersMark != 0) {
        return;
    }
    {
        std::lock_guard lock(owner.m_markMutex);
        if (owner.m_lastMark == seenMark) {
            return;
        }
        owner.m_lastMark = seenMark;
    }
    owner.m_markSeen.notify_all();
}

void X11KeyTap::Session::startHold(std::chrono::steady_clock::time_point now,
                                   std::optional<std::pair<unsigned, Time>> heldKey, bool swallowed)
{
    if (!keyHold.active()) {
        if (xiOpcode == 0) {
            return;
        }
        if (keyboardsDirty) {
            readUserKeyboards();
        }
        // The server never replays a key it froze the keyboard on once a
        // device has been grabbed meanwhile: the key is lost, and the
        // keyboard may stay frozen for good. So keys held before this one in
        // the same burst (the space before an abbreviation) are answered
        // first, and a key that goes on is let go of before the keyboards
        // are held; what the server queued behind it follows it to the window.
        if (heldKey && !userKeyboards.empty()) {
            answerUpTo(*heldKey);
            if (!swallowed) {
                answerEarly(*heldKey);
                heldKey.reset();
            }
        }
        if (!grabUserKeyboards()) {
            return;
        }
        keymapChangesAtGrab = keymapChanges;
        owner.m_held = true;
        owner.m_handOver->setHeld(true);
    }
    // Held already and still inserting: only the deadlines move.
    if (!keyHold.begin(now)) {
        return;
    }
    settleWith(now, heldKey, swallowed);
    // Only now: an insertion that asks for the hold is told it runs at once,
    // and its first keys must not queue behind the held key and be taken
    // with what the user typed.
    owner.m_holding = true;
    XFlush(control);
}

void X11KeyTap::Session::settleWith(std::chrono::steady_clock::time_point now,
                                    std::optional<std::pair<unsigned, Time>> heldKey, bool swallowed)
{
    // What was queued behind a swallowed key is ours to post again; behind
    // a key that goes on, it follows that key to the focused window, and
    // keys are let go of once it has.
    std::optional<unsigned> passedKey;
    if (heldKey && !(swallowed && takeQueuedBehind(*heldKey))) {
        passedKey = heldKey->first;
        if (swallowed) {
            // Rare, and not only on a busy server; said so that a key which
            // then reached the window before the insertion can be told apart.
            owner.status("keys typed behind an expansion key went on to the window: the server did not hand "
                         "the key over in time");
        }
    }
    perform(keyHold.settle(now, passedKey), now);
}

void X11KeyTap::Session::settleHold()
{
    perform(keyHold.settleDue(std::chrono::steady_clock::now()), std::chrono::steady_clock::now());
}

void X11KeyTap::Session::releaseHold(std::uint32_t afterMark)
{
    keyHold.release(afterMark);
    owner.m_holding = keyHold.holding();
}

void X11KeyTap::Session::onTyped(unsigned keycode, bool press)
{
    const auto now = std::chrono::steady_clock::now();
    perform(keyHold.userTyped({keycode, press}, now), now);
}

void X11KeyTap::Session::stepHold(std::chrono::steady_clock::time_point now)
{
    if (capturedUntil != 0 || othersMark != 0) {
        if (now < sortBy) {
            pokeRecord();
        } else {
            capturedUntil = 0;
            othersMark = 0;
            capturedCount = 0;
            capturedOther.clear();
            publishMark();
        }
    }
    if (!keyHold.active()) {
        return;
    }
    std::uint32_t insertionMark = 0;
    {
        std::lock_guard lock(owner.m_markMutex);
        insertionMark = owner.m_lastMark;
    }
    // Before giving back: modifiers the injector let go of meanwhile.
    keyHold.pressAgain(owner.m_handOver->take());
    perform(keyHold.step(now, insertionMark), now);
    owner.m_holding = keyHold.holding();
}

void X11KeyTap::Session::perform(const KeyHold::Actions& actions, std::chrono::steady_clock::time_point now)
{
    using Kind = KeyHold::Action::Kind;
    for (const auto& action : actions) {
        switch (action.kind) {
        case Kind::letGoOfDownKeys:
            // The server has played what it queued behind the answered key.
            XSync(control, False);
            perform(keyHold.letGoOf(downKeys()), now);
            break;
        case Kind::liftGrabs:
            liftGrabs();
            break;
        case Kind::restoreGrabs:
            restoreGrabs();
            break;
        case Kind::post:
        case Kind::passOn:
            XTestFakeKeyEvent(control, action.key.keycode, action.key.press ? True : False, CurrentTime);
            break;
        case Kind::sendMark:
            sendXTestMark(control, xtestOpcode, action.mark);
            XFlush(control);
            break;
        case Kind::askServer:
            pokeRecord();
            break;
        case Kind::readUserHolds: {
            // The keyboards' state first, then every key the server gave
            // the hold before that answer: a release not yet read would
            // leave the modifier up under the keys typed before it.
            std::vector<unsigned> held;
            for (const auto keycode : action.keycodes) {
                if (userHolds(keycode)) {
                    held.push_back(keycode);
                }
            }
            readControlEvents();
            perform(keyHold.userHolds(held, now), now);
            break;
        }
        case Kind::readTyped:
            // A round trip brings every key the server gave the hold before.
            XSync(control, False);
            readControlEvents();
            perform(keyHold.typedRead(now), now);
            break;
        case Kind::letGo:
            // Without a gap where the server allows it; else as before, and
            // a key the grabs took last is posted at once (see endHold).
            letGoWithoutGap();
            perform(keyHold.letGoRead(now), now);
            break;
        case Kind::end:
            endHold();
            break;
        case Kind::status:
            owner.status(action.text);
            break;
        }
    }
}

bool X11KeyTap::Session::waitsForMark() const
{
    return keyHold.active() && (capturedUntil != 0 || othersMark != 0 || keyHold.waitsForMark());
}

void X11KeyTap::Session::pokeRecord()
{
    // The server sends what RECORD holds for us only when it has other
    // output to send: a mark that came alone waits for it. A request with
    // a reply (thrown away) makes some.
    auto* connection = XGetXCBConnection(control);
    xcb_discard_reply(connection, xcb_get_input_focus(connection).sequence);
    xcb_flush(connection);
}

void X11KeyTap::Session::endHold()
{
    restoreGrabs();
    ungrabUserKeyboards();
    for (const auto& [id, device] : openedDevices) {
        if (device) {
            XCloseDevice(control, device);
        }
    }
    openedDevices.clear();
    owner.m_holding = false;
    // A key the server gave a grab just before it ended is posted again
    // at once: the user's next keys already go straight to the window.
    XSync(control, False);
    owner.m_held = false;
    owner.m_handOver->setHeld(false);
    readControlEvents();
    if (keymapChanges != keymapChangesAtGrab) {
        handOnKeymap();
    }
    // No keyboard grab of ours outlives the hold: one left active (seen on
    // a busy machine after an expansion in a terminal) sent every later
    // key, ours and the user's, to this connection, and the focused window
    // got none. A held key still waiting for its answer keeps its grab.
    if (waiting.empty()) {
        XUngrabKeyboard(control, CurrentTime);
    }
    XFlush(control);
}

} // namespace typlark::platform
