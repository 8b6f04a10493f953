// SPDX-License-Identifier: GPL-3.0-or-later
#include "GioTextEditorLauncher.h"

#include <gio/gio.h>

#include <memory>

namespace typlark::platform {

namespace {

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T> using GObjectHandle = std::unique_ptr<T, ObjectUnref>;

} // namespace

bool GioTextEditorLauncher::available() const
{
    return GObjectHandle<GAppInfo>(g_app_info_get_default_for_type("text/plain", FALSE)) != nullptr;
}

std::optional<std::string> GioTextEditorLauncher::open(const std::filesystem::path& file)
{
    GObjectHandle<GAppInfo> app(g_app_info_get_default_for_type("text/plain", FALSE));
    if (!app) {
        return std::nullopt;
    }
    const char* id = g_app_info_get_id(app.get());
    if (id == nullptr) {
        return std::nullopt;
    }
    GObjectHandle<GFile> target(file.empty() ? nullptr : g_file_new_for_path(file.c_str()));
    GList files{target.get(), nullptr, nullptr};
    GError* error = nullptr;
    if (!g_app_info_launch(app.get(), target ? &files : nullptr, nullptr, &error)) {
        g_clear_error(&error);
        return std::nullopt;
    }
    std::string appId = id;
    constexpr std::string_view suffix = ".desktop";
    if (appId.ends_with(suffix)) {
        appId.resize(appId.size() - suffix.size());
    }
    return appId;
}

} // namespace typlark::platform
