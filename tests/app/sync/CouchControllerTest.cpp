// SPDX-License-Identifier: GPL-3.0-or-later
// The sync controller's CouchDB half (against pouchdb-server, or a fake
// transport where the server cannot play the case), its set-aside conflicts,
// and the account form.
// The store first: its signal type has a member Qt's keywords would hide.
#include "SnippetBuilder.h"
#include "core/SnippetStore.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

#include "app/settings/SavedToast.h"
#include "app/settings/SettingsServices.h"
#include "app/settings/SyncPane.h"
#include "app/sync/ControllerSyncStatus.h"
#include "app/sync/CouchAccountForm.h"
#include "app/sync/SyncController.h"
#include "core/Clock.h"
#include "core/Document.h"
#include "core/StoreTempDir.h"
#include "platform/fake/FakeKeychain.h"
#include "sync/ConflictFile.h"
#include "sync/FakeHttpTransport.h"
#include "sync/LoopScheduler.h"
#include "sync/PouchServer.h"
#include "sync/couch/CouchServer.h"
#include "ui/Appearance.h"
#include "ui/Button.h"
#include "ui/DeckLineEdit.h"
#include "ui/TokenLabel.h"

using namespace typlark;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using State = app::SyncController::State;
using Mode = core::SyncSettings::Mode;
using Json = nlohmann::json;

namespace {

core::Snippet snippet(std::string abbreviation, std::string content, std::string label = {})
{
    return test::SnippetBuilder(std::move(abbreviation), std::move(content)).label(std::move(label));
}

core::SnippetGroup group(std::string name, std::vector<core::Snippet> snippets)
{
    core::SnippetGroup g;
    g.id = core::Uuid::random();
    g.name = std::move(name);
    g.snippets = std::move(snippets);
    return g;
}

} // namespace

class CouchControllerTest : public ::testing::Test {
protected:
    CouchControllerTest()
        : store(core::StoreLayout(root.path()), 100ms, loop, clock)
        , recorder(core::StoreLayout(root.path()), 1'000'000, 1)
    {
        EXPECT_TRUE(store.load());
        controller = std::make_unique<app::SyncController>(
            app::SyncController::Dependencies{store, recorder, loop, clock, samples, [this] { ++rebuilds; }, {}, {}});
        controller->setKeychain(&keychain);
    }
    ~CouchControllerTest() override
    {
        controller->stop();
        loop.runUntil([] { return false; }, 0s);
    }

    void useServer(const std::string& server, const std::string& library = "Library")
    {
        store.editSettings([&](core::Settings& s) {
            s.sync.couchServer = server;
            s.sync.couchLibrary = library;
        });
    }
    bool waitFor(const std::function<bool()>& condition) { return loop.runUntil(condition, 60s); }
    std::vector<std::string> log()
    {
        recorder.flushState();
        std::vector<std::string> out;
        std::ifstream in(root.path() / "diagnostics" / "flight.jsonl");
        for (std::string line; std::getline(in, line);) {
            const auto json = Json::parse(line, nullptr, false);
            if (json.is_object() && json.contains("message")) {
                out.push_back(json["message"].get<std::string>());
            }
        }
        return out;
    }
    bool logged(const std::string& message)
    {
        const auto lines = log();
        return std::find(lines.begin(), lines.end(), message) != lines.end();
    }
    void useFake(sync::test::FakeHttpTransport::Handler handler)
    {
        fake = std::make_shared<sync::test::FakeHttpTransport>(std::move(handler));
        controller->setTransportFactory([this](const sync::couch::CouchAccount&) { return fake; });
    }
    fs::path writeConflict(const core::SnippetGroup& g, const std::string& name)
    {
        fs::create_directories(controller->conflictsDirectory());
        const fs::path file = controller->conflictsDirectory() / name;
        std::ofstream(file) << core::Document<core::SnippetGroup>(1, g).encode();
        return file;
    }

    test::TempDir root;
    test::LoopScheduler loop;
    core::SystemClock clock;
    core::SampleLibrary samples;
    core::SnippetStore store;
    core::FlightRecorder recorder;
    platform::FakeKeychain keychain;
    std::shared_ptr<sync::test::FakeHttpTransport> fake;
    std::unique_ptr<app::SyncController> controller;
    int rebuilds = 0;
};

