// SPDX-License-Identifier: GPL-3.0-or-later
#include "AtspiFocusTracker.h"

#include <atspi/atspi.h>
#include <unistd.h>

#include <mutex>
#include <utility>

#include "AtspiBus.h"
#include "AtspiFocusSearch.h"
#include "AtspiFocusedElement.h"
#include "AtspiWorker.h"
#include "GLibHandles.h"

namespace typlark::platform::atspi {

namespace {

// One thread serves every tracker, made with the first and ended with the
// last.
std::shared_ptr<AtspiWorker> sharedWorker()
{
    static std::mutex lock;
    static std::weak_ptr<AtspiWorker> current;
    std::lock_guard guard(lock);
    if (auto worker = current.lock()) {
        return worker;
    }
    auto made = std::make_shared<AtspiWorker>();
    current = made;
    return made;
}

// The element on the AT-SPI thread, read and edited there; released there.
// One is handed out per lookup: an expansion reads it and edits it within
// moments, so what it read last can stand for the text at the edit.
class WorkerElement final : public FocusedElement {
public:
    // `read`: the caret and the text read with the lookup.
    WorkerElement(std::shared_ptr<AtspiWorker> worker, std::shared_ptr<AtspiFocusedElement> element,
                  std::optional<TextState> read)
        : m_worker(std::move(worker))
        , m_element(std::move(element))
        , m_role(m_element->role())
        , m_secure(m_element->isSecure())
        , m_prefetched(std::move(read))
    {
    }
    ~WorkerElement() override
    {
        m_worker->post([element = std::move(m_element)]() mutable { element.reset(); });
    }
    WorkerElement(const WorkerElement&) = delete;
    WorkerElement& operator=(const WorkerElement&) = delete;

    std::string role() const override { return m_role; }
    bool isSecure() const override { return m_secure; }
    std::optional<TextRange> selectedRange() const override
    {
        return ask<std::optional<TextRange>>([](AtspiFocusedElement& e) { return e.selectedRange(); })
            .value_or(std::nullopt);
    }
    std::optional<std::string> value() const override
    {
        return ask<std::optional<std::string>>([](AtspiFocusedElement& e) { return e.value(); }).value_or(std::nullopt);
    }
    TextState textState() const override
    {
        // The first read is the one made with the lookup, once.
        auto state = m_prefetched
            ? *std::exchange(m_prefetched, std::nullopt)
            : ask<TextState>([](AtspiFocusedElement& e) { return e.textState(); }).value_or(TextState{});
        m_lastRead = state.value;
        return state;
    }
    ReplaceStatus replace(TextRange range, std::string_view text) override
    {
        // The text just read is where the range was found: the edit's
        // offsets come from it instead of another read. (Keys arriving
        // meanwhile land at the caret, after the range.)
        auto read = std::exchange(m_lastRead, std::nullopt);
        return ask<ReplaceStatus>(
                   [range, text = std::string(text), read = std::move(read)](AtspiFocusedElement& e) {
                       return read ? e.replaceIn(*read, range, text) : e.replace(range, text);
                   },
                   AtspiFocusTracker::editLimit)
            .value_or(ReplaceStatus::textRefused);
    }
    bool setCaret(int offset) override
    {
        m_lastRead.reset();
        return ask<bool>([offset](AtspiFocusedElement& e) { return e.setCaret(offset); }).value_or(false);
    }
    std::optional<ScreenRect> caretBounds() const override
    {
        return ask<std::optional<ScreenRect>>([](AtspiFocusedElement& e) { return e.caretBounds(); })
            .value_or(std::nullopt);
    }

private:
    // None when the answer did not come in time; from then on the element
    // is not asked again (its application is not answering).
    template <typename T, typename Read>
    std::optional<T> ask(Read read, std::chrono::milliseconds limit = AtspiFocusTracker::answerLimit) const
    {
        if (m_silent) {
            return std::nullopt;
        }
        auto answer = std::make_shared<std::optional<T>>();
        if (!m_worker->call([element = m_element, answer, read] { *answer = read(*element); }, limit)) {
            m_silent = true;
            return std::nullopt;
        }
        return std::move(*answer);
    }

