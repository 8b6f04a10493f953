// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/couch/CloudError.h"

#include "net/HttpClient.h"
#include "sync/couch/CouchDocument.h"

namespace typlark::sync::couch {

CloudError CloudError::network(int transferCode, std::string text)
{
    CloudError error;
    // Only unreachable and cancelled get codes of their own. Every other cause, certificate
    // failures included, becomes networkFailure.
    switch (net::causeOf(transferCode)) {
    case net::HttpFailure::Cause::unreachable:
        error.m_code = networkUnavailable;
        break;
    case net::HttpFailure::Cause::cancelled:
        error.m_code = cancelled;
        break;
    default:
        // Timeouts, resets, empty answers, TLS failures.
        error.m_code = networkFailure;
        break;
    }
    error.m_transferCode = transferCode;
    error.m_detail = std::move(text);
    return error;
}

CloudError CloudError::http(long status, std::string reason, bool databaseLevel)
{
    CloudError error;
    error.m_status = status;
    error.m_detail = std::move(reason);
    // Statuses with no code of their own keep their number. For example, a 500 gives code() ==
    // 500, and a 404 gives zoneNotFound only when databaseLevel is true.
    switch (status) {
    case 401:
        error.m_code = notAuthenticated;
        break;
    case 404:
        error.m_code = databaseLevel ? zoneNotFound : unknownItem;
        break;
    case 409:
        error.m_code = serverRecordChanged;
        break;
    case 429:
        error.m_code = requestRateLimited;
        break;
    case 503:
        error.m_code = serviceUnavailable;
        break;
    case 507:
        error.m_code = quotaExceeded;
        break;
    default:
        error.m_code = static_cast<int>(status);
        break;
    }
    return error;
}

CloudError CloudError::cancel()
{
    CloudError error;
    error.m_code = cancelled;
    // Uses the transport's own cancelled code, so describe() and net::causeOf read this error the
    // same way as a cancellation reported by the transport.
    error.m_transferCode = net::cancelledCode();
    error.m_detail = "cancelled";
    return error;
}

CloudError CloudError::notCouchDBAnswer(std::string detail)
{
    CloudError error;
    error.m_code = notCouchDB;
    error.m_detail = std::move(detail);
    return error;
}

std::string CloudError::logText() const
{
    // notCouchDB is tested first because it carries no status and would otherwise print as a
    // network error.
    if (m_code == notCouchDB) {
        return "not CouchDB (" + m_detail + ")";
    }
    if (m_status != 0) {
        return "HTTP " + std::to_string(m_status);
    }
    return "network (" + m_detail + ")";
}

bool CloudError::retryable() const
{
    // Only transport failures, 503, 429 and zoneBusy are retried on their own. A 401, 409 or 507
    // stays until something changes.
    switch (m_code) {
    case networkUnavailable:
    case networkFailure:
    case serviceUnavailable:
    case requestRateLimited:
    case zoneBusy:
        return true;
    default:
        return false;
    }
}

std::string CloudError::describe() const
{
    // Checked before the switch because a certificate failure arrives with code networkFailure and
    // would otherwise read as "Offline".
    if (m_status == 0 && net::causeOf(m_transferCode) == net::HttpFailure::Cause::certificate) {
        return "The CouchDB server's certificate could not be checked (" + m_detail
            + "). Changes are kept and sync once it can.";
    }
    switch (m_code) {
    case networkUnavailable:
    case networkFailure:
        return "Offline. Changes are kept and sync when this computer is back online.";
    case notAuthenticated:
        return "No CouchDB account is set up, or the server refused its name and password. Enter them under "
               "Settings \u25b8 Sync and sync starts by itself.";
    case quotaExceeded:
        return "Your CouchDB storage is full, so recent changes have not synced. They are safe on this computer.";
    case notCouchDB:
        return "The server at this address does not answer like a CouchDB server. Check the address under "
               "Settings \u25b8 Sync.";
    default:
        break;
    }
    // A status means the server was reached and answered with an error.
    if (m_status != 0) {
        return "The CouchDB server answered with an error (HTTP " + std::to_string(m_status)
            + "). Changes are kept and sync later.";
    }
    // With no status, the number shown is the code. For example, a cancellation reads "(20)".
    return "CouchDB could not be reached (" + std::to_string(m_code) + "). Changes are kept and sync later.";
}

} // namespace typlark::sync::couch
