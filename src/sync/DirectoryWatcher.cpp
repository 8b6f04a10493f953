// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/DirectoryWatcher.h"

#include <atomic>
#include <cstring>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "core/WorkerThreads.h"
#include "sync/WatchSchedule.h"

namespace typlark::sync {

namespace {

// Covers changes to entries inside a watched folder, as well as the folder itself being deleted or
// moved.
constexpr std::uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB
    | IN_DELETE_SELF | IN_MOVE_SELF;

} // namespace

// Shared by the owner and the watcher thread through shared_ptr, so it lives until the thread ends
// even after stop. stopping and pollMillis are atomic because both threads touch them.
struct DirectoryWatcher::Inner {
    std::filesystem::path folder;
    Options options;
    std::function<void()> onChange;
    std::atomic<bool> stopping{false};
    std::atomic<long long> pollMillis{0};
    int inotifyFd = -1;
    int wakeFd = -1;
    int groupsWatch = -1;
    int rootWatch = -1;

    // Closing the inotify descriptor also drops the watches added on it.
    ~Inner()
    {
        if (inotifyFd >= 0) {
            ::close(inotifyFd);
        }
        if (wakeFd >= 0) {
            ::close(wakeFd);
        }
    }

    bool watchGroups()
    {
        // Overwrites groupsWatch on each call; a failure leaves it at -1.
        groupsWatch = ::inotify_add_watch(inotifyFd, (folder / "groups").c_str(), kEvents | IN_ONLYDIR);
        return groupsWatch >= 0;
    }

    // Sets up inotify; false when it cannot watch both folders.
    bool openWatches()
    {
        // With inotify off this returns false, which makes start() choose the fast poll.
        if (!options.inotify) {
            return false;
        }
        inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (inotifyFd < 0) {
            return false;
        }
        // The root watch is added whether or not the groups watch succeeds, and the reverse is
        // also true, so any watch that works is kept.
        rootWatch = ::inotify_add_watch(inotifyFd, folder.c_str(), kEvents | IN_ONLYDIR);
        const bool groups = watchGroups();
        return rootWatch >= 0 && groups;
    }

    // Reads every waiting event; true when any was about the folders.
    bool readEvents()
    {
        // The buffer is aligned for inotify_event so the casts below read whole, aligned records.
        alignas(inotify_event) char buffer[16 * 1024];
        bool any = false;
        for (;;) {
            // The descriptor is non-blocking, so read returns -1 once the queue is empty, and the
            // loop ends.
            const ssize_t n = ::read(inotifyFd, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // Each record is the header plus len bytes of name, so the next record starts
                // right after them.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                // IN_IGNORED means the kernel dropped a watch. For "groups", its id is cleared so
                // a reused id cannot match later, and the record does not count as a change.
                if (event->mask & IN_IGNORED) {
                    if (event->wd == groupsWatch) {
                        groupsWatch = -1;
                    }
                    continue;
                }
                any = true;
                // "groups" made again (moved in, or deleted and made): watch
                // the new folder.
                if (event->wd == rootWatch && event->len > 0 && std::strcmp(event->name, "groups") == 0
                    && (event->mask & (IN_CREATE | IN_MOVED_TO))) {
                    watchGroups();
                }
            }
        }
        return any;
    }

    static void run(std::shared_ptr<Inner> self, WatchSchedule schedule)
    {
        using Clock = WatchSchedule::Clock;
        // The schedule is told when the loop begins. wait() gives the poll timeout, event() is
        // told of real changes, and due() decides when onChange runs.
        schedule.begin(Clock::now());
        while (!self->stopping.load()) {
            pollfd fds[2] = {{self->wakeFd, POLLIN, 0}, {self->inotifyFd, POLLIN, 0}};
            // Without inotify only the wake eventfd is polled, so the second entry is left out.
            const int count = self->inotifyFd >= 0 ? 2 : 1;
            const auto wait = schedule.wait(Clock::now());
            // The wait is capped at 3,600,000 ms, which also keeps it within an int.
            const int ready = ::poll(fds, count, static_cast<int>(std::min<long long>(wait.count(), 3'600'000)));
            // stop() sets stopping before it writes the eventfd, so a wake-up from stop returns
            // here without a callback.
            if (self->stopping.load()) {
                return;
            }
            // Only events about the folders move the schedule. A queue that held nothing but
            // IN_IGNORED records does not.
            if (ready > 0 && count == 2 && (fds[1].revents & POLLIN) && self->readEvents()) {
                schedule.event(Clock::now());
            }
            // stopping is checked again so that a stop arriving just now gives no callback.
            if (schedule.due(Clock::now()) && !self->stopping.load()) {
                self->onChange();
            }
        }
    }
};

DirectoryWatcher::DirectoryWatcher(std::filesystem::path folder)
    : DirectoryWatcher(std::move(folder), Options{})
{
}

DirectoryWatcher::DirectoryWatcher(std::filesystem::path folder, Options options)
    : m_folder(std::move(folder))
    , m_options(options)
{
}

DirectoryWatcher::~DirectoryWatcher()
{
    stop();
}

// A folder statfs cannot read counts as local.
bool DirectoryWatcher::isRemoteFileSystem(const std::filesystem::path& folder)
{
    struct statfs info { };
    if (::statfs(folder.c_str(), &info) != 0) {
        return false;
    }
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0x6969UL: // NFS
    case 0x517BUL: // SMB
    case 0xFF534D42UL: // CIFS
    case 0xFE534D42UL: // SMB2
    case 0x65735546UL: // FUSE (sshfs, rclone, cloud-drive clients)
        return true;
    default:
        return false;
    }
}

// Calling start again first joins the previous thread. The new Inner is fresh, so the old thread's
// state is never reused.
void DirectoryWatcher::start(std::function<void()> onChange)
{
    stop();
    auto inner = std::make_shared<Inner>();
    inner->folder = m_folder;
    inner->options = m_options;
    inner->onChange = std::move(onChange);
    inner->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    const bool watching = inner->openWatches();
    // The slow poll is used only when both watches are in place and the folder is local. With the
    // defaults that is 60,000 ms; otherwise it is 5,000 ms.
    const auto poll = watching && !isRemoteFileSystem(m_folder) ? m_options.poll : m_options.fastPoll;
    inner->pollMillis = poll.count();
    // The thread holds its own reference to inner and its own copy of the schedule.
    m_threads.start([inner, schedule = WatchSchedule(m_options.coalesce, poll)] { Inner::run(inner, schedule); });
    m_inner = std::move(inner);
}

void DirectoryWatcher::stop()
{
    // Moving m_inner out makes a second stop, or the destructor after a stop, return at once.
    auto inner = std::move(m_inner);
    if (!inner) {
        return;
    }
    inner->stopping = true;
    if (inner->wakeFd >= 0) {
        const std::uint64_t one = 1;
        (void)!::write(inner->wakeFd, &one, sizeof one);
    }
    // After the join, no callback can run.
    m_threads.joinAll();
}

std::chrono::milliseconds DirectoryWatcher::pollInterval() const
{
    // Zero before start and after stop, since m_inner is empty then.
    return m_inner ? std::chrono::milliseconds(m_inner->pollMillis.load()) : std::chrono::milliseconds(0);
}

} // namespace typlark::sync
