// SPDX-License-Identifier: GPL-3.0-or-later
#include "UserKeyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>

namespace typlark::test {

struct UserKeyboard::Device {
    Display* display = nullptr;
    XDevice* device = nullptr;
    int id = -1;
    ~Device()
    {
        if (device) {
            XCloseDevice(display, device);
        }
        if (display) {
            XCloseDisplay(display);
        }
    }
};

std::unique_ptr<UserKeyboard> UserKeyboard::open()
{
    auto device = std::make_unique<Device>();
    device->display = XOpenDisplay(nullptr);
    if (!device->display) {
        std::fprintf(stderr, "UserKeyboard: XOpenDisplay failed\n");
        return nullptr;
    }
    int major = 2, minor = 0;
    if (XIQueryVersion(device->display, &major, &minor) != Success) {
        std::fprintf(stderr, "UserKeyboard: no XInput 2\n");
        return nullptr;
    }
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(device->display, XIAllDevices, &count);
    int id = -1;
    for (int i = 0; i < count && id < 0; ++i) {
        const auto& info = devices[i];
        const std::string name = info.name;
        // While Typlark holds the keyboard for an insertion the server floats
        // it (an XInput 2 grab detaches a slave): still the user's keyboard.
        const bool keys = std::any_of(info.classes, info.classes + info.num_classes,
                                      [](const XIAnyClassInfo* c) { return c->type == XIKeyClass; });
        const bool keyboard = info.use == XISlaveKeyboard
            || (info.use == XIFloatingSlave && keys && name.find("keyboard") != std::string::npos);
        if (keyboard && name.find("XTEST") == std::string::npos) {
            id = info.deviceid;
        }
    }
    XIFreeDeviceInfo(devices);
    if (id < 0) {
        std::fprintf(stderr, "UserKeyboard: no slave keyboard among %d devices\n", count);
        return nullptr;
    }
    device->id = id;
    device->device = XOpenDevice(device->display, static_cast<XID>(id));
    if (!device->device) {
        std::fprintf(stderr, "UserKeyboard: XOpenDevice(%d) failed\n", id);
        return nullptr;
    }
    // A test process stalled on a busy machine would leave a key of this
    // keyboard down past the server's repeat delay, and the server would
    // type it again, where a finger is lifted after milliseconds. The XTEST
    // keyboard Typlark types through keeps its repeat: a key of ours left
    // down still shows.
    XkbChangeEnabledControls(device->display, static_cast<unsigned>(id), XkbRepeatKeysMask, 0);
    XSync(device->display, False);
    return std::unique_ptr<UserKeyboard>(new UserKeyboard(std::move(device)));
}

UserKeyboard::UserKeyboard(std::unique_ptr<Device> device)
    : m_device(std::move(device))
{
}

UserKeyboard::~UserKeyboard()
{
    if (m_shiftHeld) {
        release(XK_Shift_L);
    }
    sync();
}

void UserKeyboard::press(KeySym key)
{
    send(key, true);
}

void UserKeyboard::release(KeySym key)
{
    send(key, false);
}

void UserKeyboard::send(KeySym key, bool down)
{
    XTestFakeDeviceKeyEvent(m_device->display, m_device->device, keycodeOf(key), down ? True : False, nullptr, 0,
                            CurrentTime);
    XFlush(m_device->display);
    if (key == XK_Shift_L) {
        m_shiftHeld = down;
    }
}

unsigned UserKeyboard::keycodeOf(KeySym key)
{
    // A round trip first: Xlib reads the notice of a layout change (another
    // program ran setxkbmap) and looks the key up in the new layout, not in
    // the one it has cached.
    XSync(m_device->display, False);
    return XKeysymToKeycode(m_device->display, key);
}

void UserKeyboard::tap(KeySym key)
{
    const auto code = keycodeOf(key);
    // A character on the second level of its key needs Shift.
    const bool shifted = code != 0 && XkbKeycodeToKeysym(m_device->display, code, 0, 0) != key
        && XkbKeycodeToKeysym(m_device->display, code, 0, 1) == key;
    const bool addShift = shifted && !m_shiftHeld;
    if (addShift) {
        press(XK_Shift_L);
    }
    XTestFakeDeviceKeyEvent(m_device->display, m_device->device, code, True, nullptr, 0, CurrentTime);
    XTestFakeDeviceKeyEvent(m_device->display, m_device->device, code, False, nullptr, 0, CurrentTime);
    XFlush(m_device->display);
    if (addShift) {
        release(XK_Shift_L);
    }
}

void UserKeyboard::type(std::string_view text, std::chrono::milliseconds gap)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i > 0 && gap.count() > 0) {
            std::this_thread::sleep_for(gap);
        }
        const char c = text[i];
        const KeySym key = c == '\n' ? XK_Return
            : c == '\t'              ? XK_Tab
                                     : static_cast<KeySym>(static_cast<unsigned char>(c));
        tap(key);
    }
    sync();
}

void UserKeyboard::typeRolled(std::string_view text, std::chrono::milliseconds gap)
{
    unsigned down = 0;
    const auto letGo = [&] {
        if (down != 0) {
            XTestFakeDeviceKeyEvent(m_device->display, m_device->device, down, False, nullptr, 0, CurrentTime);
            down = 0;
        }
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i > 0) {
            std::this_thread::sleep_for(gap);
        }
        const char c = text[i];
        const KeySym key = c == '\n' ? XK_Return
            : c == '\t'              ? XK_Tab
                                     : static_cast<KeySym>(static_cast<unsigned char>(c));
        const auto code = keycodeOf(key);
        if (code == 0 || XkbKeycodeToKeysym(m_device->display, code, 0, 0) != key || code == down) {
            letGo();
            tap(key);
            continue;
        }
        XTestFakeDeviceKeyEvent(m_device->display, m_device->device, code, True, nullptr, 0, CurrentTime);
        letGo();
        down = code;
        XFlush(m_device->display);
    }
    letGo();
    sync();
}

void UserKeyboard::sync()
{
    XSync(m_device->display, False);
}

int UserKeyboard::deviceId() const
{
    return m_device->id;
}

} // namespace typlark::test
