// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Date.h"
#include "core/DecodeError.h"
#include "core/Result.h"
#include "core/SnippetGroup.h"
#include "core/StoreError.h"

namespace typlark::importers {

// Writes chosen groups to one file in one of five formats. Keeps no state;
// any thread. Nothing in the library changes.
struct Exporter {
    enum class Format { typlark, textExpander, csv, plainText, markdown };
    static constexpr std::array<Format, 5> allFormats{Format::typlark, Format::textExpander, Format::csv,
                                                      Format::plainText, Format::markdown};

    static std::string_view toRaw(Format format);
    static std::optional<Format> fromRaw(std::string_view raw);
    // "Typlark JSON", the line under it, and "json".
    static std::string_view word(Format format);
    static std::string_view detail(Format format);
    static std::string_view fileExtension(Format format);

    // The payload of the Typlark document.
    struct Library {
        std::vector<core::SnippetGroup> groups;
        core::Date exportedAt{};

        nlohmann::json toJson() const;
        static core::Result<Library, core::DecodeError> fromJson(const nlohmann::json& value);
        bool operator==(const Library&) const = default;
    };

    // Builds the file and puts it at `path` whole, or leaves what was there.
    // `now` dates the Typlark document and the Markdown header.
    static core::Result<void, core::StoreError> write(const std::vector<core::SnippetGroup>& groups, Format format,
                                                      const std::filesystem::path& path, core::Date now);

    static std::string typlarkDocument(const std::vector<core::SnippetGroup>& groups, core::Date now);
    // An XML property list; none when the serialiser fails.
    static std::optional<std::string> textExpander(const std::vector<core::SnippetGroup>& groups);
    static std::string csv(const std::vector<core::SnippetGroup>& groups);
    static std::string plainText(const std::vector<core::SnippetGroup>& groups);
    // The date in the locale's abbreviated month, day and year; the process
    // locale and time zone when the names are empty.
    static std::string markdown(const std::vector<core::SnippetGroup>& groups, core::Date now,
                                const std::string& locale = {}, const std::string& timeZone = {});
    // The tokens TextExpander has macros for, turned into them.
    static std::string textExpanderMacros(std::string content);
};

} // namespace typlark::importers