    std::shared_ptr<AtspiWorker> m_worker;
    std::shared_ptr<AtspiFocusedElement> m_element;
    std::string m_role;
    bool m_secure;
    mutable std::optional<TextState> m_prefetched;
    // The text the last textState() read, for the next replace() only.
    mutable std::optional<std::string> m_lastRead;
    mutable bool m_silent = false;
};

} // namespace

core::Result<std::unique_ptr<AtspiFocusTracker>, AtspiError> AtspiFocusTracker::start(ActiveApp* activeApp)
{
    auto worker = sharedWorker();
    struct Started {
        std::shared_ptr<AtspiBus> bus;
        std::optional<AccessibilitySwitchError> switchError;
    };
    auto started = std::make_shared<Started>();
    // Connecting may wait on a bus that is starting: longer than a request.
    const bool answered = worker->call(
        [started] {
            std::string failure;
            started->bus = AtspiBus::connect(failure);
            if (!started->bus) {
                return;
            }
            if (auto enabled = enableAccessibilityForApplications(); !enabled) {
                started->switchError = enabled.error();
            }
        },
        std::chrono::milliseconds(5000));
    if (!answered || !started->bus) {
        return AtspiError{};
    }
    std::unique_ptr<AtspiFocusTracker> tracker(new AtspiFocusTracker(std::move(worker), started->bus, activeApp));
    tracker->m_switchError = started->switchError;
    return tracker;
}

std::unique_ptr<AtspiFocusTracker> AtspiFocusTracker::onBus(std::shared_ptr<const AtspiBus> bus, ActiveApp* activeApp)
{
    return std::unique_ptr<AtspiFocusTracker>(new AtspiFocusTracker(sharedWorker(), std::move(bus), activeApp));
}

AtspiFocusTracker::AtspiFocusTracker(std::shared_ptr<AtspiWorker> worker, std::shared_ptr<const AtspiBus> bus,
                                     ActiveApp* activeApp)
    : m_worker(std::move(worker))
    , m_activeApp(activeApp)
    , m_search(std::make_shared<AtspiFocusSearch>(std::move(bus), std::uint32_t(getpid())))
{
}

AtspiFocusTracker::~AtspiFocusTracker()
{
    // What the search keeps is released on the AT-SPI thread.
    m_worker->post([search = std::move(m_search)]() mutable { search.reset(); });
}

std::uint32_t AtspiFocusTracker::frontmostProcess() const
{
    if (m_activeApp) {
        if (const auto app = m_activeApp->frontmost(); app && app->pid > 0) {
            return std::uint32_t(app->pid);
        }
    }
    return 0;
}

void AtspiFocusTracker::prepare()
{
    const auto pid = frontmostProcess();
    if (pid == std::uint32_t(getpid())) {
        return;
    }
    // What it finds is only kept by the search; released on the AT-SPI
    // thread.
    m_worker->post([pid, search = m_search] { (void)search->focused(pid); });
}

std::unique_ptr<FocusedElement> AtspiFocusTracker::current()
{
    const guint pid = frontmostProcess();
    if (pid == guint(getpid())) {
        // One of our own windows: nothing to ask anyone.
        return nullptr;
    }
    auto found = std::make_shared<std::shared_ptr<AtspiFocusedElement>>();
    auto read = std::make_shared<std::optional<TextState>>();
    const bool answered = m_worker->call(
        [found, read, pid, search = m_search] { *found = search->focused(pid, read.get()); }, answerLimit);
    if (!answered) {
        // Released on the AT-SPI thread, whenever the lookup ends.
        m_worker->post([found] { found->reset(); });
        return nullptr;
    }
    if (!*found) {
        return nullptr;
    }
    return std::make_unique<WorkerElement>(m_worker, std::move(*found), std::move(*read));
}

} // namespace typlark::platform::atspi
