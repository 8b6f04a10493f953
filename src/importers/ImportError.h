// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace typlark::importers {

// Why a file or folder could not be turned into an import plan. Each carries
// the name of what was read (its last path component) and, for an unreadable
// one, what went wrong, so the sentence tells the user where to look.
class ImportError {
public:
    enum class Code {
        unreadable,
        notThisFormat,
        empty,
        newer, // written by a newer Typlark: its sentence is the detail
        otherForm, // a known format kept in a form no reader reads: the
                   // detail says how to bring it in
    };

    ImportError() = default;

    static ImportError unreadable(std::string name, std::string detail = {});
    static ImportError notThisFormat(std::string name);
    static ImportError empty(std::string name);
    static ImportError newer(std::string name, std::string sentence);
    static ImportError otherForm(std::string name, std::string sentence);

    Code code() const { return m_code; }
    const std::string& name() const { return m_name; }
    // "line 12: bad indentation", "larger than 64 MiB"; empty when nothing
    // more is known.
    const std::string& detail() const { return m_detail; }

    // "Could not read base.yml (line 12: bad indentation)."
    std::string message() const;

    // The same case about the same name; the detail is not compared.
    bool operator==(const ImportError& other) const { return m_code == other.m_code && m_name == other.m_name; }

private:
    ImportError(Code code, std::string name, std::string detail);

    Code m_code = Code::unreadable;
    std::string m_name;
    std::string m_detail;
};

} // namespace typlark::importers
