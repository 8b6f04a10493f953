// SPDX-License-Identifier: GPL-3.0-or-later
#include "QuitSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace typlark::app {

namespace {

// The write end is all the handler may touch; one pipe per process.
int s_pipe[2] = {-1, -1};

// Runs in signal context, so it only writes the signal number as one byte to the pipe's write end;
// readPipe later reads that byte on the GUI thread and emits quitRequested.
extern "C" void onSignal(int number)
{
    // write can change errno, and the interrupted code may still read errno, so it is saved here
    // and restored after the write.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const auto written = ::write(s_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(QObject* parent)
    : QObject(parent)
{
    // Only the first instance creates the pipe and the handlers; a later one keeps m_installed
    // false, so its destructor leaves the shared pipe alone.
    if (s_pipe[0] >= 0) {
        return; // another instance owns the signals
    }
    // The pipe is non-blocking, so the handler never blocks on a full pipe and readPipe's loop
    // stops once the pipe is empty.
    if (::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        s_pipe[0] = s_pipe[1] = -1;
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(s_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { readPipe(); });
    struct sigaction action { };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(number, &action, nullptr);
    }
    m_installed = true;
}

QuitSignals::~QuitSignals()
{
    if (!m_installed) {
        return;
    }
    // The default handlers go back first, so a late signal cannot write to a descriptor that is
    // about to be closed.
    struct sigaction action { };
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(number, &action, nullptr);
    }
    m_notifier.reset();
    ::close(s_pipe[0]);
    ::close(s_pipe[1]);
    // Marking the pipe free lets a later QuitSignals install again.
    s_pipe[0] = s_pipe[1] = -1;
}

void QuitSignals::readPipe()
{
    unsigned char byte = 0;
    // Each queued byte becomes one quitRequested, so two signals that arrive together both reach
    // the handler.
    while (::read(s_pipe[0], &byte, 1) == 1) {
        emit quitRequested(byte);
    }
}

} // namespace typlark::app
