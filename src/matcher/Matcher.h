// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "matcher/Match.h"

namespace typlark::matcher {

// What the keystroke tap drives, one typed character at a time. Not safe for
// concurrent use: the owner serialises the calls.
class Matcher {
public:
    virtual ~Matcher() = default;

    // Takes one typed character (one grapheme cluster); isRepeat is true for
    // a character produced by keyboard auto-repeat. Returns the match this
    // character completes.
    virtual std::optional<Match> feed(std::string_view character, bool isRepeat) = 0;
    std::optional<Match> feed(std::string_view character) { return feed(character, false); }

    // The user deleted the character before the caret.
    virtual void backspace() = 0;
    // Forget everything typed so far (the caret moved or a chord was pressed).
    virtual void reset() = 0;
    // The near miss found by the most recent feed.
    virtual std::optional<NearMiss> nearMiss() const { return std::nullopt; }
    // The characters typed since the last reset, oldest first.
    virtual std::vector<std::string> typed() const { return {}; }
    // Takes over what a matcher this one replaces had typed, without
    // matching on it: a rebuilt matcher must not forget the abbreviation
    // the user is in the middle of.
    virtual void takeOver(const std::vector<std::string>& typed) { (void)typed; }

protected:
    Matcher() = default;
    Matcher(const Matcher&) = default;
    Matcher& operator=(const Matcher&) = default;
};

// Installed until the first real matcher is built: never matches.
class NoMatcher final : public Matcher {
public:
    using Matcher::feed;
    std::optional<Match> feed(std::string_view, bool) override { return std::nullopt; }
    void backspace() override { }
    void reset() override { }
};

} // namespace typlark::matcher
