// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "DecodeError.h"
#include "RawEnum.h"
#include "Result.h"

namespace typlark::core {

// An instruction sent to an AI model; the answer is inserted.
struct AIRequest {
    enum class Provider { anthropic, openai };

    Provider provider = Provider::anthropic;
    std::string model;
    std::string instruction; // rendered before it is sent
    std::int64_t maxTokens = 0;
    double timeout = 0; // seconds

    // A new request; an empty model becomes the provider's default model.
    // Reading from JSON keeps a stored empty model as it is.
    static AIRequest make(Provider provider, std::string model, std::string instruction, std::int64_t maxTokens,
                          double timeout);

    nlohmann::json toJson() const;
    static Result<AIRequest, DecodeError> fromJson(const nlohmann::json& value);

    bool operator==(const AIRequest&) const = default;
};

template <> struct EnumTraits<AIRequest::Provider> {
    static constexpr std::array cases{AIRequest::Provider::anthropic, AIRequest::Provider::openai};
};

std::string_view toRaw(AIRequest::Provider provider);
std::string_view word(AIRequest::Provider provider);
std::string_view defaultModel(AIRequest::Provider provider);
// The name under which the user's API key is kept in the secret store.
std::string_view keychainAccount(AIRequest::Provider provider);

} // namespace typlark::core
