// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace typlark::core {

// An optional value kept on the heap: a record holding one pays a pointer
// while it is absent, which it is for nearly every snippet of a large library.
// Reads like std::optional and copies like a value (a copy owns its own T).
template <typename T> class OutOfLine {
public:
    using value_type = T;

    OutOfLine() noexcept = default;
    OutOfLine(std::nullopt_t) noexcept { }
    OutOfLine(T value)
        : m_value(std::make_unique<T>(std::move(value)))
    {
    }
    OutOfLine(std::optional<T> value)
    {
        if (value) {
            m_value = std::make_unique<T>(std::move(*value));
        }
    }
    OutOfLine(const OutOfLine& other)
        : m_value(other.m_value ? std::make_unique<T>(*other.m_value) : nullptr)
    {
    }
    OutOfLine(OutOfLine&&) noexcept = default;
    OutOfLine& operator=(const OutOfLine& other)
    {
        if (this != &other) {
            m_value = other.m_value ? std::make_unique<T>(*other.m_value) : nullptr;
        }
        return *this;
    }
    OutOfLine& operator=(OutOfLine&&) noexcept = default;
    ~OutOfLine() = default;

    bool has_value() const noexcept { return m_value != nullptr; }
    explicit operator bool() const noexcept { return has_value(); }

    T& operator*() & { return *m_value; }
    const T& operator*() const& { return *m_value; }
    T* operator->() { return m_value.get(); }
    const T* operator->() const { return m_value.get(); }

    T& value() & { return has_value() ? *m_value : throw std::bad_optional_access(); }
    const T& value() const& { return has_value() ? *m_value : throw std::bad_optional_access(); }
    template <typename U> T value_or(U&& fallback) const
    {
        return has_value() ? *m_value : static_cast<T>(std::forward<U>(fallback));
    }

    template <typename... Args> T& emplace(Args&&... args)
    {
        m_value = std::make_unique<T>(std::forward<Args>(args)...);
        return *m_value;
    }
    void reset() noexcept { m_value.reset(); }

    // The value as a std::optional, for callers that keep or pass one.
    std::optional<T> optional() const { return has_value() ? std::optional<T>(*m_value) : std::nullopt; }

    friend bool operator==(const OutOfLine& a, const OutOfLine& b)
    {
        return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
    }
    friend bool operator==(const OutOfLine& a, std::nullopt_t) noexcept { return !a.has_value(); }
    friend bool operator==(const OutOfLine& a, const std::optional<T>& b)
    {
        return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
    }
    friend bool operator==(const OutOfLine& a, const T& b) { return a.has_value() && *a == b; }

private:
    std::unique_ptr<T> m_value;
};

} // namespace typlark::core
