// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows/MoveToApplications.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QUuid>

#include "core/AtomicFile.h"
#include "platform/Relaunch.h"

namespace typlark::app {

namespace {

QString clean(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// True only when path lies strictly inside folder. The added slash keeps "/home/u/Applications2/x"
// from matching "/home/u/Applications", and the folder itself does not match. An empty folder,
// such as an unknown Downloads location, matches nothing. Only the folder is cleaned here, so
// callers pass an already cleaned path.
bool startsWithFolder(const QString& path, const QString& folder)
{
    return !folder.isEmpty() && path.startsWith(clean(folder) + u'/');
}

// Copies a file, or a folder with every entry including hidden and system ones. The first failure
// stops the copy and is returned. Whatever was already copied stays, so callers remove the
// destination themselves.
core::Result<void, QString> copyRecursively(const QString& from, const QString& to)
{
    const QFileInfo info(from);
    if (!info.isDir()) {
        QFile file(from);
        // QFile::copy does not overwrite, so the destination must not exist yet.
        if (!file.copy(to)) {
            return file.errorString();
        }
        return {};
    }
    if (!QDir().mkpath(to)) {
        return QStringLiteral("cannot create ") + to;
    }
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString dest = to + u'/' + it.fileName();
        const QFileInfo entry(source);
        // Checked before recursing: QFileInfo::isDir follows links, so a link to a folder would
        // otherwise be copied as a whole folder. It is recreated pointing at the same target
        // instead.
        if (entry.isSymLink()) {
            if (!QFile::link(entry.symLinkTarget(), dest)) {
                return QStringLiteral("cannot link ") + dest;
            }
        } else if (auto copied = copyRecursively(source, dest); !copied) {
            return copied;
        }
    }
    // Set after the entries are written, so a read-only source folder does not stop its own
    // contents from being copied into the copy.
    QFile::setPermissions(to, QFile::permissions(from));
    return {};
}

// The build stays a string and is ordered with compareBuilds, not parsed as a number.
struct BundleIdentity {
    QString id;
    QString build;
};

// The id and build of a bundle in place: the folder's typlark.bundle file;
// an AppImage carries none and counts as ours at build 0.
std::optional<BundleIdentity> identityOf(const QString& bundle, bool appImage)
{
    // The empty id passes install's identity check for any appID, so an existing Typlark.AppImage
    // always counts as ours.
    if (appImage) {
        return BundleIdentity{{}, QStringLiteral("0")};
    }
    // When the file cannot be read, the bundle has no identity, and install refuses to replace it.
    const auto bytes = core::AtomicFile::readRegular((bundle + QStringLiteral("/typlark.bundle")).toStdString(),
                                                     64 * 1024);
    if (!bytes) {
        return std::nullopt;
    }
    BundleIdentity identity;
    // Used when no non-empty build= line follows.
    identity.build = QStringLiteral("0");
    // Lines are trimmed and read as key=value, unknown keys are ignored, and a later line wins.
    // For example, "id=x\nbuild=120\n" gives {x, 120}.
    for (const QByteArray& raw : QByteArray::fromStdString(*bytes).split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QStringLiteral("id="))) {
            identity.id = line.mid(3);
        } else if (line.startsWith(QStringLiteral("build=")) && !line.mid(6).isEmpty()) {
            identity.build = line.mid(6);
        }
    }
    // A folder without an id counts as something else, never as an older Typlark.
    if (identity.id.isEmpty()) {
        return std::nullopt;
    }
    return identity;
}

