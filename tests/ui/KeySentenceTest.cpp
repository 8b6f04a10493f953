// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>

#include "ui/KeyCap.h"
#include "ui/KeySentence.h"

using namespace typlark::ui;
using Piece = KeySentence::Piece;

namespace {

// Flattens parsed pieces into one string: a word becomes w(text), a key group becomes
// k(text|trailing) and a link becomes l(text>url|trailing). One string comparison then checks each
// piece's kind, its text and any punctuation attached to it.
std::string describe(const std::vector<Piece>& pieces)
{
    std::string out;
    for (const auto& p : pieces) {
        switch (p.kind) {
        case Piece::Kind::Word:
            out += "w(" + p.text.toStdString() + ")";
            break;
        case Piece::Kind::Keys:
            out += "k(" + p.text.toStdString() + "|" + p.trailing.toStdString() + ")";
            break;
        case Piece::Kind::Link:
            out += "l(" + p.text.toStdString() + ">" + p.url.toString().toStdString() + "|" + p.trailing.toStdString()
                + ")";
            break;
        }
    }
    return out;
}

} // namespace

TEST(KeySentence, ParsesMarkup)
{
    struct Case {
        const char* text;
        const char* pieces;
    };
    // Each row pairs an input with its flattened pieces. "Press [[⌘V]]." gives k(⌘V|.), so
    // punctuation right after the brackets rides on the key piece instead of forming a word.
    // "[[⌘C]],[[⌘V]]" shows that the trailing text runs up to whitespace, even across a second key
    // group. Unclosed or malformed brackets fall back to plain words. A space inside a link target
    // makes the whole thing words, and a no-break space splits words like ordinary whitespace.
    const Case cases[] = {
        {"Press [[⌘V]] to paste.", "w(Press)k(⌘V|)w(to)w(paste.)"},
        {"Press [[⌘V]].", "w(Press)k(⌘V|.)"},
        {"Use [[⌃ Space]] here", "w(Use)k(⌃ Space|)w(here)"},
        {"Open [the log](typlark://log), then come back", "w(Open)l(the log>typlark://log|,)w(then)w(come)w(back)"},
        {"[[⌘C]],[[⌘V]]", "k(⌘C|,[[⌘V]])"},
        {"Press [[Tab then go", "w(Press)w(Tab)w(then)w(go)"},
        {"a [b] c", "w(a)w([b])w(c)"},
        {"a[b c", "w(a[b)w(c)"},
        {"see [x](y", "w(see)w([x](y)"},
        {"[x](", "w([x]()"},
        {"[x]()", "w([x]())"},
        {"end [", "w(end)w([)"},
        {"[a] b](c)", "l(a] b>c|)"},
        {"[](c)", "l(>c|)"},
        {"[[]]", "k(|)"},
        {"  two\t\nwords  ", "w(two)w(words)"},
        {"", ""},
        {"x [[Ctrl+V]]!? done", "w(x)k(Ctrl+V|!?)w(done)"},
        {"[bad](has space) ok", "w([bad](has)w(space))w(ok)"},
        {"no\u00A0break", "w(no)w(break)"},
    };
    for (const auto& c : cases) {
        // Streaming c.text after the check names the input that failed, since all rows share one
        // loop.
        EXPECT_EQ(describe(KeySentence::parse(QString::fromUtf8(c.text))), c.pieces) << c.text;
    }
}

TEST(KeySentence, SpokenText)
{
    // Spoken text keeps the keys' text and the link's label with their trailing punctuation, and
    // drops the bracket and URL markup.
    const auto pieces = KeySentence::parse(QStringLiteral("Press [[⌘V]]. Then [Settings](typlark://settings)!"));
    EXPECT_EQ(KeySentence::spoken(pieces), QStringLiteral("Press ⌘V. Then Settings!"));

    KeySentence withLink(QStringLiteral("Then [Settings](typlark://settings)!"));
    EXPECT_TRUE(withLink.hasLinks());
    // A sentence that contains a link is expected to leave its accessible name empty. A sentence
    // with only keys and words gets its spoken form as the name.
    EXPECT_TRUE(withLink.accessibleName().isEmpty());
    KeySentence plain(QStringLiteral("Press [[Tab]] now"));
    EXPECT_EQ(plain.accessibleName(), QStringLiteral("Press Tab now"));
}

TEST(KeySentence, LinksGoToTheReceiver)
{
    KeySentence sentence(QStringLiteral("Open [the log](typlark://log), then"));
    QSignalSpy spy(&sentence, &KeySentence::linkActivated);
    QLabel* link = nullptr;
    // The link label is found through the "typlarkLink" dynamic property rather than by position;
    // if several labels carried it, the last one would win.
    for (QLabel* label : sentence.findChildren<QLabel*>()) {
        if (label->property("typlarkLink").toBool()) {
            link = label;
        }
    }
    ASSERT_NE(link, nullptr);
    // The link label's rich text must carry the underline style and must end with the trailing
    // comma, so the punctuation sits inside the same label as the link.
    EXPECT_TRUE(link->text().contains(QStringLiteral("text-decoration:underline")));
    EXPECT_TRUE(link->text().endsWith(QStringLiteral(",")));
    // Emitting the label's own signal by hand acts as a click. The sentence must forward it
    // exactly once as linkActivated, carrying the URL as a QUrl.
    emit link->linkActivated(QStringLiteral("typlark://log"));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toUrl(), QUrl(QStringLiteral("typlark://log")));
}

TEST(KeyCaps, SplitsCombinations)
{
    struct Case {
        const char* combo;
        QStringList caps;
    };
    // Modifier glyphs split into one cap each, and a key written before a modifier moves after it
    // ("K⌘" gives ⌘, K). "Page Down" joins into one PageDown cap. Plus-separated names split on
    // '+', but "Ctrl++" keeps the last '+' as the key. Empty or whitespace-only input gives no
    // caps.
    const Case cases[] = {
        {"⌘⇧K", {"⌘", "⇧", "K"}},
        {"⌃ Space", {"⌃", "Space"}},
        {"Tab", {"Tab"}},
        {"K⌘", {"⌘", "K"}},
        {"Page Down", {"PageDown"}},
        {"", {}},
        {"  \t", {}},
        {"Ctrl+Shift+K", {"Ctrl", "Shift", "K"}},
        {"Ctrl+V", {"Ctrl", "V"}},
        {"Ctrl++", {"Ctrl", "+"}},
        {"Ctrl", {"Ctrl"}},
        {"Alt+Page Down", {"Alt", "PageDown"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeyCaps::caps(QString::fromUtf8(c.combo)), c.caps) << c.combo;
    }
}
