// SPDX-License-Identifier: GPL-3.0-or-later
#include "ImportFixture.h"

#include "../../core/FileSizeLimit.h"
#include "importers/Importers.h"

using namespace typlark;
using namespace typlark::test;
using app::ImportModel;
using Stage = ImportModel::Stage;
using Source = ImportModel::Source;

namespace {

// Every file under the library's groups folder, with its bytes.
std::map<std::string, std::string> groupsOnDisk(const core::StoreLayout& layout)
{
    // Keyed by bare file name, so two snapshots compare equal only if no group file was added,
    // removed or rewritten. Only the top level of the folder is walked.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(layout.groupsDirectory())) {
        files[entry.path().filename().string()] = readFile(entry.path());
    }
    return files;
}

TEST_F(ImportModelTest, StagesFollowPreviewsImportsAndReset)
{
    // The fixture hands out these canned results by the file name of the previewed path. Here
    // "a.csv" yields two snippets in one group, and "empty.csv" yields an ImportError instead of a
    // plan.
    plans.insert_or_assign("a.csv",
                           planOf({makeGroup("Work", 0, {makeSnippet("aa", "one"), makeSnippet("bb", "two")})}));
    plans.insert_or_assign("empty.csv", importers::ImportError::empty("empty.csv"));
    auto& m = model();
    EXPECT_EQ(m.stage(), Stage::choosing);
    EXPECT_EQ(m.source(), Source::installed);

    // A preview only queues the reading. reading() stays true until the scheduler runs the pending
    // work, and the plan and the log line arrive with runPending.
    m.preview(dir.path() / "a.csv");
    EXPECT_TRUE(m.reading());
    scheduler.runPending();
    EXPECT_FALSE(m.reading());
    EXPECT_EQ(m.stage(), Stage::previewing);
    ASSERT_TRUE(m.plan());
    EXPECT_EQ(messages().back(), "import preview: 2 snippets in 1 groups from a.csv");

    // A failed preview after a good one clears the plan and keeps the stage.
    m.preview(dir.path() / "empty.csv");
    scheduler.runPending();
    EXPECT_EQ(m.stage(), Stage::previewing);
    EXPECT_FALSE(m.plan());
    EXPECT_EQ(m.error(), "empty.csv holds no snippets.");
    EXPECT_EQ(messages().back(), "import preview failed for empty.csv: empty.csv holds no snippets.");

    m.preview(dir.path() / "a.csv");
    scheduler.runPending();
    EXPECT_FALSE(m.error());
    // runImport finishes before it returns here: the stage is already done, and rebuilt counts the
    // one rebuild the import caused.
    m.runImport();
    EXPECT_EQ(m.stage(), Stage::done);
    ASSERT_TRUE(m.outcome());
    EXPECT_EQ(m.outcome()->added, 2);
    EXPECT_EQ(rebuilt, 1);
    const auto event = lastEvent();
    EXPECT_EQ(event["message"], "imported CSV: 2 added");
    EXPECT_EQ(event["added"], 2);
    EXPECT_EQ(event["skipped"], 0);
    EXPECT_EQ(event["duplicates"], 0);
    EXPECT_EQ(event["flagged"], 0);
    // No setKeepLiterally call was made, so true here is the model's own default. The next test
    // turns it off.
    EXPECT_EQ(event["literalTriggers"], true);
    // The event carries the same backup name that the outcome reports.
    EXPECT_EQ(event["backup"], *m.outcome()->backupName);

    // reset drops everything the earlier steps built up, including the chosen file, not only the
    // plan.
    m.reset();
    EXPECT_EQ(m.stage(), Stage::choosing);
    EXPECT_FALSE(m.plan());
    EXPECT_FALSE(m.outcome());
    EXPECT_FALSE(m.error());
    EXPECT_FALSE(m.fileURL());
}