// Compares build strings with runs of digits taken as numbers ("99" < "120").
int compareBuilds(const QString& a, const QString& b)
{
    // i and j move separately because equal numbers can be spelled with different lengths, as in
    // "1.05" against "1.5".
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < a.size() && a.at(ei).isDigit()) {
                ++ei;
            }
            while (ej < b.size() && b.at(ej).isDigit()) {
                ++ej;
            }
            QString da = a.mid(i, ei - i);
            QString db = b.mid(j, ej - j);
            // Leading zeros are dropped but one digit is kept, so "007" equals "7" and "0" stays
            // "0".
            while (da.size() > 1 && da.startsWith(u'0')) {
                da.remove(0, 1);
            }
            while (db.size() > 1 && db.startsWith(u'0')) {
                db.remove(0, 1);
            }
            // Once zeros are stripped, the longer run is the larger number. "120" beats "99" here
            // even though '1' sorts before '9'. Runs of equal length compare correctly character
            // by character.
            if (da.size() != db.size()) {
                return da.size() < db.size() ? -1 : 1;
            }
            if (const int c = QString::compare(da, db); c != 0) {
                return c < 0 ? -1 : 1;
            }
            i = ei;
            j = ej;
            continue;
        }
        // Two non-digits, or a digit against a non-digit, compare by UTF-16 code unit.
        if (a.at(i) != b.at(j)) {
            return a.at(i) < b.at(j) ? -1 : 1;
        }
        ++i;
        ++j;
    }
    // When one string is a prefix of the other, the longer one is greater: "1.2.1" > "1.2".
    if (i < a.size()) {
        return 1;
    }
    return j < b.size() ? -1 : 0;
}

QString folderName(const QString& folder)
{
    return QFileInfo(folder).fileName();
}

} // namespace

MoveToApplications::FileOps MoveToApplications::FileOps::real()
{
    FileOps ops;
    ops.copy = &copyRecursively;
    // Staging, target and the set-aside copy all sit in the Applications folder, so every rename
    // install makes stays within one folder.
    ops.rename = [](const QString& from, const QString& to) -> FileOps::Outcome {
        if (!QDir().rename(from, to)) {
            return QStringLiteral("cannot rename ") + from;
        }
        return {};
    };
    ops.trash = [](const QString& path) -> FileOps::Outcome {
        QFile file(path);
        if (!file.moveToTrash()) {
            return file.errorString();
        }
        return {};
    };
    // A link to a folder is removed as the link itself. Without the isSymLink check, the folder it
    // points at would be emptied.
    ops.remove = [](const QString& path) {
        const QFileInfo info(path);
        if (info.isDir() && !info.isSymLink()) {
            QDir(path).removeRecursively();
        } else {
            QFile::remove(path);
        }
    };
    return ops;
}

// Only the values "diskimage", "downloads" and "folder" give a location, with fixed paths that are
// never looked at on disk. Any other value, or none, gives nullopt, and real detection runs.
std::optional<MoveToApplications::Location> MoveToApplications::photographed(const std::optional<QString>& moveTest)
{
    if (!moveTest) {
        return std::nullopt;
    }
    using Kind = Location::Kind;
    if (*moveTest == QStringLiteral("diskimage")) {
        return Location{Kind::diskImage, QStringLiteral("/media/Typlark/Typlark.AppImage"),
                        QStringLiteral("/media/Typlark")};
    }
    if (*moveTest == QStringLiteral("downloads")) {
        return Location{Kind::downloads, QStringLiteral("/media/Typlark/Typlark.AppImage"), {}};
    }
    if (*moveTest == QStringLiteral("folder")) {
        return Location{Kind::folder, QStringLiteral("/srv/Shared/Typlark 1.0/Typlark"), {}};
    }
    return std::nullopt;
}

// The order decides overlaps: a developer build beats everything, then installed places, then a
// read-only mount, then Downloads, and anything else is a plain folder. An AppImage in Downloads
// on a read-only mount therefore reports diskImage.
MoveToApplications::Location MoveToApplications::detect(const Places& places)
{
    using Kind = Location::Kind;
    const QString p = clean(places.bundle);
    // Path pieces "/build/" and "/build-" count as a build folder even when no CMakeCache.txt was
    // found.
    if (places.developerBuild || p.contains(QStringLiteral("/build/")) || p.contains(QStringLiteral("/build-"))) {
        return {Kind::developer, {}, {}};
    }
    if (startsWithFolder(p, places.home + QStringLiteral("/Applications")) || p.startsWith(QStringLiteral("/usr/"))
        || p.startsWith(QStringLiteral("/opt/"))) {
        return {Kind::applications, {}, {}};
    }
    // Places may leave this empty, and then no location is a disk image.
    if (places.readOnlyVolumeOf) {
        if (const auto volume = places.readOnlyVolumeOf(p)) {
            return {Kind::diskImage, p, *volume};
        }
    }
    if (startsWithFolder(p, places.downloads)) {
        return {Kind::downloads, p, {}};
    }
    return {Kind::folder, p, {}};
}

