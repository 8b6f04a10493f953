// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "core/Clock.h"
#include "core/SampleLibrary.h"
#include "sync/MainThread.h"
#include "sync/SyncWorkers.h"

namespace typlark::sync {

// What every library engine takes from the application: the way back to the
// main thread, the clock, the sample library (to recognise untouched sample
// groups) and the workers its background work runs on. The referenced
// objects outlive every engine.
struct SyncContext {
    std::shared_ptr<MainThread> main;
    const core::Clock* clock = nullptr;
    const core::SampleLibrary* samples = nullptr;
    SyncWorkers* workers = nullptr;
};

} // namespace typlark::sync
