// SPDX-License-Identifier: GPL-3.0-or-later
#include "UpdateController.h"
#include "core/SnippetStore.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QProcessEnvironment>
#include <cstdlib>
#include <unistd.h>

#include "core/FlightRecorder.h"
#include "core/SnippetStore.h"

namespace typlark::app::updates {

namespace {

// The application folder of the running copy: the folder holding the
// executable and its "typlark.bundle", or the AppImage itself.
std::string runningBundle()
{
    // An AppImage run sets APPIMAGE to the image file, which then counts as the bundle; otherwise
    // the executable's folder is used, canonicalised so links resolve.
    if (const char* appImage = std::getenv("APPIMAGE"); appImage != nullptr && *appImage != '\0') {
        return appImage;
    }
    return QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath().toStdString();
}

// rfind(prefix, 0) only matches at the start, so "/usr/local/bin/" counts while "/x/usr/" does
// not.
bool underSystemPrefix(const std::string& path)
{
    for (const char* prefix : {"/usr/", "/opt/", "/bin/", "/sbin/", "/lib/"}) {
        if (path.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

// A test feed skips every other test. Otherwise a built-in feed, a path outside the system
// prefixes, a writable folder and parent, and "/Applications/" in the path are all needed, e.g.
// "/x/Applications/Typlark/" passes but "/x/Downloads/Typlark/" fails.
bool UpdateFacts::canUpdate() const
{
    if (testFeedURL) {
        return true;
    }
    return feedURL && !packageManaged && bundleWritable && bundlePath.find("/Applications/") != std::string::npos;
}

std::optional<std::string> UpdateFacts::whyNotUpdating() const
{
    // The reasons follow canUpdate's order; the last message also covers a folder in Applications
    // that is not writable.
    if (canUpdate()) {
        return std::nullopt;
    }
    if (!feedURL) {
        return "This build does not update itself: new versions come from your package manager, or from building "
               "Typlark again.";
    }
    if (packageManaged) {
        return "This copy was installed by the system's package manager, which brings its updates.";
    }
    return "This copy is not in Applications (~/Applications), so it cannot update itself.";
}

UpdateFacts UpdateFacts::current(std::optional<std::string> builtInFeed, std::optional<std::string> testFeed)
{
    UpdateFacts facts;
    facts.testFeedURL = std::move(testFeed);
    facts.feedURL = std::move(builtInFeed);
    facts.bundlePath = runningBundle();
    // The Applications test is a text search, so the folder itself counts too.
    if (!facts.bundlePath.empty() && facts.bundlePath.back() != '/') {
        facts.bundlePath += '/';
    }
    // chopped(1) drops the appended slash so absolutePath gives the containing folder:
    // "/x/Applications/Typlark/" yields "/x/Applications".
    const std::string parent =
        QFileInfo(QString::fromStdString(facts.bundlePath).chopped(1)).absolutePath().toStdString();
    // Both the folder and its parent must be writable, since the update is unpacked beside the
    // folder and swapped with it inside the parent.
    facts.bundleWritable = ::access(facts.bundlePath.c_str(), W_OK) == 0 && ::access(parent.c_str(), W_OK) == 0;
    facts.packageManaged = underSystemPrefix(facts.bundlePath);
    return facts;
}

UpdateController::UpdateController(Context context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
{
}

UpdateController::~UpdateController()
{
    // Cancels a pending launch check so it cannot run against a controller being destroyed.
    m_launchCheck.cancel();
    // The updater reports to the driver and to us: it goes first.
    m_updater.reset();
}

UpdateDriver& UpdateController::driver()
{
    if (!m_driver) {
        m_driver = std::make_unique<UpdateDriver>(m_context.driver);
        const QPointer<UpdateController> self(this);
        // The retry holds a QPointer, so a retry that fires after the controller is gone does
        // nothing.
        m_driver->retry = [self] {
            if (self) {
                self->install();
            }
        };
    }
    return *m_driver;
}

// A successful updater is kept; a failed start is not remembered, so the next call tries again.
Updater* UpdateController::updater()
{
    if (m_updater) {
        return m_updater.get();
    }
    if (!m_context.makeUpdater) {
        return nullptr;
    }
    auto made = m_context.makeUpdater(*this, driver());
    if (!made) {
        m_context.recorder.error("updater start", "the updater could not start");
        return nullptr;
    }
    if (auto started = made->start(); !started) {
        m_context.recorder.error(
            "updater start", started.error().empty() ? std::string("the updater could not start") : started.error());
        return nullptr;
    }
    const core::UpdateSettings settings = m_context.store.settings().updates;
    made->setAutomaticallyChecks(settings.automaticallyChecks);
    // Automatic downloads only apply while automatic checks are on: checks off with downloads on
    // leaves downloads off. The interval starts at one day, 86,400 seconds.
    made->setAutomaticallyDownloads(settings.automaticallyChecks && settings.automaticallyDownloads);
    made->setCheckInterval(std::chrono::seconds(86'400));
    m_updater = std::move(made);
    return m_updater.get();
}

void UpdateController::start()
{
    const UpdateFacts& facts = m_context.facts;
    // Launching needs a test feed, or a built-in feed with "/Applications/" in the path; the
    // package-manager and writability checks are left to checkForUpdates.
    if (!facts.testFeedURL && (!facts.feedURL || facts.bundlePath.find("/Applications/") == std::string::npos)) {
        return;
    }
    updater();
    // A test feed checks after 1.5 s and automatic checks after 3 s; otherwise there is no launch
    // check, though the updater is still made.
    std::optional<std::chrono::milliseconds> delay;
    if (facts.testFeedURL) {
        delay = std::chrono::milliseconds(1500);
    } else if (m_context.store.settings().updates.automaticallyChecks) {
        delay = std::chrono::milliseconds(3000);
    }
    if (delay) {
        const QPointer<UpdateController> self(this);
        m_launchCheck = m_context.scheduler.schedule(*delay, [self] {
            if (self) {
                self->checkForUpdates();
            }
        });
    }
}

void UpdateController::stop()
{
    m_launchCheck.cancel();
    if (m_updater) {
        m_updater->stop();
    }
}

void UpdateController::checkForUpdates()
{
    const UpdateFacts& facts = m_context.facts;
    // A reason not to update replaces the check and is shown as the note; a missing or busy
    // updater ignores the request.
    if (const auto why = facts.whyNotUpdating()) {
        setNote(*why);
        return;
    }
    Updater* u = updater();
    if (u == nullptr || !u->canCheckForUpdates()) {
        return;
    }
    setChecking(true);
    setNote(std::nullopt);
    m_context.recorder.record(core::FlightKind::menu, "update check started");
    u->checkForUpdateInformation();
}

void UpdateController::install()
{
    Updater* u = updater();
    if (u == nullptr) {
        return;
    }
    // While the updater is busy, the current update window is brought forward instead of starting
    // another run.
    if (!u->canCheckForUpdates()) {
        driver().showUpdateInFocus();
        return;
    }
    m_context.recorder.record(core::FlightKind::menu, "update install started");
    u->checkForUpdates();
}

void UpdateController::markChecked()
{
    setChecking(false);
    const core::Date now = m_context.clock.now();
    // The check time comes from the context's clock and is stored in the settings each time a
    // check gets an answer.
    m_context.store.editSettings([now](core::Settings& s) { s.updates.lastCheck = now; });
}

std::optional<std::string> UpdateController::feedURL()
{
    // A test feed takes precedence over the built-in one.
    return m_context.facts.testFeedURL ? m_context.facts.testFeedURL : m_context.facts.feedURL;
}

bool UpdateController::configureUpdater(bool automaticChecks, bool automaticDownloads, std::chrono::seconds interval)
{
    // Without an updater nothing is applied; updater() reads the stored settings itself when it
    // makes one.
    if (!m_updater) {
        return false;
    }
    m_updater->setAutomaticallyChecks(automaticChecks);
    m_updater->setAutomaticallyDownloads(automaticChecks && automaticDownloads);
    m_updater->setCheckInterval(interval);
    return true;
}

void UpdateController::foundValidUpdate(const UpdateItem& item)
{
    // The full release notes are preferred; the short notes URL is used only when the full one is
    // empty.
    m_offeredNotes = item.fullReleaseNotesURL.empty() ? item.releaseNotesURL : item.fullReleaseNotesURL;
    markChecked();
    setFailed(false);
    setAvailability(core::UpdateAvailability::available(item.displayVersion));
    m_context.recorder.record(core::FlightKind::menu, "update available: " + item.displayVersion);
}

void UpdateController::foundNoUpdate()
{
    markChecked();
    setFailed(false);
    setAvailability(core::UpdateAvailability::upToDate());
    m_context.recorder.record(core::FlightKind::menu, "update check: up to date");
}

void UpdateController::finishedUpdateCycle(const std::optional<UpdateError>& error)
{
    setChecking(false);
    // No error, or only "no update", leaves availability as the found callbacks set it.
    if (!error || error->code == UpdateCode::noUpdate) {
        return;
    }
    // Only these three codes reset availability to unknown and mark the check failed; every other
    // error is only recorded.
    if (error->code == 1000 || error->code == 1002 || error->code == 2001) {
        setAvailability(core::UpdateAvailability::unknown());
        setFailed(true);
    }
    m_context.recorder.error("update check", error->description);
}

void UpdateController::willRelaunch()
{
    m_context.rememberSettings();
}

void UpdateController::setNote(std::optional<std::string> note)
{
    // Each setter emits changed only on a real change, so repeating the same value does not
    // refresh the menu bar.
    if (m_note != note) {
        m_note = std::move(note);
        emit changed();
    }
}

void UpdateController::setChecking(bool checking)
{
    if (m_checking != checking) {
        m_checking = checking;
        emit changed();
    }
}

void UpdateController::setAvailability(core::UpdateAvailability availability)
{
    if (m_availability != availability) {
        m_availability = std::move(availability);
        emit changed();
    }
}

void UpdateController::setFailed(bool failed)
{
    if (m_failed != failed) {
        m_failed = failed;
        emit changed();
    }
}

} // namespace typlark::app::updates
