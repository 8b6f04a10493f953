// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "core/SharedLibrary.h"

namespace typlark::shortcuts {

// The XML library, opened on the first Xfce shortcut file read rather than at
// start: it keeps about 0.3 MB resident, and only an Xfce session has such a
// file. Opened once per process, from any thread; it stays loaded.
struct XmlLibrary {
    decltype(&::xmlReadMemory) readMemory = nullptr;
    decltype(&::xmlFreeDoc) freeDoc = nullptr;
    decltype(&::xmlDocGetRootElement) docGetRootElement = nullptr;
    decltype(&::xmlGetProp) getProp = nullptr;
    decltype(&::xmlStrcmp) stringCompare = nullptr;
    // The library's own deallocator (a variable it exports).
    xmlFreeFunc* freeMemory = nullptr;

    // Nullptr when the library could not be opened or lacks a function;
    // error() then says why.
    static const XmlLibrary* get();
    static const std::string& error();

    using Opened = core::OpenedLibrary<XmlLibrary>;
    // Opens the library by this name (tests give one that is missing).
    static Opened open(const char* soname);
};

} // namespace typlark::shortcuts
