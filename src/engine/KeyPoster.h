// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/KeyInjector.h"

namespace typlark::engine {

// Posts key events for one burst (an expansion, an undo, a helper call) and
// counts them. Every operation is made of key "pairs" (down and up); a pair
// that cannot be posted is skipped and not counted. Once focus has moved to
// another window, or the target did not show it read our keys, nothing more
// is posted. When the poster goes away the burst is over and remapped keys
// may be given back.
class KeyPoster {
public:
    enum class Arrow { left, right };

    KeyPoster(platform::KeyInjector& injector, std::uint32_t delayMicros);
    ~KeyPoster();
    KeyPoster(const KeyPoster&) = delete;
    KeyPoster& operator=(const KeyPoster&) = delete;

    std::uint32_t delayMicros() const { return m_delayMicros; }
    // Events (downs and ups) posted so far.
    int posted() const { return m_posted; }
    // Why the rest of the burst was left out; none while posting goes on.
    const std::optional<platform::PostError>& stopped() const { return m_stopped; }

    void press(platform::KeySym key, platform::Modifiers modifiers);
    void backspaces(int count);
    void arrows(Arrow arrow, int count);
    enum class PasteChord { ctrlV, ctrlShiftV, shiftInsert };
    // The paste chord: Ctrl+V; Ctrl+Shift+V in a terminal that pastes the
    // clipboard with it; Shift+Insert pastes the primary selection.
    void paste(PasteChord chord);
    // The text in chunks of at most `chunkSize` UTF-16 units (1 when below 1).
    void type(std::string_view text, int chunkSize);

    // Splits text into chunks of at most `maxUnits` UTF-16 units without ever
    // splitting a character; a character longer than that is a chunk alone.
    static std::vector<std::string> chunked(std::string_view text, int maxUnits);

private:
    // Counts a posted pair, or notes an error that ends the burst.
    void count(const platform::PostResult& result);

    platform::KeyInjector& m_injector;
    std::uint32_t m_delayMicros;
    int m_posted = 0;
    std::optional<platform::PostError> m_stopped;
};

} // namespace typlark::engine
