// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/couch/CurlTransport.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>

#include <curl/curl.h>

namespace typlark::sync::couch {

namespace {

// Lets unique_ptr clean up the easy handle on every return path of perform.
struct EasyFree {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// Frees the whole header list once the request is done.
struct ListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Per-request state that the write, header and progress callbacks share through their user
// pointers.
struct Transfer {
    std::string body;
    std::size_t maxBody = 0;
    bool tooLarge = false;
    std::optional<std::chrono::seconds> retryAfter;
    const std::atomic<bool>* cancelled = nullptr;
};

// Appends one body chunk unless it would pass maxBody; returning 0 instead of the chunk's size
// makes libcurl end the transfer with an error, which perform then reports as too large.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    // Compared against the room left so that body.size() + bytes cannot overflow; body.size()
    // never exceeds maxBody, so the subtraction cannot wrap. With maxBody 100 and 90 bytes held, a
    // 20-byte chunk is refused.
    if (bytes > transfer->maxBody - transfer->body.size()) {
        transfer->tooLarge = true;
        return 0;
    }
    transfer->body.append(data, bytes);
    return bytes;
}

// Called once per header line, line ending included; only Retry-After is read, and every line is
// accepted.
std::size_t header(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    std::string line(data, bytes);
    // Lowercased so the header name matches in whatever case the server sends it.
    std::transform(line.begin(), line.end(), line.begin(), [](unsigned char c) { return std::tolower(c); });
    static constexpr std::string_view name = "retry-after:";
    if (line.rfind(name, 0) == 0) {
        std::size_t i = name.size();
        while (i < line.size() && line[i] == ' ') {
            ++i;
        }
        long long seconds = 0;
        bool any = false;
        // Stops adding digits once the value reaches a million, so it cannot overflow;
        // "Retry-After: 120" gives 120 s, and anything over a day is cut to 86,400 s.
        while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])) && seconds < 1'000'000) {
            seconds = seconds * 10 + (line[i] - '0');
            any = true;
            ++i;
        }
        // Only the seconds form; a date falls back to our own backoff.
        if (any) {
            transfer->retryAfter = std::chrono::seconds(std::min<long long>(seconds, 24 * 3600));
        }
    }
    return bytes;
}

// libcurl calls this repeatedly during the transfer and aborts it on a nonzero return, so setting
// the flag also stops a request already in flight, a long poll included.
int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* transfer = static_cast<const Transfer*>(user);
    return transfer->cancelled->load() ? 1 : 0;
}

// Zeroes the string's characters before emptying it; clear keeps the buffer, which then holds only
// zeros.
void wipe(std::string& secret)
{
    std::fill(secret.begin(), secret.end(), '\0');
    secret.clear();
}

} // namespace

CurlTransport::CurlTransport(std::string user, std::string password, std::size_t maxBody)
    : m_user(std::move(user))
    , m_password(std::move(password))
    , m_maxBody(maxBody)
{
    // curl_global_init must not run concurrently, so it runs once per process however many
    // transports are made.
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlTransport::~CurlTransport()
{
    wipe(m_password);
}

// Runs one blocking request; cancellation is checked before starting and polled while it runs.
CloudResult<HttpResponse> CurlTransport::perform(const HttpRequest& request, const std::atomic<bool>& cancelled)
{
    if (cancelled.load()) {
        return CloudError::cancel();
    }
    std::unique_ptr<CURL, EasyFree> handle(curl_easy_init());
    if (!handle) {
        return CloudError::network(CURLE_FAILED_INIT, "the request could not be prepared");
    }
    std::unique_ptr<curl_slist, ListFree> headers;
    // curl_slist_append returns the list's new head, so ownership is released for the call and
    // taken back on its result.
    const auto addHeader = [&headers](const char* line) { headers.reset(curl_slist_append(headers.release(), line)); };
    addHeader("Accept: application/json");
    if (!request.body.empty()) {
        addHeader("Content-Type: application/json");
    }
    // An empty Expect: stops libcurl from adding "Expect: 100-continue" to requests with a body
    // and waiting for an interim answer.
    addHeader("Expect:");

    Transfer transfer;
    transfer.maxBody = m_maxBody;
    transfer.cancelled = &cancelled;
    std::array<char, CURL_ERROR_SIZE> errorText{};
    CURL* curl = handle.get();
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    // With only a custom HEAD verb libcurl would wait for a body; NOBODY tells it none will come.
    if (request.method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    }
    // POST and PUT always get a body, so an empty one goes out with a zero Content-Length; libcurl
    // reads request.body in place, and it stays alive for the whole call.
    if (!request.body.empty() || request.method == "POST" || request.method == "PUT") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    // Basic auth is set only when a user is given; otherwise no credentials are sent.
    if (!m_user.empty()) {
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(curl, CURLOPT_USERNAME, m_user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, m_password.c_str());
    }
    // The request's deadline covers the whole transfer, and connecting must also finish within 15
    // s.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(request.timeout.count()));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 15000L);
    // Stops libcurl from using signals for its timeouts, as needed when requests run on worker
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Redirects are not followed, and only http and https may be used.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText.data());

    const CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK) {
        // Cancellation is checked first, since an abort by progress, or a flag set meanwhile, can
        // surface under another code.
        if (code == CURLE_ABORTED_BY_CALLBACK || cancelled.load()) {
            return CloudError::cancel();
        }
        if (transfer.tooLarge) {
            // No CouchDB answer sync asks for comes near the limit.
            return CloudError::notCouchDBAnswer("the server's answer is too large");
        }
        // Uses libcurl's detailed message when it wrote one, otherwise the generic text for the
        // code.
        return CloudError::network(code, errorText[0] ? std::string(errorText.data()) : curl_easy_strerror(code));
    }
    HttpResponse response;
    // Any completed exchange is returned with its status, error statuses included; the caller
    // decides what they mean.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    response.body = std::move(transfer.body);
    response.retryAfter = transfer.retryAfter;
    return response;
}

} // namespace typlark::sync::couch