TEST_F(ImportModelTest, TheAnswerToHowTheyFireReachesTheApplier)
{
    // A one-character global prefix ";". Of the two abbreviations below, only ";sig" starts with
    // it, so prefixedCount counts 1.
    store().editSettings([](core::Settings& settings) { settings.globalPrefix.assign(1, ';'); });
    plans.insert_or_assign("a.csv",
                           planOf({makeGroup("Work", 0, {makeSnippet(";sig", "one"), makeSnippet("addr", "two")})}));
    auto& m = model();
    m.preview(dir.path() / "a.csv");
    scheduler.runPending();
    EXPECT_EQ(m.prefixedCount(), 1);
    // With keepLiterally off, the applier fits abbreviations to the global prefix. ";sig" is
    // stored as "sig" with PrefixMode::global, and the event records literalTriggers false.
    m.setKeepLiterally(false);
    m.runImport();
    ASSERT_EQ(m.stage(), Stage::done);
    EXPECT_EQ(lastEvent()["literalTriggers"], false);
    // Fitted to the global prefix: the stored ";" went.
    bool found = false;
    // The imported group's id isn't known here, so every stored snippet is searched.
    for (const auto& group : store().groups()) {
        for (const auto& snippet : group.snippets) {
            found = found || (snippet.abbreviation == "sig" && snippet.prefixMode == core::PrefixMode::global);
        }
    }
    EXPECT_TRUE(found);

    // An empty global prefix counts nothing, whatever the abbreviations.
    store().editSettings([](core::Settings& settings) { settings.globalPrefix.clear(); });
    // reset and a fresh preview make prefixedCount be worked out again against the now empty
    // prefix.
    m.reset();
    m.preview(dir.path() / "a.csv");
    scheduler.runPending();
    EXPECT_EQ(m.prefixedCount(), 0);
}

TEST_F(ImportModelTest, TyplarksOwnExportKeepsItsRules)
{
    auto group = makeGroup("Mine", 0, {makeSnippet("x", "y")});
    group.prefixMode = core::PrefixMode::custom;
    group.prefix = "#";
    auto plan = planOf({group}, "Typlark");
    // keepsOwnRules marks a plan as the app's own export. Its group keeps PrefixMode::custom and
    // "#" even with keepLiterally off, where the previous test shows other plans being refitted.
    plan.keepsOwnRules = true;
    plans.insert_or_assign("a.csv", plan);
    auto& m = model();
    m.preview(dir.path() / "a.csv");
    scheduler.runPending();
    m.setKeepLiterally(false);
    m.runImport();
    ASSERT_EQ(m.stage(), Stage::done);
    const auto stored = store().group(group.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->prefixMode, core::PrefixMode::custom);
    EXPECT_EQ(stored->prefix, "#");
}

TEST_F(ImportModelTest, AFailedImportGoesBackToThePreviewWithTheLibraryUnchanged)
{
    // A group flushed to disk first gives the snapshot real files that a half-written import could
    // change.
    store().add(makeGroup("Work", 1, {makeSnippet("w", "work")}));
    ASSERT_TRUE(store().flush());
    const auto before = groupsOnDisk(layout());
    // The 64 KiB snippet body can't fit under the 16 KiB limit set below, so writing the imported
    // group must fail.
    plans.insert_or_assign("a.csv", planOf({makeGroup("Big", 0, {makeSnippet("big", std::string(64 * 1024, 'x'))})}));
    auto& m = model();
    m.preview(dir.path() / "a.csv");
    scheduler.runPending();
    {
        // The disk is full: the import's write fails.
        const FileSizeLimit full(16 * 1024);
        // The limit object lives only inside these braces. Once they close, writes fit again,
        // which the retry at the end relies on.
        m.runImport();
    }
    // After a failed write the model returns to previewing. It keeps its plan and error, has no
    // outcome, triggers no rebuild, and leaves every group file byte for byte as before.
    EXPECT_EQ(m.stage(), Stage::previewing);
    EXPECT_TRUE(m.plan());
    ASSERT_TRUE(m.error());
    EXPECT_FALSE(m.outcome());
    EXPECT_EQ(rebuilt, 0);
    EXPECT_EQ(groupsOnDisk(layout()), before);
    const auto event = lastEvent();
    EXPECT_EQ(event["kind"], "error");
    EXPECT_EQ(event["context"], "import");
    // The error event's message must name the newest backup, the first entry backups() returns.
    const auto newest = backups.backups();
    ASSERT_FALSE(newest.empty());
    EXPECT_NE(event["message"].get<std::string>().find(newest.front().name()), std::string::npos);

    // The plan went to the import whole: the file is read again for the
    // preview, the sentence stays, and with room on the disk it imports.
    scheduler.runPending();
    EXPECT_FALSE(m.reading());
    ASSERT_TRUE(m.plan());
    EXPECT_EQ(m.plan()->snippetCount(), 1u);
    EXPECT_TRUE(m.error());
    // Now that the size limit is gone, the same file imports its one snippet and reaches done.
    m.runImport();
    EXPECT_EQ(m.stage(), Stage::done);
    ASSERT_TRUE(m.outcome());
    EXPECT_EQ(m.outcome()->added, 1);
}

