// SPDX-License-Identifier: GPL-3.0-or-later
// The store's lookups go through an id index that every change keeps up to
// date. Each kind of change is checked against a plain scan of the library
// in storage order (the first group and the first snippet with an id win),
// on a library whose ids are all different and on one where a group id and
// snippet ids occur twice, as hand-edited or merged files can have them.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "StoreFixture.h"
#include "core/BuiltInPacks.h"

using namespace typlark::core;
using namespace typlark::test;

namespace {

// The ids the operations name, made once per library.
struct Library {
    // The ids of groups A and B and of the installed pack's group, then the snippet ids of A's
    // three snippets and B's two, filled in by build.
    Uuid a, b, pack;
    Uuid a0, a1, a2, b0, b1;
    std::vector<Uuid> gone; // ids taken out by an operation, still looked up
};

// The name labels failure messages and becomes part of the generated test name.
struct Operation {
    const char* name;
    std::function<void(SnippetStore&, Library&)> apply;
};

// Takes the snippet by value and returns it with the id replaced, so the library can hold a
// snippet that reuses an existing id.
Snippet withID(Snippet snippet, const Uuid& id)
{
    snippet.id = id;
    return snippet;
}

const std::vector<Operation>& operations()
{
    // Built once as a function-local static. Its order and size define the indexes both
    // parameterised suites use, so entries must not depend on run order.
    static const std::vector<Operation> table = {
        {"add a group", [](SnippetStore& s, Library&) { s.add(makeGroup("New", 0, {makeSnippet("n1")})); }},
        {"add a group repeating a snippet id",
         [](SnippetStore& s, Library& l) { s.add(makeGroup("Copy", 0, {withID(makeSnippet("c"), l.a1)})); }},
        {"new group", [](SnippetStore& s, Library&) { s.newGroup("Made"); }},
        {"add a snippet", [](SnippetStore& s, Library& l) { s.add(makeSnippet("x"), l.b); }},
        {"add a snippet repeating one in a later group",
         [](SnippetStore& s, Library& l) { s.add(withID(makeSnippet("y"), l.b0), l.a); }},
        {"new snippet", [](SnippetStore& s, Library& l) { s.newSnippet(l.a, "Label"); }},
        {"duplicate", [](SnippetStore& s, Library& l) { s.duplicate(l.a1); }},
        {"edit a snippet",
         [](SnippetStore& s, Library& l) {
             // The store hands out a copy, so the edit only takes effect through update.
             if (auto found = s.snippet(l.a1)) {
                 found->content = "edited";
                 s.update(std::move(*found), kStart);
             }
         }},
        {"record an expansion", [](SnippetStore& s, Library& l) { s.recordExpansion(l.b1, kStart); }},
        {"rename a group", [](SnippetStore& s, Library& l) { s.rename(l.b, "Renamed"); }},
        {"undo a deletion: the snippet back at its place",
         [](SnippetStore& s, Library& l) {
             // Removes a1, then writes group A back whole through update with one snippet more,
             // one of its snippets carrying a1's id again. The index has to take back a removed
             // id.
             s.removeSnippet(l.a1);
             if (auto group = s.group(l.a)) {
                 group->snippets.insert(group->snippets.begin(), makeSnippet("back"));
                 group->snippets.back().id = l.a1;
                 s.update(std::move(*group));
             }
         }},
        {"a group edited whole: reordered, one dropped, one added",
         [](SnippetStore& s, Library& l) {
             // The snippet swapped into position 1 is erased, so its id is recorded as gone. It is
             // still looked up, and the index has to stop finding it.
             if (auto group = s.group(l.a); group && group->snippets.size() >= 2) {
                 std::swap(group->snippets.front(), group->snippets.back());
                 l.gone.push_back(group->snippets[1].id);
                 group->snippets.erase(group->snippets.begin() + 1);
                 group->snippets.push_back(makeSnippet("z"));
                 s.update(std::move(*group));
             }
         }},
        {"a group given a snippet held by another",
         [](SnippetStore& s, Library& l) {
             if (auto group = s.group(l.b)) {
                 // B now holds a snippet with a0's id while A still has it. The scan expects the
                 // copy stored first to be found.
                 group->snippets.push_back(withID(makeSnippet("w"), l.a0));
                 s.update(std::move(*group));
             }
         }},
        {"set a group at its place",
         [](SnippetStore& s, Library& l) {
             if (auto group = s.group(l.a)) {
                 group->snippets.pop_back();
                 s.setGroup(std::move(*group), 0);
             }
         }},
        {"set another group at a place",
         [](SnippetStore& s, Library& l) {
             // Every id held before the change is recorded, since any snippet setGroup displaces
             // is still looked up afterwards.
             for (const auto& g : s.groups()) {
                 for (const auto& snippet : g.snippets) {
                     l.gone.push_back(snippet.id);
                 }
             }
             s.setGroup(makeGroup("Other", 1, {makeSnippet("o")}), 0);
         }},
        {"sync merge of a known group",
         [](SnippetStore& s, Library& l) {
             // A remote copy of B that lacks its first snippet and has a new one.
             if (auto group = s.group(l.b)) {
                 group->snippets.erase(group->snippets.begin());
                 group->snippets.push_back(makeSnippet("remote"));
                 s.replaceFromSync(std::move(*group));
             }
         }},
        {"sync merge of a new group",
         [](SnippetStore& s, Library&) {
             s.replaceFromSync(makeGroup("Remote", 7, {makeSnippet("r1"), makeSnippet("r2")}));
         }},
        {"delete a group", [](SnippetStore& s, Library& l) { s.removeGroup(l.a); }},
        {"import undone",
         [](SnippetStore& s, Library&) {
             auto imported = makeGroup("Imported", 0, {makeSnippet("i")});
             // Adding and then discarding the unsaved group must leave no index entries for it.
             s.add(imported);
             s.discardUnsaved(imported.id);
         }},
        {"delete the first snippet", [](SnippetStore& s, Library& l) { s.removeSnippet(l.a0); }},
        {"delete a middle snippet", [](SnippetStore& s, Library& l) { s.removeSnippet(l.a1); }},
        {"delete the last snippet", [](SnippetStore& s, Library& l) { s.removeSnippet(l.b1); }},
        {"delete several",
         [](SnippetStore& s, Library& l) {
             // Includes an id the library never had.
             s.removeSnippets({l.a2, l.b0, Uuid::random()});
         }},
        {"move a snippet", [](SnippetStore& s, Library& l) { s.moveSnippet(l.a0, l.b); }},
        {"move several",
         [](SnippetStore& s, Library& l) {
             s.moveSnippets({l.b0, l.a2}, l.a);
         }},
        {"tags",
         [](SnippetStore& s, Library& l) {
             s.addTag("mail", {l.a0, l.b1});
             s.removeTag("mail", {l.a0});
         }},
        {"reorder groups",
         [](SnippetStore& s, Library& l) {
             s.reorderGroups({l.b, l.pack, l.a});
         }},
        {"install a pack", [](SnippetStore& s, Library&) { s.install(BuiltInPacks::all().back()); }},
        {"remove a pack", [](SnippetStore& s, Library&) { s.removePack(BuiltInPacks::all().front().id); }},
        {"copy a pack out", [](SnippetStore& s, Library& l) { s.copyOut(BuiltInPacks::all().front().id, l.b); }},
        {"move abbreviations onto the global prefix",
         [](SnippetStore& s, Library&) {
             // The flag is reset so the migration really runs even after earlier steps of the
             // sequence test.
             s.editSettings([](Settings& settings) {
                 settings.globalPrefix = ";";
                 settings.libraryPrefixMigrated = false;
             });
             s.migrateToGlobalPrefix();
         }},
        {"refresh retired samples",
         [](SnippetStore& s, Library&) {
             s.refreshRetiredSamples({makeGroup("Now", 1, {makeSnippet("a0", "new text")})},
                                     {{"a0", {SnippetStore::sha256("text")}}});
         }},
        {"find and replace",
         [](SnippetStore& s, Library&) {
             // The replace is applied only when the preview returns hits.
             FindReplaceQuery query;
             query.find = "text";
             query.replace = "words";
             if (auto hits = s.findReplacePreview(query)) {
                 s.applyFindReplace(*hits);
             }
         }},
        {"flush", [](SnippetStore& s, Library&) { (void)s.flush(); }},
    };
    return table;
}

} // namespace

