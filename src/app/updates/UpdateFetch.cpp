// SPDX-License-Identifier: GPL-3.0-or-later
#include "UpdateFetch.h"

#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace typlark::app::updates {

namespace {

struct Transfer {
    const UpdateFetch::Options* options = nullptr;
    UpdateFetch::Body* result = nullptr;
    bool lengthReported = false;
    bool tooLarge = false;
    CURL* handle = nullptr;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* context)
{
    auto* t = static_cast<Transfer*>(context);
    const std::size_t bytes = size * count;
    if (!t->lengthReported) {
        t->lengthReported = true;
        curl_off_t length = -1;
        if (curl_easy_getinfo(t->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0
            && t->options->expectedLength) {
            t->options->expectedLength(static_cast<std::uint64_t>(length));
        }
    }
    if (static_cast<std::uint64_t>(t->result->bytes.size()) + bytes > t->options->maxBytes) {
        t->tooLarge = true;
        return 0;
    }
    t->result->bytes.append(data, static_cast<qsizetype>(bytes));
    if (t->options->received) {
        t->options->received(bytes);
    }
    return bytes;
}

int progress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* t = static_cast<Transfer*>(context);
    return t->options->cancelled != nullptr && t->options->cancelled->load() ? 1 : 0;
}

struct EasyFree {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

} // namespace

UpdateFetch::Result UpdateFetch::get(const std::string& url, const Options& options)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    Body result;
    std::unique_ptr<CURL, EasyFree> handle(curl_easy_init());
    if (!handle) {
        return Error{"the download could not start"};
    }
    Transfer transfer{&options, &result, false, false, handle.get()};
    std::string errorText(CURL_ERROR_SIZE, '\0');
    CURL* curl = handle.get();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, options.userAgent.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, options.timeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText.data());
    const CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_ABORTED_BY_CALLBACK) {
        return Error{"cancelled", true};
    }
    if (transfer.tooLarge) {
        return Error{"the download is larger than expected"};
    }
    if (code != CURLE_OK) {
        return Error{errorText[0] != '\0' ? std::string(errorText.c_str()) : std::string(curl_easy_strerror(code))};
    }
    char* type = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr) {
        result.contentType = type;
    }
    return result;
}

} // namespace typlark::app::updates
