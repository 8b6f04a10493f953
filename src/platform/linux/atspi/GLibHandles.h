// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <string>

namespace typlark::platform::atspi {

// Owning pointers for the GLib objects and values the AT-SPI client uses.
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes a new reference on `object` (which may be null).
template <typename T> GObjectPtr<T> retained(T* object)
{
    return GObjectPtr<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

struct GVariantUnref {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

struct GFree {
    void operator()(gpointer data) const { g_free(data); }
};
template <typename T> using GMallocPtr = std::unique_ptr<T, GFree>;

// A GError out-parameter that frees itself.
class GErrorSlot {
public:
    GErrorSlot() = default;
    GErrorSlot(const GErrorSlot&) = delete;
    GErrorSlot& operator=(const GErrorSlot&) = delete;
    ~GErrorSlot() { clear(); }

    GError** out()
    {
        clear();
        return &m_error;
    }
    bool failed() const { return m_error != nullptr; }
    std::string message() const { return m_error ? m_error->message : std::string(); }

private:
    void clear()
    {
        if (m_error) {
            g_error_free(m_error);
            m_error = nullptr;
        }
    }

    GError* m_error = nullptr;
};

// A string the client allocated, copied out and freed; empty for null.
inline std::string takeString(gchar* text)
{
    GMallocPtr<gchar> owned(text);
    return owned ? std::string(owned.get()) : std::string();
}

} // namespace typlark::platform::atspi
