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
    auto* worker = static_cast<AtspiWorker*>(data);
    std::function<void()> task;
    {
        std::lock_guard lock(worker->m_lock);
        if (worker->m_posted.empty()) {
            return G_SOURCE_REMOVE;
        }
        task = std::move(worker->m_posted.front());
        worker->m_posted.pop_front();
    }
    worker->m_busySince.store(steadyNanos());
    task();
    worker->m_busySince.store(0);
    return G_SOURCE_REMOVE;
}

void AtspiWorker::post(std::function<void()> task)
{
    {
        std::lock_guard lock(m_lock);
        m_posted.push_back(std::move(task));
    }
    // An idle source on our context wakes the thread to run the oldest task;
    // what a task holds is freed on the thread too, once run.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, &AtspiWorker::dispatch, this, nullptr);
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
