// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace typlark::app::updates::testing {

// A tiny HTTP/1.0 server on 127.0.0.1 for the updater's tests: serves bytes
// by path, can wait before answering, and can cut a body short.
class LoopbackServer {
public:
    // A Response is set per path through serve. A path without one gets a 404 with an empty body.
    struct Response {
        std::string body;
        // The delay is counted from when the request headers have been read, and it ends early
        // once the server is stopping.
        std::chrono::milliseconds delay{0};
        std::size_t cutAfter = std::string::npos; // send the full length header, then only this much
    };

    LoopbackServer()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // sin_port stays 0, so the kernel picks a free port, which getsockname reads back.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_socket, 16);
        socklen_t length = sizeof address;
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // The thread starts last, once the socket listens and m_port is known.
        m_thread = std::thread([this] { run(); });
    }
    ~LoopbackServer()
    {
        // run sees the flag within one 50 ms poll or one 10 ms delay step, so join never waits out
        // a long delay. The socket is closed only after the thread has finished with it.
        m_stop = true;
        m_thread.join();
        ::close(m_socket);
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
    void serve(const std::string& path, Response response)
    {
        const std::lock_guard lock(m_mutex);
        m_responses[path] = std::move(response);
    }
    int requests(const std::string& path)
    {
        const std::lock_guard lock(m_mutex);
        // operator[] gives 0 for a path that was never asked for.
        return m_counts[path];
    }
    std::string lastUserAgent()
    {
        const std::lock_guard lock(m_mutex);
        return m_userAgent;
    }

private:
    void run()
    {
        while (!m_stop) {
            pollfd wait{m_socket, POLLIN, 0};
            // Polling with a 50 ms timeout instead of a blocking accept lets the loop notice
            // m_stop.
            if (::poll(&wait, 1, 50) <= 0) {
                continue;
            }
            // Connections are served one at a time, so a delayed answer holds back every other
            // request.
            const int client = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                continue;
            }
            std::string request;
            char buffer[4096];
            // Reading stops at the blank line after the headers; a request body is never read.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    break;
                }
                request.append(buffer, static_cast<std::size_t>(n));
            }
            // For a request line such as "GET /feed.xml HTTP/1.0", start is 4 and path is
            // "/feed.xml", with any query string kept in it.
            const auto start = request.find(' ') + 1;
            const std::string path = request.substr(start, request.find(' ', start) - start);
            Response response;
            bool found = false;
            {
                const std::lock_guard lock(m_mutex);
                ++m_counts[path];
                if (const auto at = request.find("User-Agent: "); at != std::string::npos) {
                    // 12 is the length of "User-Agent: ", and the value runs to the end of that
                    // header line.
                    m_userAgent = request.substr(at + 12, request.find("\r\n", at) - at - 12);
                }
                if (const auto it = m_responses.find(path); it != m_responses.end()) {
                    // The response is copied under the lock, so the wait and the sends below run
                    // without it while serve may change the map.
                    response = it->second;
                    found = true;
                }
            }
            const auto until = std::chrono::steady_clock::now() + response.delay;
            while (!m_stop && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            std::string head = found ? "HTTP/1.0 200 OK\r\n" : "HTTP/1.0 404 Not Found\r\n";
            // The announced length is always the full body, even when cutAfter sends less. A
            // 1000-byte body with cutAfter 300 announces 1000 and sends 300, so the client sees
            // the connection close early. MSG_NOSIGNAL keeps a client that hung up from raising
            // SIGPIPE.
            head += "Content-Length: " + std::to_string(found ? response.body.size() : 0) + "\r\n\r\n";
            ::send(client, head.data(), head.size(), MSG_NOSIGNAL);
            const std::size_t send = std::min(response.body.size(), response.cutAfter);
            if (found) {
                ::send(client, response.body.data(), send, MSG_NOSIGNAL);
            }
            ::close(client);
        }
    }

    int m_socket = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::map<std::string, Response> m_responses;
    std::map<std::string, int> m_counts;
    // Only the most recent request's agent is kept.
    std::string m_userAgent;
};

} // namespace typlark::app::updates::testing