MoveToApplications::Location MoveToApplications::location(const Environment& env)
{
    // A simulation set through TYPLARK_MOVE_TEST always wins over detection.
    if (const auto simulated = photographed(env.moveTest)) {
        return *simulated;
    }
    return detect(env.places);
}

// The phrase completes "still running <word>." in move's messages. It is empty for applications
// and developer, which move leaves before using it.
QString MoveToApplications::locationWord(const Location& location, const Places& places)
{
    using Kind = Location::Kind;
    switch (location.kind) {
    case Kind::diskImage:
        return QStringLiteral("from the disk image");
    case Kind::downloads:
        return QStringLiteral("from Downloads");
    case Kind::applications:
    case Kind::developer:
        return {};
    case Kind::folder: {
        // The folder holding the bundle: "/home/u/Desktop/Typlark" gives "/home/u/Desktop" and so
        // "from the Desktop". The simulated "/srv/Shared/Typlark 1.0/Typlark" gives "from the
        // “Typlark 1.0” folder".
        const QString folder = QDir::cleanPath(QFileInfo(location.original).path());
        if (!places.home.isEmpty() && folder == clean(places.home)) {
            return QStringLiteral("from your home folder");
        }
        if (!places.desktop.isEmpty() && folder == clean(places.desktop)) {
            return QStringLiteral("from the Desktop");
        }
        return QStringLiteral("from the \u201C") + folderName(folder) + QStringLiteral("\u201D folder");
    }
    }
    return {};
}

QString MoveToApplications::executableOf(const QString& bundle)
{
    // An AppImage is its own executable. The check reads the file system, so the bundle must
    // already exist.
    return QFileInfo(bundle).isDir() ? bundle + QStringLiteral("/typlark") : bundle;
}

