// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <mutex>
#include <string>

namespace typlark::core {

// A system library opened at its first use rather than linked, so a run
// that never needs it keeps none of its pages (nor those of the libraries
// it pulls in). Never closed: what it made may still be in use on other
// threads, and some do not unload cleanly. `what` names it in the
// sentences ("The archive library").
class SharedLibrary {
public:
    SharedLibrary(const char* soname, std::string what);

    // Looks up a function; the first one missing is the error.
    template <typename Function> bool resolve(const char* symbol, Function& into)
    {
        into = reinterpret_cast<Function>(find(symbol));
        if (!into && m_error.empty()) {
            m_error = m_what + " " + m_soname + " has no " + symbol + ".";
        }
        return into != nullptr;
    }

    // Opened, and every function looked up was found.
    bool usable() const { return m_handle != nullptr && m_error.empty(); }
    const std::string& error() const { return m_error; }

private:
    void* find(const char* symbol) const;

    std::string m_soname;
    std::string m_what;
    void* m_handle = nullptr;
    std::string m_error;
};

// A library's table of functions as opening it left it: usable when the
// library opened and every function was found, else `error` says why.
template <typename Library> struct OpenedLibrary {
    Library library;
    bool usable = false;
    std::string error;
};

// What `open(soname)` gave, made once per process from whichever thread
// asks first.
template <typename Library>
const OpenedLibrary<Library>& openedOnce(OpenedLibrary<Library> (*open)(const char*), const char* soname)
{
    static std::once_flag once;
    static OpenedLibrary<Library> instance;
    std::call_once(once, [&] { instance = open(soname); });
    return instance;
}

// The table of functions `Library::open(soname)` made, once per process:
// none when the library is not usable, and libraryError() then says why.
template <typename Library> const Library* usableLibrary(const char* soname)
{
    const auto& opened = openedOnce(&Library::open, soname);
    return opened.usable ? &opened.library : nullptr;
}

template <typename Library> const std::string& libraryError(const char* soname)
{
    return openedOnce(&Library::open, soname).error;
}

} // namespace typlark::core
