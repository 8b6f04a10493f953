// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/X11KeyTapSession.h"

namespace typlark::platform {

using namespace keytap;

std::optional<std::string> X11KeyTap::Session::open(const std::string& display)
{
    const char* name = display.empty() ? nullptr : display.c_str();
    control = XOpenDisplay(name);
    data = XOpenDisplay(name);
    if (!control || !data) {
        return "the X display could not be opened";
    }
    ignoreErrorsOn(control);
    ignoreErrorsOn(data);
    // Without it the hold lets go as before.
    freezer = XOpenDisplay(name);
    if (freezer) {
        ignoreErrorsOn(freezer);
    }
    // A broken connection is noted (not the end of the process), so the run
    // loop stops and says so.
    reportOnlyIOErrors();
    const XIOErrorExitHandler markBroken = [](Display*, void* session) {
        static_cast<Session*>(session)->broken = true;
    };
    XSetIOErrorExitHandler(control, markBroken, this);
    XSetIOErrorExitHandler(data, markBroken, this);
    if (freezer) {
        XSetIOErrorExitHandler(freezer, markBroken, this);
    }
    root = DefaultRootWindow(control);
    int major = 0, minor = 0, event = 0, error = 0;
    if (!XRecordQueryVersion(control, &major, &minor)) {
        return "the X server has no RECORD extension";
    }
    if (!XQueryExtension(control, "XTEST", &xtestOpcode, &event, &error)) {
        return "the X server has no XTEST extension";
    }
    int opcode = 0, xkbError = 0, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
    if (!XkbQueryExtension(control, &opcode, &xkbEventBase, &xkbError, &xkbMajor, &xkbMinor)) {
        return "the X server has no XKB extension";
    }
    XkbSelectEvents(control, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                    XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
    auto* connection = XGetXCBConnection(control);
    if (!xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr)) {
        return "the X server's keyboard map cannot be read";
    }
    xkb.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    if (!xkb || !rebuildKeymap()) {
        return "the X server's keyboard map cannot be read";
    }
    againIdBase = xcb_get_setup(connection)->resource_id_base;
    // XInput 2 is what holds the user's keyboards; without it they are
    // never held (keys typed during an insertion may land inside it).
    int xiMajor = 2, xiMinor = 0;
    if (XQueryExtension(control, "XInputExtension", &xiOpcode, &event, &error)
        && XIQueryVersion(control, &xiMajor, &xiMinor) == Success) {
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_HierarchyChanged);
        // A key a hold pressed again for the user on the XTEST keyboard is
        // let go of when the user lets go of it on their own keyboard: the
        // core keyboard reports no release while the XTEST one still holds
        // the key, so that release is taken from the device itself.
        XISetMask(bits, XI_RawKeyRelease);
        XIEventMask mask{XIAllDevices, sizeof bits, bits};
        XISelectEvents(control, root, &mask, 1);
    } else {
        xiOpcode = 0;
    }

    XRecordRange* range = XRecordAllocRange();
    if (!range) {
        return "out of memory";
    }
    range->device_events.first = KeyPress;
    range->device_events.last = KeyRelease;
    range->ext_requests.ext_major.first = static_cast<unsigned char>(xtestOpcode);
    range->ext_requests.ext_major.last = static_cast<unsigned char>(xtestOpcode);
    range->ext_requests.ext_minor.first = X_XTestFakeInput;
    range->ext_requests.ext_minor.last = X_XTestFakeInput;
    XRecordClientSpec clients = XRecordAllClients;
    XRecordRange* ranges[] = {range};
    context = XRecordCreateContext(control, 0, &clients, 1, ranges, 1);
    XFree(range);
    if (!context) {
        return "the RECORD context could not be created";
    }
    XSync(control, False);
    const auto callback = [](XPointer closure, XRecordInterceptData* recorded) {
        reinterpret_cast<Session*>(closure)->intercept(recorded);
    };
    if (!XRecordEnableContextAsync(data, context, callback, reinterpret_cast<XPointer>(this))) {
        return "the RECORD context could not be enabled";
    }
    return std::nullopt;
}