class IndexFixture : public StoreTest {
protected:
    // Builds groups A and B and installs the first built-in pack. With repeated set, it also adds
    // a group reusing B's id and a second copy of a2 inside A. The index is checked before any
    // operation runs.
    void build(bool repeated)
    {
        ASSERT_TRUE(store().load());
        auto a = makeGroup("A", 1, {makeSnippet("a0"), makeSnippet("a1"), makeSnippet("a2")});
        auto b = makeGroup("B", 2, {makeSnippet("b0"), makeSnippet("b1")});
        lib.a = a.id;
        lib.b = b.id;
        lib.a0 = a.snippets[0].id;
        lib.a1 = a.snippets[1].id;
        lib.a2 = a.snippets[2].id;
        lib.b0 = b.snippets[0].id;
        lib.b1 = b.snippets[1].id;
        store().add(a);
        store().add(b);
        lib.pack = store().install(BuiltInPacks::all().front()).id;
        if (repeated) {
            // B's id again, holding copies of a1 and b1, and a copy of a2
            // inside A itself.
            auto twin = makeGroup("Twin", 5, {withID(makeSnippet("t1"), lib.a1), withID(makeSnippet("t2"), lib.b1)});
            // Two groups now share B's id; the scan expects lookups to find the B stored first.
            twin.id = lib.b;
            store().add(twin);
            auto group = *store().group(lib.a);
            group.snippets.push_back(withID(makeSnippet("a2 again"), lib.a2));
            store().update(group);
        }
        expectIndexMatchesScan("the library as set up");
    }