TEST_F(CouchControllerTest, CouchDBWithoutAServerSaysWhereToEnterIt)
{
    controller->setMode(Mode::couchDB);
    ASSERT_TRUE(waitFor([&] { return controller->state().kind == State::Kind::failed; }));
    EXPECT_EQ(controller->state().text, app::SyncController::noServerSentence);
    EXPECT_EQ(store.settings().sync.mode, Mode::couchDB);
}

TEST_F(CouchControllerTest, ChoosingCouchDBStartsTheEngineLabelledWithTheHost)
{
    ASSERT_TRUE(test::PouchServer::shared().ready());
    useServer(test::PouchServer::shared().url(), "Controller " + core::Uuid::random().toString().substr(0, 8));
    controller->setMode(Mode::couchDB);
    EXPECT_EQ(controller->state().kind, State::Kind::starting);
    ASSERT_TRUE(waitFor([&] { return controller->active() != nullptr; }));
    EXPECT_EQ(controller->state(), State::running("127.0.0.1"));
    EXPECT_EQ(store.settings().sync.mode, Mode::couchDB);
    EXPECT_FALSE(controller->notReadyNote());
    EXPECT_TRUE(logged("sync started: 127.0.0.1"));
    EXPECT_TRUE(logged("couchdb start, state new"));
    EXPECT_TRUE(fs::exists(controller->stateDirectory()));

    std::optional<std::pair<std::string, bool>> answer;
    controller->checkCouchAccount(test::PouchServer::shared().url(), "", std::nullopt, "Library",
                                  [&](std::string text, bool ready) {
                                      answer = {text, ready};
                                  });
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    EXPECT_TRUE(answer->second) << answer->first;
}

TEST_F(CouchControllerTest, ADatabaseTheUserMayNotMakeKeepsThePreviousMode)
{
    useServer("http://127.0.0.1:1");
    useFake([](const sync::couch::HttpRequest& request) -> sync::couch::CloudResult<sync::couch::HttpResponse> {
        if (request.url.find("/_session") != std::string::npos) {
            return sync::test::answer(200, R"({"ok":true,"userCtx":{"name":"ann","roles":[]}})");
        }
        return sync::test::answer(404, R"({"error":"not_found","reason":"Database does not exist."})");
    });
    controller->setMode(Mode::couchDB);
    ASSERT_TRUE(waitFor([&] { return controller->notReadyNote(); }));
    ASSERT_TRUE(waitFor([&] { return controller->state().kind == State::Kind::off; }));
    EXPECT_EQ(store.settings().sync.mode, Mode::off);
    EXPECT_TRUE(logged("CouchDB chosen, database not ready"));
}

TEST_F(CouchControllerTest, ARefusedPasswordGivesTheAccountSentence)
{
    useServer("http://127.0.0.1:1");
    store.editSettings([](core::Settings& s) { s.sync.mode = Mode::couchDB; });
    useFake([](const sync::couch::HttpRequest&) -> sync::couch::CloudResult<sync::couch::HttpResponse> {
        return sync::test::answer(401, R"({"error":"unauthorized","reason":"Name or password is incorrect."})");
    });
    controller->apply();
    ASSERT_TRUE(waitFor([&] { return controller->state().kind == State::Kind::failed; }));
    EXPECT_NE(controller->state().text.find("No CouchDB account is set up"), std::string::npos);
}