void X11KeyTap::Session::close()
{
    if (control && !broken) {
        // Whatever waits is delivered; closing the connection drops the grabs.
        for (const auto& key : waiting) {
            XAllowEvents(control, ReplayKeyboard, key.time);
        }
        waiting.clear();
        // What the user typed while held is typed now, unpaced.
        keyHold.pressAgain(owner.m_handOver->take());
        perform(keyHold.giveAllBack(), std::chrono::steady_clock::now());
        XUngrabKey(control, AnyKey, AnyModifier, root);
        if (context) {
            XRecordDisableContext(control, context);
            XRecordFreeContext(control, context);
            context = 0;
        }
        XSync(control, False);
    }
    if (data) {
        closeDisplay(data);
        data = nullptr;
    }
    if (freezer) {
        closeDisplay(freezer);
        freezer = nullptr;
    }
    if (control) {
        closeDisplay(control);
        control = nullptr;
    }
    state.reset();
    keymap.reset();
    xkb.reset();
}

bool X11KeyTap::Session::rebuildKeymap()
{
    auto* connection = XGetXCBConnection(control);
    const auto device = xkb_x11_get_core_keyboard_device_id(connection);
    XkbKeymapPtr fresh(xkb_x11_keymap_new_from_device(xkb.get(), connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!fresh) {
        return false;
    }
    state.reset();
    keymap = std::move(fresh);
    state.reset(xkb_state_new(keymap.get()));
    std::bitset<256> repeating;
    const auto max = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keymap.get()), 255);
    for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap.get()); code <= max; ++code) {
        repeating.set(code, xkb_keymap_key_repeats(keymap.get(), code) != 0);
    }
    keyHold.keysRepeat(repeating);
    // What each key that holds a modifier holds, as the keymap's own
    // actions say (Ctrl, Shift, AltGr's Mod5 ...).
    RecordedModifiers::Masks masks{};
    XkbStatePtr probe(xkb_state_new(keymap.get()));
    for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap.get()); probe && code <= max; ++code) {
        if (!holdsModifier(baseSym(code))) {
            continue;
        }
        xkb_state_update_key(probe.get(), code, XKB_KEY_DOWN);
        masks[code] = static_cast<std::uint8_t>(xkb_state_serialize_mods(probe.get(), XKB_STATE_MODS_DEPRESSED) & 0xff);
        xkb_state_update_key(probe.get(), code, XKB_KEY_UP);
    }
    modifierKeys.setMasks(masks);
    return state != nullptr;
}

void X11KeyTap::Session::applyGrabs(const std::vector<std::string>& characters, bool undo)
{
    // keycode and the significant modifiers to grab it with.
    std::set<std::pair<unsigned, unsigned>> wanted;
    const auto find = [&](xkb_keysym_t wantedSym, bool anyLevel, unsigned extra) {
        const auto min = xkb_keymap_min_keycode(keymap.get());
        const auto max = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keymap.get()), 255);
        for (xkb_keycode_t code = min; code <= max; ++code) {
            const auto levels = std::min<xkb_level_index_t>(xkb_keymap_num_levels_for_key(keymap.get(), code, 0), 2);
            for (xkb_level_index_t level = 0; level < levels; ++level) {
                if (!anyLevel && level > 0) {
                    break;
                }
                const xkb_keysym_t* syms = nullptr;
                const int count = xkb_keymap_key_get_syms_by_level(keymap.get(), code, 0, level, &syms);
                for (int i = 0; i < count; ++i) {
                    if (syms[i] == wantedSym) {
                        wanted.emplace(code, (level == 1 ? ShiftMask : 0u) | extra);
                    }
                }
            }
        }
    };
    for (const auto& character : characters) {
        for (const auto sym : keysymsFor(character)) {
            find(sym, true, 0);
        }
    }
    if (undo) {
        find(XKB_KEY_z, false, ControlMask);
    }

    if (grabsLifted) {
        // Taken when the hold lets go (restoreGrabs).
        grabbed.clear();
        for (const auto& [keycode, modifiers] : wanted) {
            grabbed[keycode].insert(modifiers);
        }
        wantedCharacters = characters;
        wantedUndo = undo;
        // Said once the grab is taken: a Ctrl+Z that another program types
        // meanwhile (the XTEST keyboard is never held) goes to the window.
        undoHeld = undoHeld && undo;
        return;
    }
    // Only what changed is let go of and taken: a key held throughout (Tab
    // while the Ctrl+Z hold comes and goes) is never free for a moment, in
    // which a press would go through unheld.
    std::set<std::pair<unsigned, unsigned>> current;
    for (const auto& [keycode, modifierSets] : grabbed) {
        for (const auto modifiers : modifierSets) {
            current.emplace(keycode, modifiers);
        }
    }
    for (const auto& [keycode, modifiers] : current) {
        if (!wanted.contains({keycode, modifiers})) {
            for (const auto lock : lockVariants) {
                XUngrabKey(control, static_cast<int>(keycode), modifiers | lock, root);
            }
            grabbed[keycode].erase(modifiers);
            if (grabbed[keycode].empty()) {
                grabbed.erase(keycode);
            }
        }
    }
    auto* connection = XGetXCBConnection(control);
    bool refused = false;
    for (const auto& [keycode, modifiers] : wanted) {
        if (current.contains({keycode, modifiers})) {
            continue;
        }
        for (const auto lock : lockVariants) {
            const auto cookie = xcb_grab_key_checked(
                connection, 0, static_cast<xcb_window_t>(root), static_cast<std::uint16_t>(modifiers | lock),
                static_cast<xcb_keycode_t>(keycode), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC);
            if (auto* error = xcb_request_check(connection, cookie)) {
                free(error);
                refused = true;
            }
        }
        grabbed[keycode].insert(modifiers);
    }
    if (refused) {
        // Another client holds one of the keys: hold none rather than some.
        XUngrabKey(control, AnyKey, AnyModifier, root);
        grabbed.clear();
    }
    XSync(control, False);
    wantedCharacters = characters;
    wantedUndo = undo;
    const bool nowActive = !refused;
    if (nowActive != active) {
        active = nowActive;
        owner.m_mode = active ? Mode::active : Mode::listen;
        owner.status(active ? "expansion keys are held again (active)"
                            : "another application holds the expansion keys: listening only");
        // A change after the start is news for whoever shows the mode; the
        // start itself reports it once the session runs.
        if (owner.m_running && owner.m_started) {
            owner.m_started(true, owner.m_mode.load());
        }
    }
    noteUndoHold();
}