    // Every id the library holds or held, and one it never did.
    std::vector<Uuid> knownIDs()
    {
        // Starts from the gone ids and adds the named ones, a random id never used, and everything
        // held now. Repeated ids only repeat checks.
        std::vector<Uuid> ids = lib.gone;
        ids.insert(ids.end(), {lib.a, lib.b, lib.pack, lib.a0, lib.a1, lib.a2, lib.b0, lib.b1, Uuid::random()});
        for (const auto& group : store().groups()) {
            ids.push_back(group.id);
            for (const auto& snippet : group.snippets) {
                ids.push_back(snippet.id);
            }
        }
        return ids;
    }

    // For each id, scans the groups in storage order: the first group with the id, and the first
    // snippet with it together with its holder. Pointers are compared, so lookups must return
    // addresses inside groups(), not copies.
    void expectIndexMatchesScan(const std::string& after)
    {
        const auto& s = store();
        const auto& groups = s.groups();
        for (const auto& id : knownIDs()) {
            const SnippetGroup* group = nullptr;
            const SnippetGroup* holder = nullptr;
            const Snippet* snippet = nullptr;
            for (const auto& g : groups) {
                if (!group && g.id == id) {
                    group = &g;
                }
                for (const auto& sn : g.snippets) {
                    // The guard keeps the first match, so later duplicates never overwrite it.
                    if (!snippet && sn.id == id) {
                        holder = &g;
                        snippet = &sn;
                    }
                }
            }
            EXPECT_EQ(s.findGroup(id), group) << "group " << id.toString() << " after " << after;
            EXPECT_EQ(s.findGroupContaining(id), holder) << "holder of " << id.toString() << " after " << after;
            EXPECT_EQ(s.findSnippet(id), snippet) << "snippet " << id.toString() << " after " << after;
            EXPECT_EQ(s.snippet(id).has_value(), snippet != nullptr) << after;
        }
    }

    Library lib;
};

namespace {

// Googletest test names allow only letters, digits and underscores, so every other character
// becomes '_'.
std::string caseName(std::string name)
{
    for (auto& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return name;
}

} // namespace

// One change on a fresh library.
class SnippetStoreIndexTest : public IndexFixture,
                              public ::testing::WithParamInterface<std::tuple<std::size_t, bool>> { };

TEST_P(SnippetStoreIndexTest, ChangeKeepsTheIndexEqualToAScan)
{
    // which selects the operation and repeated selects the library.
    const auto& [which, repeated] = GetParam();
    build(repeated);
    const auto& operation = operations().at(which);
    operation.apply(store(), lib);
    expectIndexMatchesScan(operation.name);
}

// Every operation is run on both libraries, and each case is named after the operation and the
// library.
INSTANTIATE_TEST_SUITE_P(Changes, SnippetStoreIndexTest,
                         ::testing::Combine(::testing::Range<std::size_t>(0, operations().size()), ::testing::Bool()),
                         [](const auto& info) {
                             return caseName(operations().at(std::get<0>(info.param)).name)
                                 + (std::get<1>(info.param) ? "_SomeIdsRepeated" : "_AllIdsDifferent");
                         });

// Every change in turn on one library, then a restart.
class SnippetStoreIndexSequenceTest : public IndexFixture, public ::testing::WithParamInterface<bool> { };

TEST_P(SnippetStoreIndexSequenceTest, EveryChangeInTurnKeepsTheIndexEqualToAScan)
{
    build(GetParam());
    // Operations build on each other here, so later ones may name ids already removed. Their
    // lookups are still compared with the scan.
    for (const auto& operation : operations()) {
        operation.apply(store(), lib);
        expectIndexMatchesScan(operation.name);
    }
    // After a flush and a fresh load, the index rebuilt from the saved library must match the scan
    // too.
    ASSERT_TRUE(store().flush());
    reopen();
    ASSERT_TRUE(store().load());
    expectIndexMatchesScan("loading the library again");
}

// One sequence run for each library: ids all different, or some repeated.
INSTANTIATE_TEST_SUITE_P(Ids, SnippetStoreIndexSequenceTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "SomeRepeated" : "AllDifferent"; });
