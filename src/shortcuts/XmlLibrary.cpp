// SPDX-License-Identifier: GPL-3.0-or-later
#include "shortcuts/XmlLibrary.h"

#include "core/SharedLibrary.h"

namespace typlark::shortcuts {

namespace {

// The soname the headers belong to.
constexpr const char* soname = "libxml2.so.2";

} // namespace

XmlLibrary::Opened XmlLibrary::open(const char* name)
{
    Opened opened;
    core::SharedLibrary shared(name, "The XML library");
    auto& l = opened.library;
    shared.resolve("xmlReadMemory", l.readMemory);
    shared.resolve("xmlFreeDoc", l.freeDoc);
    shared.resolve("xmlDocGetRootElement", l.docGetRootElement);
    shared.resolve("xmlGetProp", l.getProp);
    shared.resolve("xmlStrcmp", l.stringCompare);
    shared.resolve("xmlFree", l.freeMemory);
    // Never closed: documents may be open on other threads.
    opened.usable = shared.usable() && *l.freeMemory != nullptr;
    opened.error = shared.error();
    return opened;
}

const XmlLibrary* XmlLibrary::get()
{
    return core::usableLibrary<XmlLibrary>(soname);
}

const std::string& XmlLibrary::error()
{
    return core::libraryError<XmlLibrary>(soname);
}

} // namespace typlark::shortcuts
