// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/KeyPoster.h"

#include "core/Unicode.h"

namespace typlark::engine {

KeyPoster::KeyPoster(platform::KeyInjector& injector, std::uint32_t delayMicros)
    : m_injector(injector)
    , m_delayMicros(delayMicros)
{
}

KeyPoster::~KeyPoster()
{
    // Ends the burst on every exit from the poster's scope, even when nothing was posted.
    m_injector.endBurst();
}

void KeyPoster::count(const platform::PostResult& result)
{
    using Code = platform::PostError::Code;
    if (result) {
        // A posted pair counts as two events, one down and one up. Errors other than focusMoved
        // and unconfirmed are neither counted nor stopping, so the burst goes on.
        m_posted += 2;
    } else if (result.error().code() == Code::focusMoved || result.error().code() == Code::unconfirmed) {
        m_stopped = result.error();
    }
}

void KeyPoster::press(platform::KeySym key, platform::Modifiers modifiers)
{
    // Once stopped, every later press, backspace, arrow and paste posts nothing.
    if (!m_stopped) {
        count(m_injector.pressKey(key, modifiers, std::chrono::microseconds(m_delayMicros)));
    }
}

void KeyPoster::backspaces(int count)
{
    for (int i = 0; i < count; ++i) {
        press(platform::keysym::backSpace, 0);
    }
}

void KeyPoster::arrows(Arrow arrow, int count)
{
    const auto key = arrow == Arrow::left ? platform::keysym::left : platform::keysym::right;
    for (int i = 0; i < count; ++i) {
        press(key, 0);
    }
}

void KeyPoster::paste(PasteChord chord)
{
    using platform::Modifier;
    switch (chord) {
    case PasteChord::ctrlV:
        press(platform::keysym::v, platform::bits(Modifier::control));
        return;
    case PasteChord::ctrlShiftV:
        press(platform::keysym::v, Modifier::control | Modifier::shift);
        return;
    case PasteChord::shiftInsert:
        press(platform::keysym::insert, platform::bits(Modifier::shift));
        return;
    }
}

void KeyPoster::type(std::string_view text, int chunkSize)
{
    // The injector is told the whole text before any chunk goes out, even when the burst has
    // already stopped.
    m_injector.expectText(text);
    for (const auto& chunk : chunked(text, chunkSize < 1 ? 1 : chunkSize)) {
        if (m_stopped) {
            return;
        }
        count(m_injector.typeText(chunk, std::chrono::microseconds(m_delayMicros)));
    }
}

std::vector<std::string> KeyPoster::chunked(std::string_view text, int maxUnits)
{
    std::vector<std::string> chunks;
    std::string current;
    std::size_t units = 0;
    for (const auto& character : core::unicode::graphemes(text)) {
        const auto length = core::unicode::utf16Length(character);
        // A new chunk starts only when the current one is non-empty and would overflow. Example
        // with maxUnits 2: "abc" gives "ab" and "c", and a 2-unit character with maxUnits 1
        // becomes a chunk alone.
        if (!current.empty() && units + length > static_cast<std::size_t>(maxUnits)) {
            chunks.push_back(std::move(current));
            current.clear();
            units = 0;
        }
        current += character;
        units += length;
    }
    if (!current.empty()) {
        chunks.push_back(std::move(current));
    }
    return chunks;
}

} // namespace typlark::engine
