// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "core/Result.h"

namespace typlark::app {

// Knows where the running copy lives and can move it into the user's
// Applications folder (~/Applications). The application is a self-contained
// folder ("Typlark", holding the executable "typlark" and the file
// "typlark.bundle" with its id and build) or an AppImage ("Typlark.AppImage").
class MoveToApplications {
public:
    struct Location {
        enum class Kind { diskImage, downloads, folder, applications, developer };
        Kind kind = Kind::developer;
        QString original; // the bundle (folder or AppImage) for diskImage, downloads and folder
        QString volume; // the mounted medium for diskImage
        bool operator==(const Location&) const = default;
    };

    // What detection looks at; the running process's own when taken from
    // the environment.
    struct Places {
        QString bundle; // the running folder or AppImage, links resolved
        bool appImage = false;
        QString home;
        QString downloads;
        QString desktop;
        // Runs from a build folder.
        bool developerBuild = false;
        // Read-only mounts (removable media) under which a bundle counts as
        // on a disk image.
        std::function<std::optional<QString>(const QString& path)> readOnlyVolumeOf;
    };

    // The file operations a move uses; tests make some of them fail. Each
    // fails with what went wrong.
    struct FileOps {
        using Outcome = core::Result<void, QString>;
        std::function<Outcome(const QString& from, const QString& to)> copy;
        std::function<Outcome(const QString& from, const QString& to)> rename;
        std::function<Outcome(const QString& path)> trash;
        std::function<void(const QString& path)> remove;
        static FileOps real();
    };

    struct Environment {
        Places places;
        FileOps files = FileOps::real();
        QString applicationsFolder; // ~/Applications
        QString appID;
        QString build;
        qint64 pid = 0;
        // TYPLARK_MOVE_TEST, when set.
        std::optional<QString> moveTest;
        std::function<void(const QString&)> log;
        std::function<void(const QString& title, const QString& message)> alert;
        // Starts the installed copy once this process has ended; false when
        // it could not be started.
        std::function<bool(const QString& executable)> relaunch;
        std::function<void()> quit;
        static Environment current(const QString& appID, const QString& build);
    };

    // The simulated location TYPLARK_MOVE_TEST asks for, if any.
    static std::optional<Location> photographed(const std::optional<QString>& moveTest);
    static Location detect(const Places& places);
    static Location location(const Environment& env);
    static QString locationWord(const Location& location, const Places& places);

    // The whole move: simulation, install, clean-up, relaunch. Reports to
    // env.log and shows failures through env.alert.
    static void move(const Environment& env);

    struct Installed {
        QString path;
        bool reusedNewer = false;
    };
    struct Failure {
        QString sentence;
        // False when the failure left everything as it was.
        bool changedSomething = false;
    };
    // Puts the application in place; the installed bundle, or a failure.
    static core::Result<Installed, Failure> install(const Environment& env, const Location& location);

    // The executable inside an installed bundle.
    static QString executableOf(const QString& bundle);
    // Starts this program again once this process has ended (waiting by its
    // pid for at most 15 s), then asks the application to quit.
    static void relaunchSelf();
    // The shell script the relaunch runs (TYPLARK_PID, TYPLARK_APP).
    static QString relaunchScript();
    static bool startAfterExit(const QString& executable, qint64 pid);
};

} // namespace typlark::app
