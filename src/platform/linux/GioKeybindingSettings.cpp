// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/GioKeybindingSettings.h"

#include <gio/gio.h>

#include <memory>

namespace typlark::platform {

namespace {

struct GCharFree {
    void operator()(void* p) const { g_free(p); }
};
struct StrvFree {
    void operator()(gchar** p) const { g_strfreev(p); }
};
struct ObjectUnref {
    void operator()(gpointer p) const { g_object_unref(p); }
};
struct SchemaUnref {
    void operator()(GSettingsSchema* p) const { g_settings_schema_unref(p); }
};
struct VariantUnref {
    void operator()(GVariant* p) const { g_variant_unref(p); }
};

void appendSchema(std::string& out, GSettingsSchemaSource* source, const char* id, const char* path)
{
    std::unique_ptr<GSettingsSchema, SchemaUnref> schema(g_settings_schema_source_lookup(source, id, TRUE));
    if (!schema)
        return;
    // A relocatable schema needs its path and a fixed one must not get one.
    const bool relocatable = g_settings_schema_get_path(schema.get()) == nullptr;
    if (relocatable != (path != nullptr))
        return;
    std::unique_ptr<GSettings, ObjectUnref> settings(g_settings_new_full(schema.get(), nullptr, path));
    std::unique_ptr<gchar*, StrvFree> keys(g_settings_schema_list_keys(schema.get()));
    for (gchar** key = keys.get(); key && *key; ++key) {
        std::unique_ptr<GVariant, VariantUnref> value(g_settings_get_value(settings.get(), *key));
        std::unique_ptr<gchar, GCharFree> printed(g_variant_print(value.get(), FALSE));
        out += id;
        if (path) {
            out += ':';
            out += path;
        }
        out += ' ';
        out += *key;
        out += ' ';
        out += printed.get();
        out += '\n';
    }
}

} // namespace

std::string GioKeybindingSettings::gnomeDump()
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source)
        return {};
    std::string out;
    for (const char* id : {"org.gnome.desktop.wm.keybindings", "org.gnome.shell.keybindings",
                           "org.gnome.mutter.keybindings", "org.gnome.settings-daemon.plugins.media-keys"})
        appendSchema(out, source, id, nullptr);

    std::unique_ptr<GSettingsSchema, SchemaUnref> mediaKeys(
        g_settings_schema_source_lookup(source, "org.gnome.settings-daemon.plugins.media-keys", TRUE));
    if (mediaKeys && g_settings_schema_has_key(mediaKeys.get(), "custom-keybindings")) {
        std::unique_ptr<GSettings, ObjectUnref> settings(g_settings_new_full(mediaKeys.get(), nullptr, nullptr));
        std::unique_ptr<gchar*, StrvFree> paths(g_settings_get_strv(settings.get(), "custom-keybindings"));
        for (gchar** path = paths.get(); path && *path; ++path)
            appendSchema(out, source, "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding", *path);
    }
    return out;
}

} // namespace typlark::platform
