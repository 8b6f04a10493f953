// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "core/Uuid.h"

namespace typlark::app {

// What a delete confirmation asks about: some snippets or one group.
struct SnippetsDeletion {
    std::vector<core::Uuid> ids;
    bool operator==(const SnippetsDeletion&) const = default;
};
struct GroupDeletion {
    core::Uuid id;
    bool operator==(const GroupDeletion&) const = default;
};
using Deletion = std::variant<SnippetsDeletion, GroupDeletion>;

// The sheet shown over the editor window. Its id tells the sheet host when a
// different sheet replaces the one on screen.
struct EditorSheet {
    struct GroupSettings {
        core::Uuid groupID;
        bool operator==(const GroupSettings&) const = default;
    };
    struct History {
        core::Uuid snippetID;
        bool operator==(const History&) const = default;
    };
    struct Tags {
        std::vector<core::Uuid> snippetIDs;
        bool operator==(const Tags&) const = default;
    };
    struct ConfirmDelete {
        Deletion deletion;
        bool operator==(const ConfirmDelete&) const = default;
    };
    struct FindReplace {
        bool operator==(const FindReplace&) const = default;
    };
    struct Packs {
        bool operator==(const Packs&) const = default;
    };
    struct Issues {
        bool operator==(const Issues&) const = default;
    };
    using Kind = std::variant<GroupSettings, History, Tags, ConfirmDelete, FindReplace, Packs, Issues>;

    Kind kind;

    // "group-<id>", "history-<id>", "tags-<count>", "delete-<ids run
    // together>", "delete-group-<id>", "find", "packs", "issues"; ids in
    // their upper-case text.
    std::string id() const;

    bool operator==(const EditorSheet&) const = default;
};

} // namespace typlark::app
