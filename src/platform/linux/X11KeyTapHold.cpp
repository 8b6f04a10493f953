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

void X11KeyTap::Session::postAgain(unsigned keycode, bool press)
{
    XTestFakeKeyEvent(control, keycode, press ? True : False, CurrentTime);
    againDown.set(keycode, press);
}

void X11KeyTap::Session::letGoOfDownKeys()
{
    // A key down in the server would change the keys we post (Shift) or
    // swallow our press of it (the expansion key, still down): let go of it
    // there. The user's keyboards are held now, so their own release of it
    // comes to us.
    char keys[32] = {};
    XQueryKeymap(control, keys);
    for (unsigned keycode = 8; keycode < 256; ++keycode) {
        if (!(static_cast<unsigned char>(keys[keycode / 8]) & (1u << (keycode % 8)))) {
            continue;
        }
        // Another client's synthesized key is not the user's to let go of.
        if (xtestDown.test(keycode) && !againDown.test(keycode)) {
            continue;
        }
        const auto sym = baseSym(keycode);
        if (locksOrLatches(sym)) {
            continue;
        }
        postAgain(keycode, false);
        if (holdsModifier(sym)
            && std::find(hold.pressAgain.begin(), hold.pressAgain.end(), keycode) == hold.pressAgain.end()) {
            hold.pressAgain.push_back(keycode);
        }
    }
}

