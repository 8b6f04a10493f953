// SPDX-License-Identifier: GPL-3.0-or-later
#include "AtspiWorker.h"

#include <glib.h>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace typlark::platform::atspi {

namespace {

std::int64_t steadyNanos()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

struct AtspiWorker::Queued {
    AtspiWorker* worker;
    std::function<void()> task;
};

AtspiWorker::AtspiWorker()
    : m_context(g_main_context_new())
    , m_loop(g_main_loop_new(m_context, FALSE))
{
    m_thread = std::thread([this] {
        g_main_context_push_thread_default(m_context);
        g_main_loop_run(m_loop);
        g_main_context_pop_thread_default(m_context);
    });
}

AtspiWorker::~AtspiWorker()
{
    post([loop = m_loop] { g_main_loop_quit(loop); });
    m_thread.join();
    g_main_loop_unref(m_loop);
    g_main_context_unref(m_context);
}

int AtspiWorker::dispatch(void* data)
{
    auto* queued = static_cast<Queued*>(data);
    {
        std::lock_guard handedOver(queued->worker->m_handoff);
    }
    queued->worker->m_busySince.store(steadyNanos());
    queued->task();
    queued->worker->m_busySince.store(0);
    return G_SOURCE_REMOVE;
}

void AtspiWorker::release(void* data)
{
    delete static_cast<Queued*>(data);
}

void AtspiWorker::post(std::function<void()> task)
{
    // An idle source on our context wakes the thread; the task (and what it
    // holds) is freed on it too, once run.
    std::lock_guard lock(m_handoff);
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, &AtspiWorker::dispatch, new Queued{this, std::move(task)}, &AtspiWorker::release);
    g_source_attach(source, m_context);
    g_source_unref(source);
}

bool AtspiWorker::call(std::function<void()> task, std::chrono::milliseconds limit)
{
    if (std::this_thread::get_id() == m_thread.get_id()) {
        task();
        return true;
    }
    const std::int64_t busySince = m_busySince.load();
    if (busySince != 0 && steadyNanos() - busySince > std::chrono::nanoseconds(limit).count()) {
        return false;
    }
    struct Done {
        std::mutex lock;
        std::condition_variable ended;
        bool done = false;
    };
    auto done = std::make_shared<Done>();
    post([done, task = std::move(task)] {
        task();
        std::lock_guard lock(done->lock);
        done->done = true;
        done->ended.notify_all();
    });
    std::unique_lock lock(done->lock);
    return done->ended.wait_for(lock, limit, [&] { return done->done; });
}

} // namespace typlark::platform::atspi
