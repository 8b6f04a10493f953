// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>

#include "../palette/LibraryFixture.h"
#include "WindowDrag.h"
#include "app/suggestions/SuggestionEngine.h"
#include "app/suggestions/SuggestionsWindow.h"
#include "core/Unicode.h"
#include "ui/Appearance.h"
#include "ui/TokenLabel.h"

using namespace typlark;
using namespace typlark::app;
using test::LibraryFixture;

namespace {

struct WindowFixture : LibraryFixture {
    std::optional<std::string> app = std::string("org.gnome.TextEditor");
    std::vector<std::string> opened;
    std::unique_ptr<SuggestionEngine> engine;
    std::unique_ptr<SuggestionsWindow> window;
    core::Uuid work;

    WindowFixture()
    {
        work = addGroup("Work").id;
        auto pack = addGroup("Markdown pack");
        pack.readOnly = true;
        store.update(pack);
        SuggestionEngine::Hooks hooks;
        hooks.frontmostAppID = [this] { return app; };
        engine = std::make_unique<SuggestionEngine>(store, recorder, clock, hooks);
        SuggestionsWindow::Hooks windowHooks;
        windowHooks.showEditor = [this](const core::Uuid& id) { opened.push_back(id.toString()); };
        windowHooks.appName = [](const std::string& id) -> std::optional<std::string> {
            if (id == "org.gnome.TextEditor")
                return "Text Editor";
            return std::nullopt;
        };
        window = std::make_unique<SuggestionsWindow>(*engine, store, windowHooks);
    }

    void type(const std::string& phrase, int times)
    {
        for (int i = 0; i < times; ++i) {
            engine->record(phrase);
            clock.advance(std::chrono::seconds(1));
        }
        window->refresh();
    }

    // Lets queued refreshes and the showing of new widgets run.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    QStringList texts() const
    {
        settle();
        QStringList out;
        for (auto* label : window->findChildren<QLabel*>()) {
            if (!label->text().isEmpty() && label->isVisibleTo(window.get())) {
                auto* token = dynamic_cast<ui::TokenLabel*>(label);
                out << (token ? token->fullText() : label->text());
            }
        }
        for (auto* button : window->findChildren<QAbstractButton*>()) {
            if (!button->text().isEmpty() && button->isVisibleTo(window.get()))
                out << button->text();
        }
        return out;
    }

    void save(const QString& name, ui::Appearance appearance)
    {
        ui::applyAppearance(*window, appearance);
        window->refresh();
        window->show();
        settle();
        QDir().mkpath(TYPLARK_TEST_OUTPUT);
        window->grab().save(QStringLiteral(TYPLARK_TEST_OUTPUT "/") + name);
    }
};

} // namespace

TEST(SuggestionsWindow, EmptyStatesFollowTheSwitch)
{
    WindowFixture f;
    QApplication::processEvents();
    auto texts = f.texts();
    EXPECT_TRUE(texts.contains("Suggestions are off."));
    EXPECT_TRUE(texts.contains("Turn the switch on and carry on typing."));
    EXPECT_TRUE(texts.contains("A phrase repeated 3 times shows up here."));
    f.save("suggestions-off-light.png", ui::Appearance::Light);

    f.store.editSettings([](core::Settings& s) { s.suggestions.enabled = true; });
    f.window->refresh();
    QApplication::processEvents();
    texts = f.texts();
    EXPECT_TRUE(texts.contains("Nothing repeated yet."));
    EXPECT_TRUE(texts.contains("Watching what you type in this session."));
}

TEST(SuggestionsWindow, CardsAndMakingASnippet)
{
    WindowFixture f;
    f.store.editSettings([](core::Settings& s) {
        s.suggestions.enabled = true;
        s.globalPrefix = ";";
    });
    const std::string ready = "Thanks for getting in touch with us today";
    f.type(ready, 2);
    f.app = "org.mozilla.firefox";
    f.type(ready, 1);
    for (int i = 0; i < 10; ++i)
        f.type("A phrase typed only once, number " + std::to_string(i), 1);
    QApplication::processEvents();

    const auto texts = f.texts();
    EXPECT_TRUE(texts.contains("Typed 3\u00D7"));
    EXPECT_TRUE(texts.contains("Text Editor, org.mozilla.firefox"));
    EXPECT_TRUE(texts.contains("SEEN ONCE OR TWICE"));
    EXPECT_EQ(texts.count("Typed 1\u00D7"), 8);
    EXPECT_EQ(texts.count("Make a Snippet"), 1);
    EXPECT_TRUE(texts.contains("Forget Everything Captured"));
    // The pack is read-only and never offered; the first writable group is chosen.
    EXPECT_EQ(f.window->group(), f.work);
    f.save("suggestions-light.png", ui::Appearance::Light);
    f.save("suggestions-dark.png", ui::Appearance::Dark);

    const QString key = QString::fromStdString(typlark::core::unicode::lowercased(ready));
    EXPECT_FALSE(f.window->accept(key)); // no abbreviation yet
    f.window->setAbbreviation(QString::fromStdString(ready), "tfg");
    EXPECT_TRUE(f.window->accept(key));
    ASSERT_EQ(f.opened.size(), 1u);
    const auto made = f.store.snippet(*typlark::core::Uuid::fromString(f.opened[0]));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->abbreviation, "tfg");
    EXPECT_EQ(made->tags(), (std::vector<std::string>{"suggested"}));
    EXPECT_TRUE(f.engine->pending().empty());
}

// The window moves by its body, not only by the window manager's title bar.
TEST(SuggestionsWindow, ADragOnTheBackgroundMovesIt)
{
    WindowFixture f;
    f.window->show();
    WindowFixture::settle();
    EXPECT_TRUE(test::followsADragAt(*f.window, QPoint(f.window->width() / 2, f.window->height() - 6)));
}
