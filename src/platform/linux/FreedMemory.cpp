// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FreedMemory.h"

#include <malloc.h>

namespace typlark::platform {

void releaseFreedMemory()
{
#if defined(__GLIBC__)
    // Every arena, also the parts between live blocks (whole free pages).
    malloc_trim(0);
#endif
}

} // namespace typlark::platform
