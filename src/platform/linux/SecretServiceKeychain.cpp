// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/SecretServiceKeychain.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/linux/SecretLibrary.h"
#include "platform/linux/atspi/GLibHandles.h"

namespace typlark::platform {

namespace {

const SecretSchema* schema()
{
    static const SecretSchema value = {
        "com.fernquist.typlark.ApiKey",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &value;
}

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct HashFree {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};

struct ListFree {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};

// A missing daemon shows up as a D-Bus error about the name or the
// activation, a missing session bus as an I/O error of the connection;
// everything else is a failure of the store itself.
bool noService(const GError* error)
{
    if (error && error->domain == G_IO_ERROR) {
        return true;
    }
    return error && error->domain == G_DBUS_ERROR
        && (error->code == G_DBUS_ERROR_SERVICE_UNKNOWN || error->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER
            || error->code == G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND || error->code == G_DBUS_ERROR_SPAWN_EXEC_FAILED
            || error->code == G_DBUS_ERROR_NO_SERVER || error->code == G_DBUS_ERROR_FILE_NOT_FOUND);
}

// A secret-store call can wait on an unlock prompt nobody sees; the
// watchdog cancels it after 30 s so the caller gets "no key" instead of
// hanging for good.
class Watchdog {
public:
    Watchdog()
        : m_cancellable(g_cancellable_new())
    {
        m_thread = std::thread([this] {
            std::unique_lock lock(m_mutex);
            if (!m_done.wait_for(lock, std::chrono::seconds(30), [this] { return m_finished; })) {
                g_cancellable_cancel(m_cancellable.get());
            }
        });
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    GCancellable* cancellable() const { return m_cancellable.get(); }

private:
    atspi::GObjectPtr<GCancellable> m_cancellable;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

} // namespace

SecretServiceKeychain::SecretServiceKeychain(std::string service)
    : m_service(std::move(service))
{
}

std::optional<std::string> SecretServiceKeychain::read(std::string_view account)
{
    const SecretLibrary* library = SecretLibrary::get();
    if (!library) {
        return std::nullopt;
    }
    const std::string name(account);
    GError* raw = nullptr;
    Watchdog watchdog;
    gchar* secret = library->passwordLookupSync(schema(), watchdog.cancellable(), &raw, "service", m_service.c_str(),
                                                "account", name.c_str(), nullptr);
    ErrorPtr error(raw);
    if (!secret) {
        return std::nullopt;
    }
    std::string value(secret);
    library->passwordFree(secret);
    if (!g_utf8_validate(value.data(), gssize(value.size()), nullptr)) {
        return std::nullopt;
    }
    return value;
}

core::Result<void, KeychainError> SecretServiceKeychain::write(std::string_view account, std::string_view value)
{
    const SecretLibrary* library = SecretLibrary::get();
    if (!library) {
        KeychainError failure;
        failure.code = KeychainError::Code::failed;
        failure.detail = SecretLibrary::error();
        return failure;
    }
    const std::string name(account);
    GError* raw = nullptr;
    Watchdog watchdog;
    if (value.empty()) {
        // Nothing removed and no error means there was nothing to remove.
        library->passwordClearSync(schema(), watchdog.cancellable(), &raw, "service", m_service.c_str(), "account",
                                   name.c_str(), nullptr);
    } else {
        const std::string secret(value);
        const std::string label = "Typlark: " + name;
        library->passwordStoreSync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                   watchdog.cancellable(), &raw, "service", m_service.c_str(), "account", name.c_str(),
                                   nullptr);
    }
    ErrorPtr error(raw);
    if (!error) {
        return {};
    }
    KeychainError failure;
    failure.code = noService(error.get()) ? KeychainError::Code::noSecretService : KeychainError::Code::failed;
    failure.detail = error->message ? error->message : "";
    return failure;
}

bool SecretServiceKeychain::has(std::string_view account)
{
    const SecretLibrary* library = SecretLibrary::get();
    if (!library) {
        return false;
    }
    const std::string name(account);
    GError* raw = nullptr;
    // Opening the service never prompts; neither does a search without the
    // unlock flag. A locked item would need the user, so it counts as absent.
    atspi::GObjectPtr<SecretService> service(library->serviceGetSync(SECRET_SERVICE_NONE, nullptr, &raw));
    ErrorPtr error(raw);
    if (!service) {
        return false;
    }
    std::unique_ptr<GHashTable, HashFree> attributes(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(attributes.get(), const_cast<char*>("service"), const_cast<char*>(m_service.c_str()));
    g_hash_table_insert(attributes.get(), const_cast<char*>("account"), const_cast<char*>(name.c_str()));
    raw = nullptr;
    std::unique_ptr<GList, ListFree> items(
        library->serviceSearchSync(service.get(), schema(), attributes.get(), SECRET_SEARCH_NONE, nullptr, &raw));
    ErrorPtr searchError(raw);
    for (GList* item = items.get(); item; item = item->next) {
        // A plain cast: the checked one would call into the library for its
        // type, and the search gives items only.
        if (!library->itemGetLocked(static_cast<SecretItem*>(item->data))) {
            return true;
        }
    }
    return false;
}

} // namespace typlark::platform
