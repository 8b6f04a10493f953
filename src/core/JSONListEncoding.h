// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// Kept out of JSONCoding.h, which every library type includes.
namespace typlark::core::JSONCoding {

// The text encode() gives for `value` with an array of `count` items,
// item(i) each, as the member the object keys of `path` lead to. Each item
// is built and written in turn, so a long list (a large group's snippets) is
// never held whole as JSON values, and the text is grown to its size once.
std::string encodeWithList(const nlohmann::json& value, const std::vector<std::string>& path, std::size_t count,
                           const std::function<nlohmann::json(std::size_t)>& item);

} // namespace typlark::core::JSONCoding