void X11KeyTap::Session::noteUndoHold()
{
    const bool undoNow = active && wantedUndo;
    if (undoNow && !undoHeld) {
        owner.status("Ctrl+Z held for undo");
    }
    undoHeld = undoNow;
}

void X11KeyTap::Session::liftGrabs()
{
    if (grabsLifted || grabbed.empty()) {
        return;
    }
    for (const auto& [keycode, modifierSets] : grabbed) {
        for (const auto modifiers : modifierSets) {
            for (const auto lock : lockVariants) {
                XUngrabKey(control, static_cast<int>(keycode), modifiers | lock, root);
            }
        }
    }
    grabsLifted = true;
    // Before the insertion's first key reaches the server.
    XSync(control, False);
}

void X11KeyTap::Session::restoreGrabs()
{
    if (!grabsLifted) {
        return;
    }
    grabsLifted = false;
    for (const auto& [keycode, modifierSets] : grabbed) {
        for (const auto modifiers : modifierSets) {
            for (const auto lock : lockVariants) {
                XGrabKey(control, static_cast<int>(keycode), modifiers | lock, root, False, GrabModeAsync,
                         GrabModeSync);
            }
        }
    }
    // Before a key typed during the hold is posted again: one that ends an
    // abbreviation must be held for its answer.
    XSync(control, False);
    noteUndoHold();
}

