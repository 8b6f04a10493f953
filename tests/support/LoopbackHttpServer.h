// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// A one-connection-at-a-time HTTP server on 127.0.0.1 for client tests: it
// records each request and answers with the canned response, or the one set
// for the request's path. Every wait is bounded, and the server stops with
// the test.
class LoopbackHttpServer {
public:
    struct Request {
        std::string method;
        std::string path;
        std::map<std::string, std::string> headers; // names lower-cased
        std::string body;
    };

    struct Response {
        // A constructor rather than aggregate braces, so the tests' {status,
        // body} answers need not spell out every later field.
        Response(int status = 200, std::string body = {}, bool stall = false, std::string headers = {})
            : status(status)
            , body(std::move(body))
            , stall(stall)
            , headers(std::move(headers))
        {
        }
        int status = 200;
        std::string body;
        // Hold the answer back until the client gives up (at most 10 s).
        bool stall = false;
        // More header lines, each ending in "\r\n".
        std::string headers;
        // Wait this long before answering (cut short when the server stops).
        std::chrono::milliseconds delay{0};
    };

    LoopbackHttpServer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free port, so parallel test binaries do not collide.
        address.sin_port = 0;
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 4);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        // getsockname() fills `address` with the bound address, and its port is the one base() and
        // url() report.
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }

    // serve() polls with a 50 ms timeout and checks m_stop between connections, so join() returns
    // soon after, unless a connection is still being read. The listener is closed only after the
    // thread no longer polls it.
    ~LoopbackHttpServer()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    std::string url(const std::string& path) const { return base() + path; }

    // The answer to every path not given one of its own.
    void respond(Response response)
    {
        // The serving thread reads m_response and m_byPath under the same mutex.
        std::lock_guard lock(m_mutex);
        m_response = std::move(response);
    }
    void respond(const std::string& path, Response response)
    {
        std::lock_guard lock(m_mutex);
        // A later answer for the same path replaces the earlier one.
        m_byPath.insert_or_assign(path, std::move(response));
    }

    std::vector<Request> requests() const
    {
        std::lock_guard lock(m_mutex);
        // Returns a copy, so the caller's snapshot does not change as more requests arrive.
        return m_requests;
    }
    int requestsFor(const std::string& path) const
    {
        std::lock_guard lock(m_mutex);
        // Matches the path exactly as it appeared in the request line, query string included.
        return int(std::count_if(m_requests.begin(), m_requests.end(),
                                 [&](const Request& request) { return request.path == path; }));
    }

private:
    // True when poll() reports an event within `ms`. Hang-up events are reported even though they
    // were not requested, so a closed peer also counts as readable, and the recv() that follows
    // returns 0.
    static bool readable(int fd, int ms)
    {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, ms) > 0;
    }

    void serve()
    {
        // Even if it is never stopped, the loop ends after 120 s and stops accepting connections.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!m_stop && std::chrono::steady_clock::now() < end) {
            if (!readable(m_listener, 50)) {
                continue;
            }
            // Each connection is handled to its end before the next accept(). Others wait in the
            // backlog of 4.
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                continue;
            }
            handle(client);
            ::close(client);
        }
    }

    // Reads until the blank line after the headers plus content-length body bytes have arrived, or
    // until 10 s pass. For example, with "\r\n\r\n" at index 100 and Content-Length 5, the loop
    // stops once data holds at least 109 bytes.
    void handle(int client)
    {
        std::string data;
        std::size_t headerEnd = std::string::npos;
        std::size_t contentLength = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + contentLength) {
                break;
            }
            if (!readable(client, 100)) {
                continue;
            }
            char buffer[8192];
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            // If the peer closes or recv() fails before the request is complete, nothing is
            // recorded and nothing is answered.
            if (n <= 0) {
                return;
            }
            data.append(buffer, std::size_t(n));
            // The head is parsed only once, at the first chunk that contains the blank line.
            if (headerEnd == std::string::npos && (headerEnd = data.find("\r\n\r\n")) != std::string::npos) {
                const auto head = parseHead(data.substr(0, headerEnd));
                m_current = head;
                if (const auto found = head.headers.find("content-length"); found != head.headers.end()) {
                    contentLength = std::stoul(found->second);
                }
            }
        }
        // If no full head arrived within the deadline, the connection is dropped without a record.
        if (headerEnd == std::string::npos) {
            return;
        }
        // substr() clamps at the data received, so a body cut short by the deadline is recorded as
        // far as it arrived.
        m_current.body = data.substr(headerEnd + 4, contentLength);
        Response response;
        {
            std::lock_guard lock(m_mutex);
            // The request is recorded before any delay or stall, so the test can see it while the
            // answer is still held back.
            m_requests.push_back(m_current);
            const auto own = m_byPath.find(m_current.path);
            // A path's own answer wins over the default. It is copied under the lock, so a
            // respond() made after this point does not change this reply.
            response = own != m_byPath.end() ? own->second : m_response;
        }
        const auto answerAt = std::chrono::steady_clock::now() + response.delay;
        // The delay is slept in 10 ms steps that check m_stop, so stopping the server cuts it
        // short.
        while (!m_stop && std::chrono::steady_clock::now() < answerAt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (response.stall) {
            // Until the client hangs up.
            const auto stallEnd = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            char byte;
            while (!m_stop && std::chrono::steady_clock::now() < stallEnd) {
                // A readable socket whose recv() gives 0 or an error means the client has hung up,
                // and the stall ends.
                if (readable(client, 50) && ::recv(client, &byte, 1, 0) <= 0) {
                    break;
                }
            }
            return;
        }
        // The extra header lines from the Response go in verbatim between the fixed ones. The send
        // uses MSG_NOSIGNAL, so a client that has already gone makes send() fail instead of
        // raising SIGPIPE in the test process.
        const std::string answer = "HTTP/1.1 " + std::to_string(response.status)
            + " X\r\nContent-Type: application/json\r\n" + response.headers + "Content-Length: "
            + std::to_string(response.body.size()) + "\r\nConnection: close\r\n\r\n" + response.body;
        ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
    }

    // Splits the request line at its spaces: "GET /a?b=1 HTTP/1.1" gives method "GET" and path
    // "/a?b=1". Each "Name: value" line is stored with its name lower-cased and leading spaces
    // stripped from the value. Lines without a colon are skipped, and a repeated header keeps its
    // last value.
    static Request parseHead(const std::string& head)
    {
        Request request;
        std::size_t lineEnd = head.find("\r\n");
        const std::string first = head.substr(0, lineEnd);
        const auto space = first.find(' ');
        request.method = first.substr(0, space);
        request.path = first.substr(space + 1, first.find(' ', space + 1) - space - 1);
        while (lineEnd != std::string::npos) {
            const std::size_t start = lineEnd + 2;
            lineEnd = head.find("\r\n", start);
            const std::string line = head.substr(start,
                                                 lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
            const auto colon = line.find(':');
            if (colon == std::string::npos) {
                continue;
            }
            std::string name = line.substr(0, colon);
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
            std::string value = line.substr(colon + 1);
            // For a value of only spaces, find_first_not_of gives npos and the whole value is
            // erased.
            value.erase(0, value.find_first_not_of(' '));
            request.headers[name] = value;
        }
        return request;
    }

    int m_listener = -1;
    int m_port = 0;
    // Atomic because the test thread sets it while the serving thread reads it.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    Response m_response;
    std::map<std::string, Response> m_byPath;
    std::vector<Request> m_requests;
    // Touched only by the serving thread; it is copied into m_requests under the mutex.
    Request m_current;
};