TEST_F(CouchControllerTest, SavingTheAccountKeepsThePasswordInTheKeyringAndRestarts)
{
    EXPECT_EQ(controller->saveCouchAccount("http://couch.example.org", "ann", std::nullopt, "Library"),
              std::optional<std::string>("Use an https:// address: the server is not on this computer, and the "
                                         "password must not travel in the clear."));
    EXPECT_TRUE(controller->saveCouchAccount("https://ann:pw@couch.example.org", "ann", std::nullopt, "Library"));

    store.editSettings([](core::Settings& s) { s.sync.mode = Mode::couchDB; });
    useFake([](const sync::couch::HttpRequest&) -> sync::couch::CloudResult<sync::couch::HttpResponse> {
        return sync::couch::CloudError::network(7, "Connection refused");
    });
    EXPECT_EQ(controller->saveCouchAccount("https://couch.example.org:6984/", "ann", std::string("secret"), " "),
              std::nullopt);
    EXPECT_EQ(keychain.items.at(app::SyncController::passwordAccount), "secret");
    const auto fields = controller->couchAccount();
    EXPECT_EQ(fields.server, "https://couch.example.org:6984");
    EXPECT_EQ(fields.library, "Library");
    EXPECT_TRUE(fields.hasPassword);
    EXPECT_TRUE(logged("CouchDB account changed"));
    ASSERT_TRUE(waitFor([&] { return controller->state().kind == State::Kind::failed; }));
    EXPECT_EQ(controller->state().text, "Offline. Changes are kept and sync when this computer is back online.");
    // The password is nowhere in the settings.
    EXPECT_EQ(store.settings().toJson().dump().find("secret"), std::string::npos);

    keychain.unavailable = true;
    EXPECT_TRUE(controller->saveCouchAccount("https://couch.example.org", "ann", std::string("new"), "Library"));
}

TEST_F(CouchControllerTest, ConflictsAreListedNewestFirstAndResolved)
{
    const auto kept = snippet("sig", "current");
    auto work = group("Work", {kept});
    store.add(work);

    auto setAside = work;
    setAside.name = "Old name";
    setAside.snippets = {kept, snippet("new", "appended", "")};
    setAside.snippets[0].content = "set aside";
    const auto lost = group("Lost", {snippet("gone", "from a removed group", "Gone")});
    const std::string id = work.id.toString();
    writeConflict(setAside, id + ".conflict-2024-05-01T10-11-12.json");
    writeConflict(setAside, id + ".conflict-2024-05-02T08-00-00-2.json");
    writeConflict(lost, lost.id.toString() + ".conflict-not-a-stamp.json");
    std::ofstream(controller->conflictsDirectory() / (id + ".conflict-2024-05-03T00-00-00.json")) << "not json";

    controller->refreshConflicts();
    const auto& list = controller->conflicts();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].file.filename().string(), id + ".conflict-2024-05-02T08-00-00-2.json");
    EXPECT_EQ(list[1].file.filename().string(), id + ".conflict-2024-05-01T10-11-12.json");
    EXPECT_FALSE(list[2].when.has_value());
    EXPECT_EQ(list[0].groupName, "Work");
    EXPECT_EQ(list[2].groupName, "Lost");
    EXPECT_EQ(list[0].labels, (std::vector<std::string>{"sig", "new"}));
    EXPECT_EQ(list[0].pairs[0].current->content, "current");
    EXPECT_FALSE(list[0].pairs[1].current.has_value());
    EXPECT_EQ(controller->setAsideCount(), 5u);

    const auto first = list[0];
    controller->useSetAside(first);
    EXPECT_EQ(store.snippet(kept.id)->content, "set aside");
    EXPECT_EQ(store.group(work.id)->snippets.size(), 2u);
    EXPECT_EQ(store.group(work.id)->name, "Work");
    EXPECT_TRUE(fs::exists(store.layout().trashDirectory() / first.file.filename()));
    EXPECT_EQ(controller->conflicts().size(), 2u);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_TRUE(logged("used the set-aside version in " + first.file.filename().string()));

    const auto lostEntry = controller->conflicts()[1];
    controller->useSetAside(lostEntry);
    ASSERT_TRUE(store.group(lost.id));
    EXPECT_EQ(store.group(lost.id)->snippets.at(0).content, "from a removed group");

    // Gone meanwhile: nothing changes but the state.
    controller->useSetAside(first);
    EXPECT_EQ(controller->state().kind, State::Kind::failed);
    EXPECT_EQ(controller->state().text.rfind("Could not use that version: ", 0), 0u);

    // A name already in the trash: the file stays listed.
    const auto again = writeConflict(setAside, first.file.filename().string());
    controller->refreshConflicts();
    controller->retire(controller->conflicts().front());
    EXPECT_TRUE(fs::exists(again));
    EXPECT_EQ(controller->conflicts().size(), 2u);
    EXPECT_EQ(controller->conflicts().front().file, again);
}