void X11KeyTap::Session::intercept(XRecordInterceptData* recorded)
{
    // One clock read per recorded event, shared by everything below.
    const auto now = std::chrono::steady_clock::now();
    if (recorded->data_len > 0 && recorded->data) {
        const unsigned char* bytes = recorded->data;
        if (recorded->category == XRecordFromClient && bytes[0] == xtestOpcode) {
            // A request with a delay is recorded twice: as sent, and again
            // when the server runs it after the delay with the delay set to
            // zero. Only that second one makes the key event.
            std::uint32_t delay = 0;
            if (recorded->data_len * 4 >= 12) {
                std::memcpy(&delay, bytes + 8, sizeof delay);
            }
            const bool fromUs = std::find(ours.begin(), ours.end(), static_cast<std::uint32_t>(recorded->id_base))
                != ours.end();
            if (bytes[1] == X_XTestFakeInput && delay == 0 && (bytes[4] == KeyPress || bytes[4] == KeyRelease)) {
                const unsigned keycode = bytes[5];
                // A press of a key already down there makes no key event:
                // it claims none, or it would tag the next key anyone types.
                // A release makes one too where the core keyboard holds the
                // key down for the user's keyboard.
                const bool makesEvent = bytes[4] == KeyPress ? !xtestDown.test(keycode)
                                                             : xtestDown.test(keycode) || down.test(keycode);
                // Not the user's: another program's, and ours while keys
                // queued behind a held key are sorted (the injector lets go
                // of a Shift the user holds before it types; queued there
                // and kept as the user's, that release left the Shift the
                // user still held up, and the capital typed next small).
                if (makesEvent && (!fromUs || capturedUntil != 0)
                    && static_cast<std::uint32_t>(recorded->id_base) != againIdBase) {
                    otherKeys.push_back({now, keycode, bytes[4] == KeyPress});
                }
                if (bytes[4] == KeyPress && fromUs && !xtestDown.test(keycode)) {
                    ourPresses.push_back({now, keycode});
                    if (holdsKey(keycode)) {
                        ourHeldPresses.push_back({now, keycode});
                    }
                }
                xtestDown.set(keycode, bytes[4] == KeyPress);
                // A long insertion on a busy machine outlasts holdLimit: the
                // hold lasts while its keys keep coming.
                if (fromUs) {
                    keyHold.insertionKeyRan(now);
                }
            }
            if (static_cast<std::uint32_t>(recorded->id_base) == againIdBase) {
                if (const auto mark = xtestMarkOf(bytes, recorded->data_len * 4u)) {
                    keyHold.markSeen(*mark);
                    if (capturedUntil != 0 && markReached(*mark, capturedUntil)) {
                        capturedUntil = 0;
                        passCapturedOthersOn();
                    }
                    if (othersMark != 0 && markReached(*mark, othersMark)) {
                        othersMark = 0;
                    }
                    publishMark();
                }
            }
            if (fromUs) {
                if (const auto mark = xtestMarkOf(bytes, recorded->data_len * 4u)) {
                    for (auto& press : ourPresses) {
                        press.run = true;
                    }
                    for (auto& press : ourHeldPresses) {
                        press.run = true;
                    }
                    lastMarkAt = now;
                    seenMark = *mark;
                    publishMark();
                }
            }
        } else if (recorded->category == XRecordFromServer) {
            const unsigned type = bytes[0] & 0x7f;
            const unsigned keycode = bytes[1];
            std::uint32_t time = 0;
            std::uint16_t state = 0;
            std::memcpy(&time, bytes + 4, sizeof time);
            std::memcpy(&state, bytes + 28, sizeof state);
            if (type == KeyPress || type == KeyRelease) {
                const bool other = takeOtherKey(keycode, type == KeyPress, now);
                // A release of a key that is not down reaches no window
                // (an injector's mark).
                if (capturedUntil != 0 && (type == KeyPress || down.test(keycode))) {
                    capturedOther.push_back(other);
                }
            }
            if (type == KeyRelease) {
                modifierKeys.released(keycode);
                down.reset(keycode);
                if (xtestDown.test(keycode)) {
                    perform(keyHold.userReleased(keycode), now);
                }
            } else if (type == KeyPress) {
                const auto applied = modifierKeys.stateFor(state);
                modifierKeys.pressed(keycode);
                onPress(keycode, time, applied, now);
            }
        }
    }
    XRecordFreeData(recorded);
}