core::Result<MoveToApplications::Installed, MoveToApplications::Failure>
MoveToApplications::install(const Environment& env, const Location& location)
{
    const QString folder = env.applicationsFolder;
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) {
        return Failure{QStringLiteral("An Applications folder in your home folder could not be made (") + folder
                           + QStringLiteral(" is not writable)."),
                       false};
    }
    const bool appImage = env.places.appImage;
    const QString target = folder + (appImage ? QStringLiteral("/Typlark.AppImage") : QStringLiteral("/Typlark"));
    const QString source = clean(env.places.bundle);
    const QString shownFolder = folderName(folder);

    // The running copy already is the target, so nothing is copied and it is reported as
    // installed.
    if (!location.original.isEmpty() && clean(location.original) == clean(target)) {
        return Installed{target, false};
    }

    // The existing item is judged before anything is copied, so refusing it changes nothing.
    const bool existing = QFileInfo::exists(target);
    if (existing) {
        const auto identity = identityOf(target, appImage);
        // Refused when there is no identity, or when there is a non-empty id that differs from
        // env.appID.
        if (!identity || (!identity->id.isEmpty() && identity->id != env.appID)) {
            return Failure{QStringLiteral("Something else named ") + QFileInfo(target).fileName()
                               + QStringLiteral(" is already in ") + shownFolder + QStringLiteral("."),
                           false};
        }
        // Only a strictly newer installed build is kept and switched to. An equal or older one is
        // replaced. For example, installed "120" against running "99" gives 1, so it is reused.
        if (compareBuilds(identity->build, env.build) > 0) {
            if (env.log) {
                env.log(QStringLiteral("a newer Typlark (build ") + identity->build + QStringLiteral(") is already in ")
                        + folder + QStringLiteral("; switching to it"));
            }
            return Installed{target, true};
        }
    }

    // The random suffix keeps this attempt's staging and set-aside names from clashing with
    // leftovers of another. The leading dot hides them in file listings.
    const QString unique = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString staging = folder + QStringLiteral("/.Typlark-moving-") + unique;
    // Copying into a staging name beside the target makes the final step a rename, so the target
    // is never seen half written.
    if (auto copied = env.files.copy(source, staging); !copied) {
        env.files.remove(staging);
        return Failure{QStringLiteral("The copy into ") + shownFolder + QStringLiteral(" failed (") + copied.error()
                           + QStringLiteral(")."),
                       false};
    }

    // The older copy steps aside (a rename that can be undone) and goes to
    // the trash only once the new copy is in place.
    QString aside;
    if (existing) {
        aside = folder + QStringLiteral("/.Typlark-older-") + unique;
        // If this fails, the older copy is still at the target and only the staging copy is
        // removed, so changedSomething stays false.
        if (auto movedAside = env.files.rename(target, aside); !movedAside) {
            env.files.remove(staging);
            return Failure{QStringLiteral("The older Typlark in ") + shownFolder
                               + QStringLiteral(" could not be moved aside (") + movedAside.error()
                               + QStringLiteral(")."),
                           false};
        }
    }
    // If placing fails, the older copy is renamed back. Only when that also fails is
    // changedSomething true, and the message gives the set-aside path so the user can find it.
    if (auto placed = env.files.rename(staging, target); !placed) {
        const QString placeError = placed.error();
        env.files.remove(staging);
        if (!aside.isEmpty()) {
            if (!env.files.rename(aside, target)) {
                return Failure{QStringLiteral("The new copy could not be put in place (") + placeError
                                   + QStringLiteral("), and the older Typlark could not be put back; it is now at ")
                                   + aside + QStringLiteral("."),
                               true};
            }
        }
        return Failure{QStringLiteral("The new copy could not be put in place (") + placeError + QStringLiteral(")."),
                       false};
    }
    // The new copy is already in place, so a failed trash is only logged and the install still
    // succeeds.
    if (!aside.isEmpty()) {
        if (auto trashed = env.files.trash(aside); trashed) {
            if (env.log) {
                env.log(QStringLiteral("moved the older Typlark in ") + folder + QStringLiteral(" to the Trash"));
            }
        } else if (env.log) {
            env.log(QStringLiteral("left the older Typlark at ") + aside + QStringLiteral(": ") + trashed.error());
        }
    }
    return Installed{target, false};
}

void MoveToApplications::move(const Environment& env)
{
    // log and alert may be unset; these wrappers skip them then.
    const auto say = [&env](const QString& line) {
        if (env.log) {
            env.log(line);
        }
    };
    const auto alert = [&env](const QString& title, const QString& message) {
        if (env.alert) {
            env.alert(title, message);
        }
    };
    // A simulation only explains itself; it touches no files and skips detection.
    if (const auto simulated = photographed(env.moveTest)) {
        alert(QStringLiteral("Nothing Was Moved"),
              QStringLiteral("TYPLARK_MOVE_TEST is set, so this build only pretends to be running ")
                  + locationWord(*simulated, env.places) + QStringLiteral("."));
        return;
    }
    const Location where = detect(env.places);
    // Already installed, or running from a build: nothing to say or do.
    if (where.kind == Location::Kind::applications || where.kind == Location::Kind::developer) {
        return;
    }
    // Taken before install, because it describes where this copy runs now.
    const QString word = locationWord(where, env.places);
    const auto result = install(env, where);
    if (!result) {
        const Failure& failure = result.error();
        say(QStringLiteral("move to Applications failed: ") + failure.sentence);
        // Only a failure that left everything as it was may say so.
        const QString rest = failure.changedSomething
            ? QStringLiteral(" Typlark is still running ") + word + QStringLiteral(".")
            : QStringLiteral(" Nothing was changed, and Typlark is still running ") + word + QStringLiteral(".");
        alert(QStringLiteral("Typlark Could Not Move to Applications"), failure.sentence + rest);
        return;
    }
    const Installed& installed = result.value();

    // After a successful install, including a reused newer copy, the Downloads copy is trashed.
    // Copies elsewhere are left where they are.
    if (where.kind == Location::Kind::downloads) {
        if (auto trashed = env.files.trash(where.original); trashed) {
            say(QStringLiteral("moved the copy in Downloads to the Trash"));
        } else {
            say(QStringLiteral("left the copy in Downloads: ") + trashed.error());
        }
    }

    // Quits only when the new copy was started; that copy waits for this process to end. Otherwise
    // this copy keeps running and the user is told to reopen Typlark from Applications.
    if (env.relaunch && env.relaunch(executableOf(installed.path))) {
        say(QStringLiteral("moved to ") + installed.path + QStringLiteral("; relaunching from there"));
        if (env.quit) {
            env.quit();
        }
        return;
    }
    say(QStringLiteral("moved to ") + installed.path + QStringLiteral(", but could not start it"));
    alert(QStringLiteral("Typlark Is in Applications Now"),
          QStringLiteral("This copy could not open the new one. Quit Typlark, then open it from Applications."));
}