// A form variable with no params once threw out of the Espanso reader on
// the reading thread and ended the application.
TEST_F(ImportModelTest, AMatchWithAFormVariableWithoutParamsIsPreviewed)
{
    // Real YAML on disk, because this test runs the real reader and not the canned plans. The form
    // variable has no params entry.
    writeFile(dir.path() / "form.yml",
              "matches:\n"
              "  - regex: \"f(?P<n>\\\\d)\"\n"
              "    replace: \"{{form1.name}}\"\n"
              "    vars:\n"
              "      - {name: form1, type: form}\n");
    auto s = services();
    // Replaces the fixture's canned plans with Importers::plan, so the reader actually parses the
    // file.
    s.plan = [](const std::filesystem::path& url) { return importers::Importers::plan(url); };
    app::ImportModel m(std::move(s));
    m.preview(dir.path() / "form.yml");
    scheduler.runPending();
    // If the plan is missing, the streamed error text shows why.
    ASSERT_TRUE(m.plan()) << m.error().value_or("");
    ASSERT_EQ(m.plan()->snippetCount(), 1u);
    const auto& snippet = m.plan()->groups[0].snippets[0];
    EXPECT_TRUE(snippet.isRegex);
    // The regex trigger keeps isRegex, and the "{{form1.name}}" reference comes out as "{name}".
    EXPECT_EQ(snippet.content, "{name}");
}

TEST_F(ImportModelTest, WhateverAReaderThrowsBecomesARefusal)
{
    // Each case throws a different kind of value from the reader. logged is the text expected
    // after "the reader threw:" in the log line.
    struct Case {
        std::function<void()> raise;
        std::string logged;
    };
    const std::vector<Case> cases{
        {[] { throw std::runtime_error("invalid node"); }, "invalid node"},
        {[] { throw std::bad_alloc(); }, "std::bad_alloc"},
        {[] { throw 42; }, "an unknown exception"},
    };
    for (const auto& c : cases) {
        auto s = services();
        // c is captured by reference and the vector outlives each model built in the loop. Every
        // raise throws, so the return only gives the lambda its PlanResult type.
        s.plan = [&c](const std::filesystem::path&) -> importers::PlanResult {
            c.raise();
            return importers::ImportError::empty("odd.yml");
        };
        app::ImportModel m(std::move(s));
        m.preview(dir.path() / "odd.yml");
        scheduler.runPending();
        EXPECT_FALSE(m.reading());
        EXPECT_FALSE(m.plan());
        // The user sees the same generic sentence for every kind of throw. Only the log line
        // carries what was thrown, and a non-exception value such as 42 becomes "an unknown
        // exception".
        EXPECT_EQ(m.error(), "Could not read odd.yml.");
        EXPECT_EQ(messages().back(),
                  "import preview failed for odd.yml: Could not read odd.yml. (the reader threw: " + c.logged + ")");
    }
}

TEST_F(ImportModelTest, OneReadingAtATime)
{
    // With inline_ off, the reading stays pending until settle(), so the second preview arrives
    // while the first is still reading.
    inline_ = false;
    plans.insert_or_assign("a.csv", planOf({makeGroup("A", 0, {makeSnippet("a")})}));
    plans.insert_or_assign("b.csv", planOf({makeGroup("B", 0, {makeSnippet("b")})}));
    auto& m = model();
    m.preview(dir.path() / "a.csv");
    m.preview(dir.path() / "b.csv");
    settle();
    // Only a.csv reached the plan service: a preview asked for during a reading is dropped, not
    // queued after it.
    EXPECT_EQ(planned, std::vector<std::filesystem::path>{dir.path() / "a.csv"});
    ASSERT_TRUE(m.plan());
    EXPECT_EQ(m.plan()->groups[0].name, "A");
}

TEST_F(ImportModelTest, SearchAppliesItsResultOnceAndOutlivesTheSheet)
{
    inline_ = false;
    auto& m = model();
    m.search();
    m.search(); // ignored while one runs
    EXPECT_TRUE(m.searching());
    // One queued job shows the second search call added nothing.
    EXPECT_EQ(jobs.size(), 1u);
    settle();
    EXPECT_FALSE(m.searching());
    EXPECT_TRUE(m.searched());
    EXPECT_TRUE(m.libraries().empty());
    EXPECT_EQ(m.source(), Source::installed);
    // The first search finds nothing, so the source stays installed. Once the fake reports one
    // library, the next search switches the source to found.
    EXPECT_EQ(messages(), std::vector<std::string>{"search found 0 TextExpander files"});

    foundLibraries = {{dir.path() / "Old.textexpander", kStart, 10}};
    m.search();
    settle();
    EXPECT_EQ(m.libraries().size(), 1u);
    EXPECT_EQ(m.source(), Source::found);

    // The sheet closes while a search runs: its answer finds no model, and
    // the event is still recorded.
    m.search();
    // dropModel destroys the model while its search job is still queued. settle() then runs the
    // job, whose answer has no model to apply to.
    dropModel();
    settle();
    EXPECT_EQ(messages().back(), "search found 1 TextExpander files");
}

