// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "DecodeError.h"
#include "RawEnum.h"
#include "Result.h"

namespace typlark::core {

// A script whose output a snippet inserts.
struct SnippetScript {
    // AppleScript and JavaScript (osascript) records are kept readable and
    // writable; they cannot run on this platform.
    enum class Language { shell, appleScript, javaScript };

    // The timeout given to scripts the program makes (imports).
    static constexpr double defaultTimeout = 5.0;

    Language language = Language::shell;
    std::string body;
    double timeout = defaultTimeout; // seconds

    // Every key required on reading (no default timeout is applied there).
    nlohmann::json toJson() const;
    static Result<SnippetScript, DecodeError> fromJson(const nlohmann::json& value);

    bool operator==(const SnippetScript&) const = default;
};

template <> struct EnumTraits<SnippetScript::Language> {
    static constexpr std::array cases{SnippetScript::Language::shell, SnippetScript::Language::appleScript,
                                      SnippetScript::Language::javaScript};
};

std::string_view toRaw(SnippetScript::Language language);
// Display name; for the osascript languages also the name handed to it.
std::string_view word(SnippetScript::Language language);
std::string_view interpreter(SnippetScript::Language language);

} // namespace typlark::core
