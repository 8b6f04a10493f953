// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/InputMethodState.h"

namespace typlark::platform {

// composing() reports composingNow and counts each query in `asked`; `asked` is mutable so that
// the const method can count.
class FakeInputMethodState final : public InputMethodState {
public:
    bool composing() const override
    {
        ++asked;
        return composingNow;
    }

    bool composingNow = false;
    mutable int asked = 0;
};

} // namespace typlark::platform
