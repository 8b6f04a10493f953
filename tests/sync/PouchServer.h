// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/StoreTempDir.h"
#include "sync/couch/CouchServer.h"
#include "sync/couch/NetTransport.h"

namespace typlark::test {

// A CouchDB-protocol server (pouchdb-server, in memory) on a loopback port,
// stopped by pid when it goes. Most tests share one, started for the tests
// of one binary; a test that needs a server to come later starts its own.
class PouchServer {
public:
    static PouchServer& shared()
    {
        static PouchServer server(freePort());
        return server;
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    bool ready() const { return m_ready; }

    ~PouchServer()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }

    // Starts the server and waits until it answers.
    explicit PouchServer(int onPort)
        : m_port(onPort)
    {
        const std::string program = TYPLARK_POUCHDB_SERVER;
        if (!std::filesystem::exists(program)) {
            ADD_FAILURE() << program << " is missing: run scripts/deps.sh";
            return;
        }
        const std::string port = std::to_string(m_port);
        const std::string folder = m_folder.path().string();
        m_pid = ::fork();
        if (m_pid == 0) {
            // Its config.json and log.txt go into a folder of its own.
            if (::chdir(folder.c_str()) != 0) {
                ::_exit(127);
            }
            ::execl(program.c_str(), program.c_str(), "--in-memory", "--host", "127.0.0.1", "--port", port.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        auto transport = std::make_shared<sync::couch::NetTransport>("", "");
        sync::couch::CouchServer probe(url(), transport);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < deadline) {
            if (probe.allDatabases().ok()) {
                m_ready = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        ADD_FAILURE() << "pouchdb-server did not answer within two minutes";
    }
    PouchServer(const PouchServer&) = delete;
    PouchServer& operator=(const PouchServer&) = delete;

    static int freePort()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(fd);
        return ntohs(address.sin_port);
    }

private:
    TempDir m_folder;
    pid_t m_pid = -1;
    int m_port = 0;
    bool m_ready = false;
};

} // namespace typlark::test