void X11KeyTap::Session::onPress(unsigned keycode, Time time, unsigned modifierState,
                                 std::chrono::steady_clock::time_point now)
{
    KeyEvent event;
    event.nanos = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count());
    while (!ourPresses.empty() && now - ourPresses.front().when > ourRequestLifetime) {
        ourPresses.pop_front();
    }
    dropSettledClaims(now);
    // Events come in the order the requests ran, so a claim of ours for
    // another key before this one's made no event and is dropped with it.
    const auto claim = std::find_if(ourPresses.begin(), ourPresses.end(),
                                    [&](const OurPress& press) { return press.keycode == keycode; });
    if (claim != ourPresses.end()) {
        event.isOurs = true;
        ourPresses.erase(ourPresses.begin(), claim + 1);
    }
    // Auto-repeat: a press of a key that is still down. (A release and a
    // press at the same server time is not one: fast synthetic typing of a
    // doubled letter looks the same.)
    event.isRepeat = down.test(keycode);
    down.set(keycode);

    xkb_state_update_mask(state.get(), modifierState & 0xff, 0, 0, 0, 0, (modifierState >> 13) & 3);
    event.keysym = xkb_state_key_get_one_sym(state.get(), keycode);
    char text[64] = {};
    const int length = xkb_state_key_get_utf8(state.get(), keycode, text, sizeof text);
    // Control characters are not text (Ctrl chords and the like).
    if (length > 0 && static_cast<unsigned char>(text[0]) >= 0x20 && text[0] != 0x7f) {
        event.text.assign(text, static_cast<std::size_t>(std::min<int>(length, sizeof text - 1)));
    } else if (event.keysym == XKB_KEY_Tab || event.keysym == XKB_KEY_ISO_Left_Tab) {
        event.text.assign(1, '\t');
    } else if (event.keysym == XKB_KEY_Return || event.keysym == XKB_KEY_KP_Enter) {
        event.text.assign(1, '\r');
    }
    event.modifiers = modifiersOf(modifierState);
    const auto found = grabbed.find(keycode);
    event.held = active && !grabsLifted && found != grabbed.end()
        && found->second.contains(modifierState & significant);
    // Queued behind the key that began a hold, and taken by it: the
    // handler sees it when it is posted again.
    if (capturedUntil != 0 && !event.isOurs) {
        return;
    }

    const auto decision = owner.m_handler ? owner.m_handler(event) : KeyDecision::pass;
    // An insertion begins: the user's keyboards are held before this key
    // goes on, so what is typed after it waits.
    if (owner.m_holdFromHandler) {
        owner.m_holdFromHandler = false;
        startHold(now, event.held ? std::optional(std::pair<unsigned, Time>(keycode, time)) : std::nullopt,
                  decision == KeyDecision::swallow);
    }
    // Only a held key is ever waited for. RECORD sees a burst's keys as
    // they are queued, while the held ones reach us one at a time as the
    // keyboard thaws: answers for every key pushed a held key's answer out
    // before it was asked for, and each such key then froze the keyboard
    // until the deadline.
    if (event.held) {
        answers.push_back({keycode, time, decision, event.isOurs});
        while (answers.size() > maxAnswers) {
            answers.pop_front();
        }
    }
}

void X11KeyTap::Session::readControlEvents()
{
    while (XPending(control) > 0) {
        XEvent event;
        XNextEvent(control, &event);
        onControlEvent(event);
    }
}

void X11KeyTap::Session::onControlEvent(XEvent& event)
{
    if (event.type == KeyPress) {
        waiting.push_back(
            {event.xkey.keycode, event.xkey.time, std::chrono::steady_clock::now() + X11KeyTap::answerDeadline});
    } else if (event.type == MappingNotify) {
        XRefreshKeyboardMapping(&event.xmapping);
        keymapDirty = true;
        ++keymapChanges;
    } else if (event.type == xkbEventBase) {
        keymapDirty = true;
        ++keymapChanges;
    } else if (event.type == GenericEvent && xiOpcode != 0 && event.xcookie.extension == xiOpcode
               && XGetEventData(control, &event.xcookie)) {
        const int type = event.xcookie.evtype;
        if (type == XI_KeyPress || type == XI_KeyRelease) {
            const auto* key = static_cast<const XIDeviceEvent*>(event.xcookie.data);
            onTyped(static_cast<unsigned>(key->detail), type == XI_KeyPress);
        } else if (type == XI_RawKeyRelease) {
            const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
            const auto keycode = static_cast<unsigned>(raw->detail);
            if (std::find(userKeyboards.begin(), userKeyboards.end(), raw->sourceid) != userKeyboards.end()) {
                perform(keyHold.userReleased(keycode), std::chrono::steady_clock::now());
                XFlush(control);
            }
        } else if (type == XI_HierarchyChanged) {
            keyboardsDirty = true;
        }
        XFreeEventData(control, &event.xcookie);
    }
}