bool X11KeyTap::Session::userHolds(unsigned keycode)
{
    for (const int id : userKeyboards) {
        // Closing a device lets go of the grab our connection holds on it,
        // and the user's keys would reach the window past the held ones:
        // it stays open until the hold ends.
        auto& device = hold.opened[id];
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

std::uint32_t X11KeyTap::Session::nextAgainMark()
{
    againMarkSent = againMarkSent == UINT32_MAX ? 1 : againMarkSent + 1;
    return againMarkSent;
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
    capturedAt = hold.typed.size();
    capturedOther.clear();
    while (XCheckIfEvent(control, &event, queued, reinterpret_cast<XPointer>(&heldKey))) {
        hold.typed.push_back({event.xkey.keycode, event.type == KeyPress});
    }
    capturedCount = hold.typed.size() - capturedAt;
    XUngrabKeyboard(control, CurrentTime);
    // The held key's grab is over with it: its answer would end the grab
    // of the next held key, which may be one of the insertion's.
    noteAnswered(heldKey);
    // RECORD reported those keys as the server queued them, up to here.
    capturedUntil = nextAgainMark();
    sendXTestMark(control, xtestOpcode, capturedUntil);
    sortBy = std::chrono::steady_clock::now() + againMarkWait;
    pokeRecord();
    return true;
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
    if (!hold.active || others.size() != count || capturedAt + count > hold.typed.size()) {
        return;
    }
    std::deque<Typed> kept;
    for (std::size_t i = 0; i < hold.typed.size(); ++i) {
        const auto& key = hold.typed[i];
        if (i >= capturedAt && i < capturedAt + count && others[i - capturedAt]) {
            XTestFakeKeyEvent(control, key.keycode, key.press ? True : False, CurrentTime);
        } else {
            kept.push_back(key);
        }
    }
    const bool reposted = kept.size() != hold.typed.size();
    hold.typed = std::move(kept);
    if (reposted) {
        othersMark = nextAgainMark();
        sendXTestMark(control, xtestOpcode, othersMark);
        sortBy = std::chrono::steady_clock::now() + againMarkWait;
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
    hold.deadline = now + X11KeyTap::holdLimit;
    hold.ceiling = now + X11KeyTap::holdCeiling;
    if (hold.active) {
        if (hold.releasing) {
            // A key posted again began another insertion: the rest waits
            // for it, and what our posting holds down goes up for it.
            hold.releasing = false;
            owner.m_holding = true;
            settleWith(now, heldKey, swallowed);
            liftGrabs();
        }
        return;
    }
    if (xiOpcode == 0) {
        return;
    }
    if (keyboardsDirty) {
        readUserKeyboards();
    }
    // A key that goes on is let go of before the keyboards are held: the
    // server never replays a key it froze the keyboard on once a device has
    // been grabbed meanwhile, and the keyboard would stay frozen for good.
    // What it queued behind that key follows it to the window, as it would.
    if (heldKey && !swallowed && !userKeyboards.empty()) {
        answerEarly(*heldKey);
        heldKey.reset();
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_KeyPress);
    XISetMask(bits, XI_KeyRelease);
    for (const int device : userKeyboards) {
        XIEventMask mask{device, sizeof bits, bits};
        if (XIGrabDevice(control, device, root, CurrentTime, None, XIGrabModeAsync, XIGrabModeAsync, False, &mask)
            == GrabSuccess) {
            hold.grabbed.push_back(device);
        }
    }
    if (hold.grabbed.empty()) {
        return;
    }
    hold.active = true;
    owner.m_holding = true;
    owner.m_held = true;
    settleWith(now, heldKey, swallowed);
    liftGrabs();
    XFlush(control);
}

void X11KeyTap::Session::settleWith(std::chrono::steady_clock::time_point now,
                                    std::optional<std::pair<unsigned, Time>> heldKey, bool swallowed)
{
    hold.letGoPending = true;
    hold.beganWith.reset();
    // What was queued behind a swallowed key is ours to post again; behind
    // a key that goes on, it follows that key to the focused window, and
    // keys are let go of once it has.
    if (heldKey && !(swallowed && takeQueuedBehind(*heldKey))) {
        hold.beganWith = heldKey;
        hold.settleBy = now + X11KeyTap::answerDeadline;
    }
    settleHold();
}

void X11KeyTap::Session::settleHold(bool now)
{
    if (!hold.active || !hold.letGoPending
        || (hold.beganWith && !now && std::chrono::steady_clock::now() < hold.settleBy)) {
        return;
    }
    hold.letGoPending = false;
    // The server has played what it queued behind the answered key.
    XSync(control, False);
    letGoOfDownKeys();
}

void X11KeyTap::Session::releaseHold(std::uint32_t afterMark)
{
    if (!hold.active) {
        return;
    }
    hold.releasing = true;
    hold.afterMark = afterMark;
    owner.m_holding = false;
}

void X11KeyTap::Session::onTyped(unsigned keycode, bool press)
{
    if (keycode >= 256) {
        return;
    }
    if (hold.active) {
        hold.typed.push_back({keycode, press});
        return;
    }
    // Sent just before the hold ended: it goes on at once.
    postTyped({keycode, press});
}

void X11KeyTap::Session::postTyped(const Typed& key)
{
    if (!key.press) {
        // Only a key we pressed again: the others were let go of in the
        // server already (or went up there before the hold).
        if (againDown.test(key.keycode)) {
            postAgain(key.keycode, false);
        }
        return;
    }
    // Auto-repeat: up and down again, as the server repeats a key for core
    // clients (a press of a key the XTEST keyboard holds is lost).
    if (againDown.test(key.keycode)) {
        postAgain(key.keycode, false);
    }
    postAgain(key.keycode, true);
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
    if (!hold.active) {
        return;
    }
    if (!hold.releasing && now >= hold.deadline) {
        owner.status("the keyboard was held the longest a hold lasts (" + std::to_string(X11KeyTap::holdLimit.count())
                     + " ms without a key of the insertion, " + std::to_string(X11KeyTap::holdCeiling.count())
                     + " ms in all): what was typed goes on now");
        releaseHold(0);
    }
    if (!hold.releasing) {
        return;
    }
    settleHold(true);
    // Not before the server has run every key of the insertion.
    if (hold.afterMark != 0 && now < hold.deadline) {
        std::lock_guard lock(owner.m_markMutex);
        if (!markReached(owner.m_lastMark, hold.afterMark)) {
            pokeRecord();
            return;
        }
    }
    hold.afterMark = 0;
    restoreGrabs();
    for (;;) {
        if (againMarkSent != againMarkSeen && now < againMarkDeadline) {
            pokeRecord();
            return;
        }
        if (!hold.pressAgain.empty()) {
            // Only what the user still holds, or lets go of among what was
            // typed: a modifier they let go of while held (its release may
            // have gone through the core keyboard, queued behind the held
            // key) would stay down on the XTEST keyboard for good. The
            // keyboard's state is read first, then every key the server
            // gave the hold before that answer: a release not yet read
            // would leave the modifier up under the keys typed before it.
            std::vector<bool> holds;
            for (const auto keycode : hold.pressAgain) {
                holds.push_back(userHolds(keycode));
            }
            readControlEvents();
            for (std::size_t i = 0; i < hold.pressAgain.size(); ++i) {
                const auto keycode = hold.pressAgain[i];
                const bool releasedInTyped = std::any_of(hold.typed.begin(), hold.typed.end(), [&](const Typed& key) {
                    return key.keycode == keycode && !key.press;
                });
                if (holds[i] || releasedInTyped) {
                    postAgain(keycode, true);
                }
            }
            hold.pressAgain.clear();
        }
        if (hold.typed.empty()) {
            // Keys the hold took may not have been read yet (the server was
            // busy, or this thread behind): a round trip brings every one
            // it delivered before. Let go with them unread, and the keys
            // typed after them would reach the window first.
            XSync(control, False);
            readControlEvents();
            if (hold.typed.empty()) {
                endHold();
                return;
            }
            continue;
        }
        const auto key = hold.typed.front();
        hold.typed.pop_front();
        postTyped(key);
        if (!key.press) {
            continue;
        }
        sendXTestMark(control, xtestOpcode, nextAgainMark());
        againMarkDeadline = now + againMarkWait;
        XFlush(control);
        return;
    }
}

bool X11KeyTap::Session::waitsForMark() const
{
    return hold.active
        && (capturedUntil != 0 || othersMark != 0
            || (hold.releasing && (hold.afterMark != 0 || againMarkSent != againMarkSeen)));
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
    for (const int device : hold.grabbed) {
        XIUngrabDevice(control, device, CurrentTime);
    }
    for (const auto& [id, device] : hold.opened) {
        if (device) {
            XCloseDevice(control, device);
        }
    }
    hold = Hold{};
    owner.m_holding = false;
    // A key the server gave a grab just before it ended is posted again
    // at once: the user's next keys already go straight to the window.
    XSync(control, False);
    owner.m_held = false;
    readControlEvents();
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
