// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/HttpClient.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <memory>

#include "net/CurlLibrary.h"

namespace typlark::net {

namespace {

// Runs one HTTP exchange through the lazily opened transfer library. perform() checks
// cancellation, builds an easy handle and a header list owned by unique_ptrs whose deleters call
// back into CurlLibrary, sets options, and points three callbacks at a stack Transfer. While the
// exchange runs, collect() caps and routes the body, header() picks out a seconds Retry-After, and
// progress() polls the cancel flag. Afterwards the header lines are zeroed, and either the result
// code becomes an HttpFailure or the status, content type, body and Retry-After become the
// response. The deleters assume CurlLibrary::get() is non-null, which perform checks before any
// handle exists.
struct EasyFree {
    void operator()(CURL* handle) const { CurlLibrary::get()->easyCleanup(handle); }
};

struct ListFree {
    void operator()(curl_slist* list) const { CurlLibrary::get()->slistFreeAll(list); }
};

// State shared by the three callbacks of one exchange; it lives on perform's stack for exactly the
// length of easyPerform.
struct Transfer {
    const HttpRequest* request = nullptr;
    CURL* handle = nullptr;
    std::string body;
    // Bytes kept so far, whether they went to `received` or to `body`; collect measures the cap
    // against this.
    std::uint64_t bodyBytes = 0;
    bool lengthAnnounced = false;
    // Set when a fail-mode overflow ended the transfer, so perform can tell it from the write
    // error the library reports.
    bool tooLarge = false;
    std::optional<std::chrono::seconds> retryAfter;
};

// Runs from collect before each piece; only the first call does anything. An unknown length (the
// library gives -1) or 0 produces no call, and a response with no body never reaches collect, so
// nothing is announced then.
void announceLength(Transfer& transfer)
{
    if (transfer.lengthAnnounced) {
        return;
    }
    // Set before the query, so an unknown length is not asked for again on later pieces.
    transfer.lengthAnnounced = true;
    curl_off_t length = -1;
    if (transfer.request->announcedLength
        && CurlLibrary::get()->easyGetinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK
        && length > 0) {
        transfer.request->announcedLength(static_cast<std::uint64_t>(length));
    }
}

// Write callback. Example: maxBody 10, 8 kept, 5 arrive, so room is 2. In fail mode it returns 0
// and the library aborts. In cut mode it keeps 2 and returns 5, and later pieces find room 0 and
// are dropped.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    const HttpRequest& request = *transfer.request;
    const std::size_t bytes = size * count;
    announceLength(transfer);
    std::size_t kept = bytes;
    const std::uint64_t room = request.maxBody - std::min(request.maxBody, transfer.bodyBytes);
    if (bytes > room) {
        if (request.overflow == HttpRequest::Overflow::fail) {
            transfer.tooLarge = true;
            return 0; // ends the transfer
        }
        kept = static_cast<std::size_t>(room);
    }
    transfer.bodyBytes += kept;
    if (kept > 0) {
        if (request.received) {
            request.received(std::string_view(data, kept));
        } else {
            transfer.body.append(data, kept);
        }
    }
    // Returning the full count rather than `kept` is what lets a cut transfer read on; any other
    // number ends it.
    return bytes;
}

// Called once per header line; when redirects are followed, a Retry-After line from a later
// response replaces an earlier one.
std::size_t header(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    static constexpr std::string_view name = "retry-after:";
    if (bytes < name.size()) {
        return bytes;
    }
    std::string line(data, bytes);
    // Lower-casing the copy makes the name match in any case; the digits read below are
    // unaffected.
    std::transform(line.begin(), line.end(), line.begin(), [](unsigned char c) { return std::tolower(c); });
    if (line.rfind(name, 0) == 0) {
        std::size_t i = name.size();
        while (i < line.size() && line[i] == ' ') {
            ++i;
        }
        long long seconds = 0;
        bool any = false;
        // The loop stops once the value reaches a million, so a long digit run cannot overflow.
        // "Retry-After: 120\r\n" reads 120 and stops at '\r'; "99999999" stops at 9999999, which
        // is then clamped to 86400.
        while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])) && seconds < 1'000'000) {
            seconds = seconds * 10 + (line[i] - '0');
            any = true;
            ++i;
        }
        // Only the seconds form; a date falls back to the caller's own backoff.
        if (any) {
            transfer.retryAfter = std::chrono::seconds(std::min<long long>(seconds, 24 * 3600));
        }
    }
    return bytes;
}