TEST_F(ImportModelTest, DetectionRunsOnceAndPreviewsOnlyAReadableLibrary)
{
    auto& m = model();
    // Two calls before detection finishes and one after it still start only one detection, as
    // detected.size() shows.
    m.appear();
    m.appear();
    scheduler.runPending();
    m.appear();
    EXPECT_EQ(detected.size(), 1u);
    ASSERT_TRUE(m.localStore());
    // Nothing readable was detected, so previewInstalled asks for no plan, logs nothing and leaves
    // the stage at choosing.
    m.previewInstalled();
    EXPECT_TRUE(planned.empty());
    EXPECT_EQ(m.stage(), Stage::choosing);
    EXPECT_TRUE(messages().empty());

    // A folder the user brings along is looked at as a home.
    detection.readableLibrary = dir.path() / "Settings.textexpandersettings";
    plans.insert_or_assign("Settings.textexpandersettings",
                           planOf({makeGroup("TE", 0, {makeSnippet("t")})}, "TextExpander"));
    auto s = services();
    // The folder dialog fake answers at once. Detection then runs on the chosen folder, which
    // becomes the last entry in detected.
    s.chooseFolder = [&](QWidget*, app::ImportServices::Answer answer) { answer(dir.path() / "Copied Mac"); };
    app::ImportModel chooser(std::move(s));
    chooser.chooseTextExpanderFolder();
    scheduler.runPending();
    EXPECT_EQ(detected.back(), dir.path() / "Copied Mac");
    chooser.previewInstalled();
    scheduler.runPending();
    EXPECT_EQ(chooser.stage(), Stage::previewing);
}

TEST_F(ImportModelTest, ChosenFileBecomesTheSourceAndCancelChangesNothing)
{
    plans.insert_or_assign("a.csv", planOf({makeGroup("A", 0, {makeSnippet("a")})}));
    std::optional<std::filesystem::path> answer;
    auto s = services();
    // The fake hands back whatever answer holds at the time of the call: first nullopt, as a
    // cancelled dialog would, then a path.
    s.chooseFile = [&](QWidget*, app::ImportServices::Answer give) { give(answer); };
    app::ImportModel m(std::move(s));
    // A cancelled choice leaves both the source and fileURL as they were.
    m.chooseFile();
    EXPECT_EQ(m.source(), Source::installed);
    EXPECT_FALSE(m.fileURL());
    answer = dir.path() / "a.csv";
    // A chosen file becomes the source and starts its preview straight away, with no separate
    // preview call.
    m.chooseFile();
    scheduler.runPending();
    EXPECT_EQ(m.source(), Source::file);
    EXPECT_EQ(m.fileURL(), dir.path() / "a.csv");
    EXPECT_EQ(m.stage(), Stage::previewing);
}

TEST_F(ImportModelTest, EspansoOnThisComputerIsTheFirstSource)
{
    // The fixture's home has no espanso folder yet, so the default model reports none.
    EXPECT_FALSE(model().espansoAvailable());
    const auto espanso = dir.path() / "home" / ".config" / "espanso";
    std::filesystem::create_directories(espanso / "match");
    writeFile(espanso / "match" / "base.yml", "matches:\n  - trigger: ':hi'\n    replace: Hello\n");
    plans.insert_or_assign("espanso", planOf({makeGroup("Espanso", 0, {makeSnippet(":hi", "Hello")})}, "Espanso"));
    // A new model is built after the folder exists, so the check is made on the folder as it is
    // now. A model found there starts with Source::espanso.
    app::ImportModel m(services());
    EXPECT_TRUE(m.espansoAvailable());
    EXPECT_EQ(m.source(), Source::espanso);
    m.previewEspanso();
    scheduler.runPending();
    // previewEspanso reads the whole espanso folder, not a file, which is why its plan is keyed
    // "espanso".
    EXPECT_EQ(planned.back(), espanso);
    EXPECT_EQ(m.stage(), Stage::previewing);
    // toRaw and sourceFromRaw convert between Source and its stored text. The match is
    // case-sensitive, so "Found" gives nullopt.
    EXPECT_EQ(ImportModel::toRaw(Source::espanso), "espanso");
    EXPECT_EQ(ImportModel::sourceFromRaw("found"), Source::found);
    EXPECT_EQ(ImportModel::sourceFromRaw("Found"), std::nullopt);
}

} // namespace
