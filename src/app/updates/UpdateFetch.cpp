// SPDX-License-Identifier: GPL-3.0-or-later
#include "UpdateFetch.h"

#include "net/HttpClient.h"

namespace typlark::app::updates {

// Builds one GET from the options and collects the body piece by piece into result through the
// received callback, reporting each piece's size to options.received as well. Only the content
// type is copied from the answer afterwards.
UpdateFetch::Result UpdateFetch::get(const std::string& url, const Options& options)
{
    Body result;
    net::HttpRequest request;
    request.url = url;
    request.userAgent = options.userAgent;
    request.maxRedirects = 5;
    request.connectTimeout = std::chrono::seconds(30);
    request.timeout = std::chrono::seconds(options.timeoutSeconds);
    request.failOnHttpError = true;
    request.maxBody = options.maxBytes;
    request.cancelled = options.cancelled;
    request.announcedLength = options.expectedLength;
    request.received = [&result, &options](std::string_view piece) {
        result.bytes.append(piece.data(), static_cast<qsizetype>(piece.size()));
        if (options.received) {
            options.received(piece.size());
        }
    };
    net::HttpResult answer = net::perform(request);
    if (!answer) {
        // Cancellation, an oversized body and a failed start get fixed sentences, and only
        // cancellation sets the cancelled flag so callers can tell it apart. Every other cause
        // passes the client's own text through.
        switch (answer.error().cause) {
        case net::HttpFailure::Cause::cancelled:
            return Error{"cancelled", true};
        case net::HttpFailure::Cause::tooLarge:
            return Error{"the download is larger than expected"};
        case net::HttpFailure::Cause::couldNotStart:
            return Error{"the download could not start"};
        default:
            return Error{answer.error().text};
        }
    }
    result.contentType = answer.value().contentType;
    return result;
}

} // namespace typlark::app::updates