// Transfer-info callback. A nonzero return makes the library abort with CURLE_ABORTED_BY_CALLBACK;
// a null flag never cancels.
int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto& transfer = *static_cast<const Transfer*>(user);
    const std::atomic<bool>* cancelled = transfer.request->cancelled;
    return cancelled != nullptr && cancelled->load() ? 1 : 0;
}

// Overwrites the list's own copies of the header lines with zeros before ListFree releases the
// list.
void wipe(curl_slist* lines)
{
    for (curl_slist* line = lines; line != nullptr; line = line->next) {
        std::fill(line->data, line->data + std::strlen(line->data), '\0');
    }
}

HttpFailure failure(HttpFailure::Cause cause, int code, std::string text)
{
    return HttpFailure{cause, code, std::move(text)};
}

} // namespace

// Anything not listed, including write errors and status failures from failOnHttpError, counts as
// other.
HttpFailure::Cause causeOf(int code)
{
    switch (code) {
    case CURLE_ABORTED_BY_CALLBACK:
        return HttpFailure::Cause::cancelled;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return HttpFailure::Cause::unreachable;
    case CURLE_OPERATION_TIMEDOUT:
        return HttpFailure::Cause::timedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return HttpFailure::Cause::certificate;
    default:
        return HttpFailure::Cause::other;
    }
}

int cancelledCode()
{
    return CURLE_ABORTED_BY_CALLBACK;
}

