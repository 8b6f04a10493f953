// SPDX-License-Identifier: GPL-3.0-or-later
// FormField, SnippetScript and AIRequest: the records a snippet carries beside
// its text. All their keys are required on reading and always written.
#include "Content.h"

#include "JSONRead.h"

namespace typlark::core {

// toJson writes kind as this raw word. The trailing empty return runs only for a value outside the
// enum, so a new Kind needs its own case here and in word.
std::string_view toRaw(FormField::Kind kind)
{
    switch (kind) {
    case FormField::Kind::text:
        return "text";
    case FormField::Kind::area:
        return "area";
    case FormField::Kind::popup:
        return "popup";
    case FormField::Kind::date:
        return "date";
    case FormField::Kind::toggle:
        return "toggle";
    case FormField::Kind::section:
        return "section";
    }
    return {};
}

// Readable labels, kept apart from the raw words written to JSON.
std::string_view word(FormField::Kind kind)
{
    switch (kind) {
    case FormField::Kind::text:
        return "Single line";
    case FormField::Kind::area:
        return "Multiple lines";
    case FormField::Kind::popup:
        return "A list to pick from";
    case FormField::Kind::date:
        return "A date";
    case FormField::Kind::toggle:
        return "A checkbox";
    case FormField::Kind::section:
        return "An optional section";
    }
    return {};
}

// A non-empty default wins even if it is not among the choices. Otherwise the first choice is
// used, and an empty string when there are none; with choices {"a","b"} and no default this gives
// "a".
std::string FormField::initialChoice() const
{
    if (!defaultValue.empty()) {
        return defaultValue;
    }
    return choices.empty() ? std::string() : choices.front();
}

// Writes all seven keys, with kind as its raw word, so the result carries every key that fromJson
// requires.
nlohmann::json FormField::toJson() const
{
    return nlohmann::json{
        {"name", name},       {"kind", toRaw(kind)},      {"defaultValue", defaultValue},
        {"choices", choices}, {"dateFormat", dateFormat}, {"on", on},
        {"hint", hint},
    };
}

// Mirrors toJson key for key. A field added to FormField needs a line here and one there, or it
// will not survive a round trip.
Result<FormField, DecodeError> FormField::fromJson(const nlohmann::json& value)
{
    using namespace jsonread;
    return decoding<FormField>([&] {
        const Json& obj = object(value);
        FormField f;
        f.name = required(obj, "name", jsonread::string);
        f.kind = required(obj, "kind", enumeration<Kind>);
        f.defaultValue = required(obj, "defaultValue", jsonread::string);
        f.choices = required(obj, "choices", strings);
        f.dateFormat = required(obj, "dateFormat", jsonread::string);
        f.on = required(obj, "on", boolean);
        f.hint = required(obj, "hint", jsonread::string);
        return f;
    });
}

std::string_view toRaw(SnippetScript::Language language)
{
    switch (language) {
    case SnippetScript::Language::shell:
        return "shell";
    case SnippetScript::Language::appleScript:
        return "appleScript";
    case SnippetScript::Language::javaScript:
        return "javaScript";
    }
    return {};
}

std::string_view word(SnippetScript::Language language)
{
    switch (language) {
    case SnippetScript::Language::shell:
        return "Shell";
    case SnippetScript::Language::appleScript:
        return "AppleScript";
    case SnippetScript::Language::javaScript:
        return "JavaScript";
    }
    return {};
}

// AppleScript and JavaScript both map to the same program, so the interpreter path alone does not
// tell those two languages apart; shell scripts use zsh.
std::string_view interpreter(SnippetScript::Language language)
{
    switch (language) {
    case SnippetScript::Language::shell:
        return "/bin/zsh";
    case SnippetScript::Language::appleScript:
    case SnippetScript::Language::javaScript:
        return "/usr/bin/osascript";
    }
    return {};
}

nlohmann::json SnippetScript::toJson() const
{
    // The timeout is written as stored, with no range check here or in fromJson.
    return nlohmann::json{{"language", toRaw(language)}, {"body", body}, {"timeout", timeout}};
}

Result<SnippetScript, DecodeError> SnippetScript::fromJson(const nlohmann::json& value)
{
    using namespace jsonread;
    return decoding<SnippetScript>([&] {
        const Json& obj = object(value);
        SnippetScript s;
        s.language = required(obj, "language", enumeration<Language>);
        s.body = required(obj, "body", jsonread::string);
        s.timeout = required(obj, "timeout", number);
        return s;
    });
}

// These are the raw words stored under "provider"; a value outside the enum falls through to an
// empty string.
std::string_view toRaw(AIRequest::Provider provider)
{
    switch (provider) {
    case AIRequest::Provider::anthropic:
        return "anthropic";
    case AIRequest::Provider::openai:
        return "openai";
    }
    return {};
}

std::string_view word(AIRequest::Provider provider)
{
    switch (provider) {
    case AIRequest::Provider::anthropic:
        return "Anthropic";
    case AIRequest::Provider::openai:
        return "OpenAI";
    }
    return {};
}

// The model that make falls back to when it is given an empty model name.
std::string_view defaultModel(AIRequest::Provider provider)
{
    switch (provider) {
    case AIRequest::Provider::anthropic:
        return "claude-sonnet-5";
    case AIRequest::Provider::openai:
        return "gpt-4.1-mini";
    }
    return {};
}

// Each provider has its own account name, so each provider's key is stored and looked up apart
// from the other's.
std::string_view keychainAccount(AIRequest::Provider provider)
{
    switch (provider) {
    case AIRequest::Provider::anthropic:
        return "anthropic-api-key";
    case AIRequest::Provider::openai:
        return "openai-api-key";
    }
    return {};
}

AIRequest AIRequest::make(Provider provider, std::string model, std::string instruction, std::int64_t maxTokens,
                          double timeout)
{
    // Only an empty model is replaced: make with "" gets that provider's default model, while any
    // other name, even a misspelled one, is kept as given.
    if (model.empty()) {
        model = defaultModel(provider);
    }
    // maxTokens and timeout pass through unchecked.
    return AIRequest{provider, std::move(model), std::move(instruction), maxTokens, timeout};
}

nlohmann::json AIRequest::toJson() const
{
    return nlohmann::json{
        {"provider", toRaw(provider)}, {"model", model},     {"instruction", instruction},
        {"maxTokens", maxTokens},      {"timeout", timeout},
    };
}

// Reads the five keys that toJson writes; maxTokens goes through the integer reader and timeout
// through the number reader, matching their types.
Result<AIRequest, DecodeError> AIRequest::fromJson(const nlohmann::json& value)
{
    using namespace jsonread;
    return decoding<AIRequest>([&] {
        const Json& obj = object(value);
        AIRequest r;
        r.provider = required(obj, "provider", enumeration<Provider>);
        r.model = required(obj, "model", jsonread::string);
        r.instruction = required(obj, "instruction", jsonread::string);
        r.maxTokens = required(obj, "maxTokens", integer);
        r.timeout = required(obj, "timeout", number);
        return r;
    });
}

} // namespace typlark::core