QString MoveToApplications::relaunchScript()
{
    return QString::fromStdString(platform::relaunchScript());
}

bool MoveToApplications::startAfterExit(const QString& executable, qint64 pid)
{
    return platform::startAfterExit(executable.toStdString(), pid);
}

void MoveToApplications::relaunchSelf()
{
    // An AppImage is restarted through its .AppImage file named by APPIMAGE, not through the
    // executable path of the running process.
    const QString appImage = qEnvironmentVariable("APPIMAGE");
    const QString executable = appImage.isEmpty() ? QCoreApplication::applicationFilePath() : appImage;
    startAfterExit(executable, QCoreApplication::applicationPid());
    QCoreApplication::quit();
}

MoveToApplications::Environment MoveToApplications::Environment::current(const QString& appID, const QString& build)
{
    Environment env;
    // A set APPIMAGE means this runs as an AppImage, and the bundle is that file. Otherwise the
    // bundle is the folder holding the executable. Both have links resolved.
    const QString appImage = qEnvironmentVariable("APPIMAGE");
    env.places.appImage = !appImage.isEmpty();
    env.places.bundle = env.places.appImage ? QFileInfo(appImage).canonicalFilePath()
                                            : QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath();
    env.places.home = QDir::homePath();
    env.places.downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    env.places.desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // A CMake build folder holds CMakeCache.txt a few levels up.
    QDir up(env.places.bundle);
    // This checks the bundle folder and up to four folders above it, stopping at the root. It is
    // skipped for an AppImage.
    for (int level = 0; level < 5 && !env.places.appImage; ++level) {
        if (up.exists(QStringLiteral("CMakeCache.txt"))) {
            env.places.developerBuild = true;
            break;
        }
        if (!up.cdUp()) {
            break;
        }
    }
    env.places.readOnlyVolumeOf = [](const QString& path) -> std::optional<QString> {
        const QStorageInfo storage(path);
        // A read-only root is left out, so a bundle on a read-only system root is not taken for a
        // disk image.
        if (storage.isValid() && storage.isReadOnly() && storage.rootPath() != QStringLiteral("/")) {
            return storage.rootPath();
        }
        return std::nullopt;
    };
    env.applicationsFolder = QDir::homePath() + QStringLiteral("/Applications");
    env.appID = appID;
    env.build = build;
    env.pid = QCoreApplication::applicationPid();
    // A set but empty value gives an empty moveTest, which photographed ignores.
    if (qEnvironmentVariableIsSet("TYPLARK_MOVE_TEST")) {
        env.moveTest = qEnvironmentVariable("TYPLARK_MOVE_TEST");
    }
    env.log = [](const QString& line) { qInfo("move: %s", qPrintable(line)); };
    env.alert = [](const QString& title, const QString& message) {
        // The title serves as both the window title and the main text, and the message is the
        // informative text.
        QMessageBox box(QMessageBox::Warning, title, title, QMessageBox::Ok, QApplication::activeWindow());
        box.setInformativeText(message);
        box.exec();
    };
    // The pid is captured by value, so the function does not depend on env staying alive.
    env.relaunch = [pid = env.pid](const QString& executable) { return startAfterExit(executable, pid); };
    env.quit = [] { QCoreApplication::quit(); };
    return env;
}

} // namespace typlark::app