HttpResult perform(const HttpRequest& request)
{
    // Checked before CurlLibrary::get(), so a request cancelled in advance never loads the
    // library.
    if (request.cancelled != nullptr && request.cancelled->load()) {
        return failure(HttpFailure::Cause::cancelled, CURLE_ABORTED_BY_CALLBACK, "cancelled");
    }
    const CurlLibrary* library = CurlLibrary::get();
    if (!library) {
        return failure(HttpFailure::Cause::couldNotStart, CURLE_FAILED_INIT, CurlLibrary::error());
    }
    std::unique_ptr<CURL, EasyFree> handle(library->easyInit());
    if (!handle) {
        return failure(HttpFailure::Cause::couldNotStart, CURLE_FAILED_INIT, "the request could not be prepared");
    }
    CURL* curl = handle.get();

    std::unique_ptr<curl_slist, ListFree> headers;
    // The list is released into the append and taken back from its result, because the head it
    // returns can differ from the one passed in: the first append turns null into a list.
    const auto addHeader = [&headers, library](const std::string& line) {
        headers.reset(library->slistAppend(headers.release(), line.c_str()));
    };
    for (const std::string& line : request.headers) {
        addHeader(line);
    }
    if (request.body) {
        addHeader("Expect:"); // send the body at once, no 100-continue round
    }

    Transfer transfer;
    transfer.request = &request;
    transfer.handle = curl;
    std::array<char, CURL_ERROR_SIZE> errorText{};

    library->easySetopt(curl, CURLOPT_URL, request.url.c_str());
    if (request.method == "HEAD") {
        library->easySetopt(curl, CURLOPT_NOBODY, 1L);
    }
    // A PUT or POST without a body still goes through POSTFIELDS, with "" and size 0.
    const bool sendsBody = request.body.has_value() || request.method == "POST" || request.method == "PUT";
    if (sendsBody) {
        // The request outlives the transfer: its body is sent in place.
        library->easySetopt(curl, CURLOPT_POSTFIELDS, request.body ? request.body->data() : "");
        // An explicit size sends a body containing zero bytes whole, rather than stopping at the
        // first one.
        library->easySetopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body ? request.body->size() : 0));
    }
    // GET, POST with a body and HEAD are the library's own; any other method
    // is named (a redirect would keep it, so only where none is followed).
    const bool ownMethod = request.method == "HEAD" || (request.method == "GET" && !sendsBody)
        || (request.method == "POST" && sendsBody);
    // Example: PUT sets POSTFIELDS, which makes the library send POST, so CUSTOMREQUEST names it
    // PUT again; DELETE, or a GET with a body, is also named here.
    if (!ownMethod) {
        library->easySetopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (headers) {
        library->easySetopt(curl, CURLOPT_HTTPHEADER, headers.get());
    }
    if (!request.user.empty()) {
        library->easySetopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        library->easySetopt(curl, CURLOPT_USERNAME, request.user.c_str());
        library->easySetopt(curl, CURLOPT_PASSWORD, request.password.c_str());
    }
    if (!request.userAgent.empty()) {
        library->easySetopt(curl, CURLOPT_USERAGENT, request.userAgent.c_str());
    }
    // A negative timeout is clamped to 0, which the library takes as no limit.
    library->easySetopt(curl, CURLOPT_TIMEOUT_MS, long(std::max<std::int64_t>(0, request.timeout.count())));
    if (request.connectTimeout.count() > 0) {
        library->easySetopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(request.connectTimeout.count()));
    }
    // perform runs on worker threads; this keeps the library from using signals for its timeouts.
    library->easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    library->easySetopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    library->easySetopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    library->easySetopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    if (request.maxRedirects > 0) {
        library->easySetopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        library->easySetopt(curl, CURLOPT_MAXREDIRS, request.maxRedirects);
        // Redirect targets are held to the same two schemes, so a Location cannot move the
        // exchange to another protocol.
        library->easySetopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    } else {
        library->easySetopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    }
    if (request.failOnHttpError) {
        // A status of 400 or more then ends the exchange with an error code, which causeOf maps to
        // other.
        library->easySetopt(curl, CURLOPT_FAILONERROR, 1L);
    }
    library->easySetopt(curl, CURLOPT_WRITEFUNCTION, collect);
    library->easySetopt(curl, CURLOPT_WRITEDATA, &transfer);
    library->easySetopt(curl, CURLOPT_HEADERFUNCTION, header);
    library->easySetopt(curl, CURLOPT_HEADERDATA, &transfer);
    // Without this, progress is never called and cancellation would only be seen after the
    // exchange.
    library->easySetopt(curl, CURLOPT_NOPROGRESS, 0L);
    library->easySetopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
    library->easySetopt(curl, CURLOPT_XFERINFODATA, &transfer);
    library->easySetopt(curl, CURLOPT_ERRORBUFFER, errorText.data());

    const CURLcode code = library->easyPerform(curl);
    // Wiped before the result is examined, so every path clears the lines.
    wipe(headers.get());
    if (code != CURLE_OK) {
        // The buffer's message names the specific problem; the generic sentence for the code is
        // the fallback.
        std::string text = errorText[0] != '\0' ? std::string(errorText.data())
                                                : std::string(library->easyStrerror(code));
        // A flag set near the end may surface as another error, such as a timeout; it is still
        // reported as a cancellation, with the cancellation code.
        if (code == CURLE_ABORTED_BY_CALLBACK || (request.cancelled != nullptr && request.cancelled->load())) {
            return failure(HttpFailure::Cause::cancelled, CURLE_ABORTED_BY_CALLBACK, std::move(text));
        }
        // Checked before causeOf, which would otherwise report the resulting write error as other.
        if (transfer.tooLarge) {
            return failure(HttpFailure::Cause::tooLarge, code, std::move(text));
        }
        return failure(causeOf(code), code, std::move(text));
    }
    HttpResponse response;
    library->easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    char* type = nullptr;
    // The string belongs to the handle, so it is copied before the handle is freed on return.
    if (library->easyGetinfo(curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr) {
        response.contentType = type;
    }
    // Stays empty when `received` took the pieces.
    response.body = std::move(transfer.body);
    response.retryAfter = transfer.retryAfter;
    return response;
}

} // namespace typlark::net