void X11KeyTap::Session::dropSettledClaims(std::chrono::steady_clock::time_point now)
{
    // A key of ours that waited in the server while the keyboard was held
    // is reported (if at all) just after the keyboard goes on. Once a mark
    // has shown the server ran the request and the keyboard has been free
    // for a while, its claim is spent: left, it would take the user's next
    // press of that key for ours.
    if (!waiting.empty() || now - lastAnswerAt < claimSettle || now - lastMarkAt < claimSettle) {
        return;
    }
    const auto spent = [](const OurPress& press) { return press.run; };
    ourPresses.erase(std::remove_if(ourPresses.begin(), ourPresses.end(), spent), ourPresses.end());
    ourHeldPresses.erase(std::remove_if(ourHeldPresses.begin(), ourHeldPresses.end(), spent), ourHeldPresses.end());
}

void X11KeyTap::Session::answerEarly(std::pair<unsigned, Time> key)
{
    XAllowEvents(control, ReplayKeyboard, key.second);
    noteAnswered(key);
}

void X11KeyTap::Session::noteAnswered(std::pair<unsigned, Time> key)
{
    lastAnswerAt = std::chrono::steady_clock::now();
    answeredEarly.push_back(key);
    while (answeredEarly.size() > maxAnswers) {
        answeredEarly.pop_front();
    }
}

void X11KeyTap::Session::answer(const Waiting& key, KeyDecision decision)
{
    // Answered already: a second answer with its time could let go of a
    // later key frozen at the same server time.
    const auto early = std::find(answeredEarly.begin(), answeredEarly.end(), std::pair(key.keycode, key.time));
    if (early != answeredEarly.end()) {
        answeredEarly.erase(early);
        return;
    }
    lastAnswerAt = std::chrono::steady_clock::now();
    keyHold.answered(key.keycode);
    if (decision == KeyDecision::swallow) {
        XAllowEvents(control, AsyncKeyboard, key.time);
        // Let go of the keyboard at once: keys typed before this one is
        // released belong to the focused window, not to us.
        XUngrabKeyboard(control, CurrentTime);
    } else {
        XAllowEvents(control, ReplayKeyboard, key.time);
    }
    XFlush(control);
}

void X11KeyTap::Session::answerWaiting(bool timedOut)
{
    const auto now = std::chrono::steady_clock::now();
    while (!ourHeldPresses.empty() && now - ourHeldPresses.front().when > ourRequestLifetime) {
        ourHeldPresses.pop_front();
    }
    const auto takeOurHeldPress = [&](unsigned keycode) {
        const auto press = std::find_if(ourHeldPresses.begin(), ourHeldPresses.end(),
                                        [&](const OurPress& entry) { return entry.keycode == keycode; });
        if (press == ourHeldPresses.end()) {
            return false;
        }
        ourHeldPresses.erase(press);
        return true;
    };
    while (!waiting.empty()) {
        const auto key = waiting.front();
        auto found = std::find_if(answers.begin(), answers.end(), [&](const Answer& entry) {
            return entry.keycode == key.keycode && entry.time == key.time;
        });
        if (found == answers.end()) {
            // A key of ours that waited in the server behind another held
            // key can reach us with a later time than RECORD gave it; keys
            // of ours all pass, so the oldest such answer for the key fits.
            found = std::find_if(answers.begin(), answers.end(), [&](const Answer& entry) {
                return entry.keycode == key.keycode && entry.ours && entry.decision == KeyDecision::pass;
            });
        }
        if (found != answers.end()) {
            const auto decision = found->decision;
            if (found->ours) {
                takeOurHeldPress(key.keycode);
            }
            answers.erase(found);
            waiting.pop_front();
            answer(key, decision);
            continue;
        }
        // RECORD never reports some keys that waited in the server while
        // the keyboard was held for an earlier one; our request for such a
        // key is still open, and a key of ours passes.
        if (takeOurHeldPress(key.keycode)) {
            waiting.pop_front();
            answer(key, KeyDecision::pass);
            continue;
        }
        if (timedOut && now >= key.deadline) {
            waiting.pop_front();
            answer(key, KeyDecision::pass);
            const int count = ++owner.m_recoveries;
            owner.status("tap disabled by timeout; re-enabled (recovery #" + std::to_string(count) + ")");
            continue;
        }
        break;
    }
}

xkb_keysym_t X11KeyTap::Session::baseSym(unsigned keycode) const
{
    const xkb_keysym_t* syms = nullptr;
    const int count = xkb_keymap_key_get_syms_by_level(keymap.get(), keycode, 0, 0, &syms);
    return count > 0 ? syms[0] : XKB_KEY_NoSymbol;
}

} // namespace typlark::platform
