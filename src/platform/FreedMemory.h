// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace typlark::platform {

// Hands memory the process has freed back to the system. The allocator
// keeps freed memory for reuse; after a large library is read (its JSON
// parsed on several threads) or a matcher replaced, much of it would stay
// resident unused. Costs a walk over the heap: call after such a change,
// not per keystroke.
void releaseFreedMemory();

} // namespace typlark::platform
