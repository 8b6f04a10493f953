// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace typlark::core {

// A field nearly every record leaves empty (notes, tags, extra keys): a
// pointer in the record, the value on the heap only while it is not empty.
// A string, vector or map inline costs 24 to 48 bytes in each of the tens of
// thousands of snippets of a large library. Reads like the value (an empty
// one while none is kept) and copies like one; writing through a mutating
// member keeps one.
template <typename T> class RareField {
public:
    using value_type = T;

    RareField() noexcept = default;
    RareField(T value) { assign(std::move(value)); }
    template <typename U>
    requires(
        !std::is_same_v<std::remove_cvref_t<U>,
                        RareField> && !std::is_same_v<std::remove_cvref_t<U>, T> && std::is_constructible_v<T, U&&>)
        RareField(U&& value)
    {
        assign(T(std::forward<U>(value)));
    }
    RareField(const RareField& other)
        : m_value(other.m_value ? std::make_unique<T>(*other.m_value) : nullptr)
    {
    }
    RareField(RareField&&) noexcept = default;
    RareField& operator=(const RareField& other)
    {
        if (this != &other) {
            m_value = other.m_value ? std::make_unique<T>(*other.m_value) : nullptr;
        }
        return *this;
    }
    RareField& operator=(RareField&&) noexcept = default;
    RareField& operator=(T value)
    {
        assign(std::move(value));
        return *this;
    }
    template <typename U>
    requires(
        !std::is_same_v<std::remove_cvref_t<U>,
                        RareField> && !std::is_same_v<std::remove_cvref_t<U>, T> && std::is_constructible_v<T, U&&>)
        RareField&
        operator=(U&& value)
    {
        assign(T(std::forward<U>(value)));
        return *this;
    }
    ~RareField() = default;

    const T& get() const { return m_value ? *m_value : emptyValue(); }
    operator const T&() const { return get(); }
    // The value to change in place.
    T& edit()
    {
        if (!m_value) {
            m_value = std::make_unique<T>();
        }
        return *m_value;
    }

    bool empty() const { return !m_value || m_value->empty(); }
    auto size() const { return get().size(); }
    auto begin() const { return get().begin(); }
    auto end() const { return get().end(); }
    // Iterating a record that is not const changes nothing: no value is
    // made for it (an empty range of default iterators).
    auto begin() { return m_value ? m_value->begin() : typename T::iterator{}; }
    auto end() { return m_value ? m_value->end() : typename T::iterator{}; }
    void clear() noexcept { m_value.reset(); }

    template <typename... A> decltype(auto) at(A&&... a) const { return get().at(std::forward<A>(a)...); }
    template <typename... A> decltype(auto) count(A&&... a) const { return get().count(std::forward<A>(a)...); }
    template <typename... A> decltype(auto) contains(A&&... a) const { return get().contains(std::forward<A>(a)...); }
    template <typename... A> decltype(auto) find(A&&... a) const { return get().find(std::forward<A>(a)...); }
    decltype(auto) front() const { return get().front(); }
    decltype(auto) back() const { return get().back(); }
    decltype(auto) data() const { return get().data(); }
    decltype(auto) c_str() const { return get().c_str(); }
    template <typename K> decltype(auto) operator[](K&& key) const { return get()[std::forward<K>(key)]; }
    template <typename K> decltype(auto) operator[](K&& key) { return edit()[std::forward<K>(key)]; }
    template <typename... A> decltype(auto) push_back(A&&... a) { return edit().push_back(std::forward<A>(a)...); }
    template <typename... A> decltype(auto) emplace_back(A&&... a)
    {
        return edit().emplace_back(std::forward<A>(a)...);
    }
    template <typename... A> decltype(auto) insert(A&&... a) { return edit().insert(std::forward<A>(a)...); }
    template <typename... A> decltype(auto) erase(A&&... a) { return edit().erase(std::forward<A>(a)...); }

    friend bool operator==(const RareField& a, const RareField& b) { return a.get() == b.get(); }
    // Constrained by construction, not by `==` itself: checking `T == U`
    // here recurses through the tuples records compare with std::tie.
    template <typename U>
    requires(!std::is_same_v<U, RareField> && std::is_constructible_v<T, const U&>) friend bool
    operator==(const RareField& a, const U& b)
    {
        return a.get() == b;
    }

private:
    static const T& emptyValue()
    {
        static const T value{};
        return value;
    }
    void assign(T value)
    {
        if (value.empty()) {
            m_value.reset();
        } else {
            m_value = std::make_unique<T>(std::move(value));
        }
    }

    std::unique_ptr<T> m_value;
};

} // namespace typlark::core
