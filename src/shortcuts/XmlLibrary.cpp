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

namespace {

const XmlLibrary::Opened& loaded()
{
    return core::openedOnce(&XmlLibrary::open, soname);
}

} // namespace

const XmlLibrary* XmlLibrary::get()
{
    const auto& l = loaded();
    return l.usable ? &l.library : nullptr;
}

const std::string& XmlLibrary::error()
{
    return loaded().error;
}

} // namespace typlark::shortcuts
