// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include "platform/PermissionProbe.h"

namespace typlark::platform {

// Answers from plain fields; records what was asked.
class FakePermissionProbe final : public PermissionProbe {
public:
    // Each of these four fields is the answer of one preflight or check override below, returned
    // as is.
    bool listen = false;
    bool trusted = false;
    bool post = false;
    bool tap = false;
    // What a request turns on (a user who flips the switch at once).
    bool requestGrantsAccessibility = false;
    bool requestGrantsListen = false;
    bool paneExists = true;
    // Returned unchanged by blockedReason().
    std::string blocked;

    // One count shared by all three request calls, whether or not they grant anything.
    int requests = 0;
    std::vector<Pane> opened;

    bool listenPreflight() override { return listen; }
    bool accessibilityTrusted() override { return trusted; }
    bool postPreflight() override { return post; }
    bool canCreateListenTap() override { return tap; }
    // A granted listen request turns on tap, not listen, so canCreateListenTap() flips while
    // listenPreflight() keeps its old answer.
    void requestListen() override
    {
        ++requests;
        if (requestGrantsListen) {
            tap = true;
        }
    }
    // Returns the trust state after the optional grant, so a test can play both a refusal and an
    // immediate approval.
    bool requestAccessibility() override
    {
        ++requests;
        if (requestGrantsAccessibility) {
            trusted = true;
        }
        return trusted;
    }
    // Never changes post; it only reports the current value.
    bool requestPost() override
    {
        ++requests;
        return post;
    }
    // Every pane asked for is recorded, even when paneExists is false and opening fails.
    bool openPane(Pane pane) override
    {
        opened.push_back(pane);
        return paneExists;
    }
    bool hasPane(Pane) override { return paneExists; }
    std::string blockedReason() override { return blocked; }
};

} // namespace typlark::platform
