// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include "app/windows/LinkedText.h"
#include "ui/Appearance.h"
#include "ui/Palette.h"
#include "ui/Typo.h"

using typlark::app::LinkedText;
using Span = LinkedText::Span;

// Each case lists the spans parse must return: the text, then the strong, emphasis and code flags,
// then the link URL, which is empty for plain text. EXPECT_EQ on the vectors needs Span to support
// ==.
TEST(LinkedText, Parsing)
{
    struct Case {
        const char* name;
        QString text;
        std::vector<Span> spans;
    };
    const QUrl general(QStringLiteral("typlark://settings/general"));
    // Only inline markup becomes spans. Headings and list markers, an unclosed link, a lone
    // asterisk, underscores inside a word, doubled spaces and newlines all stay in one plain span.
    const Case cases[] = {
        {"link",
         QStringLiteral("How windows look is in [General](typlark://settings/general)."),
         {{QStringLiteral("How windows look is in "), false, false, false, {}},
          {QStringLiteral("General"), false, false, false, general},
          {QStringLiteral("."), false, false, false, {}}}},
        {"strong, emphasis, code",
         QStringLiteral("**bold** and *soft* and `code`"),
         {{QStringLiteral("bold"), true, false, false, {}},
          {QStringLiteral(" and "), false, false, false, {}},
          {QStringLiteral("soft"), false, true, false, {}},
          {QStringLiteral(" and "), false, false, false, {}},
          {QStringLiteral("code"), false, false, true, {}}}},
        {"block syntax stays",
         QStringLiteral("# Title\n- item"),
         {{QStringLiteral("# Title\n- item"), false, false, false, {}}}},
        {"unmatched markers stay",
         QStringLiteral("[General](typlark://x and *open"),
         {{QStringLiteral("[General](typlark://x and *open"), false, false, false, {}}}},
        {"snake_case stays", QStringLiteral("a_b_c"), {{QStringLiteral("a_b_c"), false, false, false, {}}}},
        {"spaces kept", QStringLiteral("a  b\nc"), {{QStringLiteral("a  b\nc"), false, false, false, {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LinkedText::parse(c.text), c.spans);
    }
}

TEST(LinkedText, AttributedKeepsBreaksAndUnderlinesLinks)
{
    // The input holds a raw tag and a newline. The checks expect entity escaping, the newline
    // turned into <br>, the link's href and underline styling.
    const QString html = LinkedText::attributed(QStringLiteral("a <b>\n[Go](https://example.org)"), QColor("#0f1b2d"));
    EXPECT_TRUE(html.contains(QStringLiteral("a &lt;b&gt;<br>")));
    EXPECT_TRUE(html.contains(QStringLiteral("href=\"https://example.org\"")));
    EXPECT_TRUE(html.contains(QStringLiteral("underline")));
}

TEST(LinkedText, OnlyTyplarkLinksOpenInside)
{
    std::vector<QUrl> opened;
    const typlark::app::InAppLinkHandler handler = [&](const QUrl& url) { opened.push_back(url); };
    // Only the typlark scheme is opened in the app. A look-alike scheme, https and a URL with no
    // scheme all return false.
    EXPECT_TRUE(LinkedText::openInApp(QUrl(QStringLiteral("typlark://suggestions")), handler));
    EXPECT_FALSE(LinkedText::openInApp(QUrl(QStringLiteral("typlark-dev://suggestions")), handler));
    EXPECT_FALSE(LinkedText::openInApp(QUrl(QStringLiteral("https://example.org")), handler));
    EXPECT_FALSE(LinkedText::openInApp(QUrl(QStringLiteral("suggestions")), handler));
    // Before the handler is set, the desktop gets it.
    EXPECT_FALSE(LinkedText::openInApp(QUrl(QStringLiteral("typlark://suggestions")), {}));
    EXPECT_EQ(opened.size(), 1u);
}

TEST(LinkedText, KeyCapMarkupBecomesAKeySentence)
{
    // Double brackets around a key name make it a key sentence, while an ordinary link whose text
    // is a key name does not.
    LinkedText keys(QStringLiteral("then [[Tab]]"), typlark::ui::Typo::small(), typlark::ui::Palette::ink, {});
    EXPECT_TRUE(keys.isKeySentence());
    LinkedText plain(QStringLiteral("then [Tab](typlark://x)"), typlark::ui::Typo::small(), typlark::ui::Palette::ink,
                     {});
    EXPECT_FALSE(plain.isKeySentence());
}

// A live switch of the appearance reaches the sentence and its links (the
// import sheet's choice titles stayed in the old ink on the dark sheet).
TEST(LinkedText, FollowsALiveAppearanceSwitch)
{
    using typlark::ui::Appearance;
    // The application palette is saved here and restored at the end, so later tests in the same
    // process do not inherit the switched palette.
    const QPalette before = QApplication::palette();
    QApplication::setPalette(typlark::ui::kitPalette(Appearance::Light));
    QWidget window;
    auto* text = new LinkedText(QStringLiteral("From [Espanso](typlark://import)"), typlark::ui::Typo::small(),
                                typlark::ui::Palette::ink, {}, &window);
    // LinkedText draws through a child QLabel, which the checks inspect.
    auto* label = text->findChild<QLabel*>();
    ASSERT_TRUE(label);
    // Dark comes first because the test starts in Light, so the first pass proves a real change.
    // processEvents delivers the palette change before the checks run.
    for (const Appearance appearance : {Appearance::Dark, Appearance::Light}) {
        QApplication::setPalette(typlark::ui::kitPalette(appearance));
        QApplication::processEvents();
        const QColor ink = typlark::ui::resolve(typlark::ui::Palette::ink, appearance);
        // The label's palette and its text are both checked. The HTML names the ink colour
        // directly, so it has to be rebuilt on each switch to follow.
        EXPECT_EQ(label->palette().color(QPalette::WindowText), ink);
        EXPECT_TRUE(label->text().contains(ink.name())) << label->text().toStdString();
    }
    QApplication::setPalette(before);
}