TEST_F(CouchControllerTest, AccountFormScreenshotsAndSaving)
{
    useServer("https://couch.example.org:6984");
    app::CouchAccountForm form(*controller);
    EXPECT_EQ(form.serverField()->text(), "https://couch.example.org:6984");
    EXPECT_EQ(form.libraryField()->text(), "Library");
    // A screen reader names each field after its label.
    EXPECT_EQ(form.serverField()->accessibleName(), "Server address");
    EXPECT_EQ(form.userField()->accessibleName(), "User name");
    EXPECT_EQ(form.passwordField()->accessibleName(), "Password");
    EXPECT_EQ(form.libraryField()->accessibleName(), "Library name");
    form.passwordField()->setText("hunter2");
    form.userField()->setText("ann");
    QTest::mouseClick(form.saveButton(), Qt::LeftButton);
    EXPECT_EQ(form.answer(), "Saved.");
    EXPECT_EQ(keychain.items.at(app::SyncController::passwordAccount), "hunter2");
    EXPECT_TRUE(form.passwordField()->text().isEmpty()) << "the password is never shown again";

    form.serverField()->setText("http://couch.example.org");
    QTest::mouseClick(form.saveButton(), Qt::LeftButton);
    EXPECT_TRUE(form.answer().startsWith("Use an https:// address"));

    QDir().mkpath(TYPLARK_TEST_OUTPUT);
    form.serverField()->setText("https://couch.example.org:6984");
    form.resize(640, form.sizeHint().height());
    for (const auto appearance : {ui::Appearance::Light, ui::Appearance::Dark}) {
        ui::applyAppearance(form, appearance);
        form.show();
        QApplication::processEvents();
        const QString name = QStringLiteral(TYPLARK_TEST_OUTPUT "/couch-account-form-")
            + (appearance == ui::Appearance::Light ? "light" : "dark") + ".png";
        EXPECT_TRUE(form.grab().save(name));
    }
}

// The Sync pane over the real controller: a server that will not let the
// account make the library says so under the cards, and the CouchDB card
// says it is not ready, while the mode stays as it was.
TEST_F(CouchControllerTest, ThePaneSaysWhyTheServerWasNotChosen)
{
    useServer("http://127.0.0.1:1");
    useFake([](const sync::couch::HttpRequest& request) -> sync::couch::CloudResult<sync::couch::HttpResponse> {
        if (request.url.find("/_session") != std::string::npos) {
            return sync::test::answer(200, R"({"ok":true,"userCtx":{"name":"ann","roles":[]}})");
        }
        return sync::test::answer(404, R"({"error":"not_found","reason":"Database does not exist."})");
    });
    app::ControllerSyncStatus status(*controller, store);
    app::SettingsServices services;
    services.store = &store;
    services.recorder = &recorder;
    services.scheduler = &loop;
    services.clock = &clock;
    services.sync = &status;
    app::SavedToast toast(loop);
    app::SyncPane pane(services, toast);
    pane.resize(640, 720);
    pane.show();
    const auto texts = [&] {
        QStringList out;
        for (auto* child : pane.findChildren<QWidget*>()) {
            if (auto* label = dynamic_cast<ui::TokenLabel*>(child); label && label->isVisibleTo(&pane)) {
                out << label->fullText();
            }
        }
        return out.join('\n');
    };
    EXPECT_FALSE(texts().contains("did not let the account make one"));

    pane.chooseCard(Mode::couchDB);
    ASSERT_TRUE(waitFor([&] {
        QApplication::processEvents();
        return texts().contains("did not let the account make one");
    })) << texts().toStdString();
    EXPECT_TRUE(texts().contains("Not ready on your server yet. A sync folder works today.")) << texts().toStdString();
    EXPECT_EQ(store.settings().sync.mode, Mode::off);

    QDir().mkpath(TYPLARK_TEST_OUTPUT);
    for (const auto appearance : {ui::Appearance::Light, ui::Appearance::Dark}) {
        ui::applyAppearance(pane, appearance);
        QApplication::processEvents();
        const QString name = QStringLiteral(TYPLARK_TEST_OUTPUT "/sync-pane-not-ready-")
            + (appearance == ui::Appearance::Light ? "light" : "dark") + ".png";
        EXPECT_TRUE(pane.grab().save(name));
    }
}
