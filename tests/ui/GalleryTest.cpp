// SPDX-License-Identifier: GPL-3.0-or-later
// Renders every component offscreen, in light and dark, to PNG files under
// the build folder (test-output/ui) so people can judge the look.
#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <functional>

#include "ui/Appearance.h"
#include "ui/Button.h"
#include "ui/Card.h"
#include "ui/Deck.h"
#include "ui/DeckLineEdit.h"
#include "ui/DeckNumberField.h"
#include "ui/DeckSegmented.h"
#include "ui/DeckSelect.h"
#include "ui/DeckSwitch.h"
#include "ui/Hairline.h"
#include "ui/KeyCap.h"
#include "ui/KeySentence.h"
#include "ui/Kicker.h"
#include "ui/Masthead.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/Panel.h"
#include "ui/PathWell.h"
#include "ui/ScrollFade.h"
#include "ui/Semicolon.h"
#include "ui/StatusPill.h"
#include "ui/TokenLabel.h"
#include "ui/TokenText.h"
#include "ui/Tone.h"
#include "ui/Typo.h"

using namespace typlark::ui;

namespace {

QString outputDir()
{
    // The folder is created on every call. mkpath succeeds when it already exists, so each render
    // can call this again.
    const QString dir = QStringLiteral(TYPLARK_TEST_OUTPUT) + QStringLiteral("/ui");
    QDir().mkpath(dir);
    return dir;
}

// A page of the gallery: captioned rows on the paper ground.
class Page : public QWidget {
public:
    // The page fills its own background, so grabs show the appearance's paper rather than a
    // transparent ground.
    Page()
    {
        setAutoFillBackground(true);
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(22, 18, 22, 22);
        m_column->setSpacing(8);
    }
    // Captions are upper-cased labels. Every caption except the first gets 8 pixels of extra space
    // above, on top of the column spacing of 8.
    void caption(const QString& text)
    {
        auto* label = new TokenLabel(text.toUpper(), Typo::labelTyped(), Palette::muted, this);
        // The check uses the column's item count, so it also counts rows and other widgets added
        // before the caption.
        if (m_column->count() > 0) {
            m_column->addSpacing(8);
        }
        m_column->addWidget(label);
    }
    // Appends a new horizontal row to the column and hands it back. Callers fill it, then call
    // finish to push the contents to the left.
    QHBoxLayout* row(int spacing = 10)
    {
        auto* r = new QHBoxLayout;
        r->setSpacing(spacing);
        m_column->addLayout(r);
        return r;
    }
    // The default empty alignment lets the widget take the column's full width.
    void add(QWidget* w, Qt::Alignment a = {}) { m_column->addWidget(w, 0, a); }
    // The stretch of 1 takes the leftover width, so each row's widgets stay at their size hints
    // and pack to the left.
    static void finish(QHBoxLayout* r) { r->addStretch(1); }

private:
    QVBoxLayout* m_column;
};

// Draws a styled QTextDocument (token colouring).
class DocumentView : public QWidget {
public:
    // Holds the raw text; all colouring happens in paintEvent.
    explicit DocumentView(QString text)
        : m_text(std::move(text))
    {
    }
    QSize sizeHint() const override { return {520, 60}; }

protected:
    // A new QTextDocument is built on every paint. Its width follows the widget, so wrapping
    // adapts to resizes.
    void paintEvent(QPaintEvent*) override
    {
        QTextDocument doc;
        doc.setDefaultFont(Typo::content());
        doc.setTextWidth(width());
        QTextCursor cursor(&doc);
        QTextCharFormat plain;
        plain.setForeground(tokenColor(*this, Palette::ink));
        // The cursor format is set to ink before TokenText::insert, so that format is in effect at
        // the cursor when insertion begins.
        cursor.setCharFormat(plain);
        // The appearance is read from the widget, so the same text colours differently on light
        // and dark pages.
        TokenText::insert(cursor, m_text, appearanceOf(*this));
        QPainter p(this);
        doc.drawContents(&p);
    }

private:
    QString m_text;
};

// A colour swatch with its token name.
class Swatch : public QWidget {
public:
    // The colour is held by value as a DynamicColor and only resolved against the widget when
    // painted.
    Swatch(QString name, const DynamicColor& color)
        : m_name(std::move(name))
        , m_color(color)
    {
    }
    QSize sizeHint() const override { return {84, 46}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRectF chip(0, 0, width(), 28);
        // The chip is filled with the surface colour first and the token on top. A token with
        // transparency therefore shows blended over surface, not over the page.
        fillRounded(p, chip, 6, tokenColor(*this, Palette::surface));
        fillRounded(p, chip, 6, tokenColor(*this, m_color));
        // The rule stroke is drawn inside the same rounded rectangle, so light tokens still show
        // their edge.
        strokeInside(p, chip, 6, tokenColor(*this, Palette::rule));
        p.setFont(Typo::caption());
        p.setPen(tokenColor(*this, Palette::muted));
        // The name sits in the 16 pixels below the 28-pixel chip, matching the 46-pixel hint
        // height.
        p.drawText(QRectF(0, 30, width(), 16), Qt::AlignLeft | Qt::AlignVCenter, m_name);
    }

private:
    QString m_name;
    DynamicColor m_color;
};

// Builds a fresh page for each appearance, lays it out at the given width, and saves a PNG named
// after the gallery and appearance.
void render(const QString& name, const std::function<void(Page&)>& build, int width = 640)
{
    for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
        Page page;
        // The appearance is applied before build runs, so child widgets are created under it.
        applyAppearance(page, appearance);
        build(page);
        page.setFixedWidth(width);
        // adjustSize and a first processEvents let layouts settle before the final height is
        // worked out.
        page.adjustSize();
        page.show();
        QApplication::processEvents();
        // heightForWidth returns a value of 0 or less when the layout has no height-for-width. The
        // sizeHint height is then used instead.
        page.resize(width, page.heightForWidth(width) > 0 ? page.heightForWidth(width) : page.sizeHint().height());
        QApplication::processEvents();
        // Fades and knobs show their final state, not a frame of their animation.
        for (QAbstractAnimation* animation : page.findChildren<QAbstractAnimation*>()) {
            // Each animation jumps to its total duration.
            animation->setCurrentTime(animation->totalDuration());
        }
        const QString file = outputDir()
            + QStringLiteral("/%1-%2.png")
                  .arg(name, appearance == Appearance::Dark ? QStringLiteral("dark") : QStringLiteral("light"));
        const QPixmap shot = page.grab();
        // An ASSERT inside this helper returns from render only. A failure in light mode also
        // skips the dark picture.
        ASSERT_FALSE(shot.isNull()) << file.toStdString();
        ASSERT_TRUE(shot.save(file)) << file.toStdString();
    }
}

} // namespace

TEST(Gallery, Tokens)
{
    render(QStringLiteral("tokens"), [](Page& page) {
        struct Entry {
            const char* name;
            const DynamicColor& color;
        };
        // The thirty entries hold references to the palette colours, so each swatch reads the
        // token itself, not a copy made here.
        const Entry entries[] = {
            {"accent", Palette::accent},       {"deep", Palette::deep},
            {"amber", Palette::amber},         {"paper", Palette::paper},
            {"surface", Palette::surface},     {"sidebar", Palette::sidebar},
            {"field", Palette::field},         {"ink", Palette::ink},
            {"muted", Palette::muted},         {"rule", Palette::rule},
            {"hairline", Palette::hairline},   {"control", Palette::control},
            {"edge", Palette::edge},           {"selection", Palette::selection},
            {"tint", Palette::tint},           {"tintStrong", Palette::tintStrong},
            {"amberSoft", Palette::amberSoft}, {"amberLine", Palette::amberLine},
            {"success", Palette::success},     {"successSoft", Palette::successSoft},
            {"danger", Palette::danger},       {"dangerSoft", Palette::dangerSoft},
            {"warnInk", Palette::warnInk},     {"successInk", Palette::successInk},
            {"link", Palette::link},           {"orange", Deck::orange},
            {"orangeInk", Deck::orangeInk},    {"orangeSoft", Deck::orangeSoft},
            {"inkBlock", Deck::inkBlock},      {"onInk", Deck::onInk},
        };
        page.caption(QStringLiteral("Palette"));
        QHBoxLayout* row = nullptr;
        int n = 0;
        for (const auto& e : entries) {
            // A new row starts every six entries, and the previous row is finished first. Thirty
            // entries give five rows.
            if (n++ % 6 == 0) {
                if (row) {
                    Page::finish(row);
                }
                row = page.row(12);
            }
            row->addWidget(new Swatch(QString::fromLatin1(e.name), e.color));
        }
        // The loop never finishes the row it opened last, so that row is closed here.
        Page::finish(row);
        page.caption(QStringLiteral("Type"));
        struct FontEntry {
            const char* name;
            QFont font;
        };
        // Each label is drawn in the font it names, so the text and its rendering can be compared
        // side by side.
        const FontEntry fonts[] = {
            {"headline 20 semibold", Typo::headline()},
            {"title 16 semibold", Typo::title()},
            {"content 15", Typo::content()},
            {"body 13.5", Typo::body()},
            {"bodyMedium 13.5", Typo::bodyMedium()},
            {"bodySemibold 13.5", Typo::bodySemibold()},
            {"small 12.5", Typo::small()},
            {"caption 11", Typo::caption()},
            {"LABEL 10 SEMIBOLD TRACKED", Typo::labelTyped()},
            {"mono 12.5 {date}", Typo::mono()},
            {"Display 24 bold", Deck::display(24)},
            {"01 / 07 numeral", Deck::numeral()},
        };
        for (const auto& f : fonts) {
            page.add(new TokenLabel(QString::fromLatin1(f.name), f.font, Palette::ink));
        }
    });
}

TEST(Gallery, PillsPanelsChips)
{
    render(QStringLiteral("pills"), [](Page& page) {
        // The same five tones are shown three ways: small pills, large pills (third argument
        // true), and then pills given a width of 90.
        const std::pair<Tone, const char*> tones[] = {{Tone::neutral, "Skipped"},
                                                      {Tone::info, "Typed"},
                                                      {Tone::success, "Inserted"},
                                                      {Tone::danger, "Failed"},
                                                      {Tone::warn, "Slow"}};
        page.caption(QStringLiteral("Status pills"));
        auto* r = page.row(8);
        for (const auto& [tone, text] : tones) {
            r->addWidget(new StatusPill(QString::fromLatin1(text), tone));
        }
        Page::finish(r);
        r = page.row(8);
        for (const auto& [tone, text] : tones) {
            r->addWidget(new StatusPill(QString::fromLatin1(text), tone, true));
        }
        Page::finish(r);
        r = page.row(8);
        r->addWidget(new StatusPill(QStringLiteral("Ok"), Tone::success, false, 90));
        // Its text is longer than 90, so this pill grows past the width it was given, next to one
        // that fits.
        r->addWidget(new StatusPill(QStringLiteral("Longer than ninety wide"), Tone::info, false, 90));
        Page::finish(r);

        page.caption(QStringLiteral("Panel"));
        // Panels stack the widgets added to them. Each pair shows a panel colour together with the
        // text tokens placed on it.
        auto* panel = new Panel(Palette::tint, 14);
        panel->addWidget(
            new TokenLabel(QStringLiteral("Three snippets share the trigger ;sig."), Typo::bodyMedium(), Palette::ink));
        panel->addWidget(new TokenLabel(QStringLiteral("Rename two of them, or leave them to expand in turn."),
                                        Typo::small(), Palette::muted));
        page.add(panel);
        auto* warnPanel = new Panel(Palette::warnSoft, 10);
        warnPanel->addWidget(new TokenLabel(QStringLiteral("Accessibility is off"), Typo::body(), Palette::warnInk));
        page.add(warnPanel);

        page.caption(QStringLiteral("Hairlines"));
        page.add(new Hairline(false));
        r = page.row(12);
        r->addWidget(new TokenLabel(QStringLiteral("left"), Typo::small(), Palette::ink));
        // A vertical hairline has a fixed height of 20 so that it shows as a short divider between
        // the two labels.
        auto* v = new Hairline(true);
        v->setFixedHeight(20);
        r->addWidget(v);
        r->addWidget(new TokenLabel(QStringLiteral("right"), Typo::small(), Palette::ink));
        Page::finish(r);
    });
}

TEST(Gallery, Buttons)
{
    render(QStringLiteral("buttons"), [](Page& page) {
        page.caption(QStringLiteral("Primary"));
        auto* r = page.row();
        r->addWidget(new Button(QStringLiteral("Expand"), ButtonStyles::primary));
        // A fixed width of Deck::actionWidth is shown next to a button that takes its width from
        // the label.
        r->addWidget(new Button(QStringLiteral("Continue"), PrimaryButtonStyle{Deck::actionWidth}));
        auto* pressed = new Button(QStringLiteral("Pressed"), ButtonStyles::primary);
        // setDown(true) paints the pressed state without a click, so the grab catches it.
        pressed->setDown(true);
        r->addWidget(pressed);
        auto* disabled = new Button(QStringLiteral("Disabled"), ButtonStyles::primary);
        disabled->setEnabled(false);
        r->addWidget(disabled);
        Page::finish(r);

        page.caption(QStringLiteral("Secondary"));
        r = page.row();
        r->addWidget(new Button(QStringLiteral("Cancel"), ButtonStyles::secondary));
        r->addWidget(new Button(QStringLiteral("Open Settings"), SecondaryButtonStyle{Deck::actionWidth}));
        auto* sPressed = new Button(QStringLiteral("Pressed"), ButtonStyles::secondary);
        sPressed->setDown(true);
        r->addWidget(sPressed);
        auto* sDisabled = new Button(QStringLiteral("Disabled"), ButtonStyles::secondary);
        sDisabled->setEnabled(false);
        r->addWidget(sDisabled);
        Page::finish(r);

        page.caption(QStringLiteral("Links"));
        r = page.row(16);
        auto* link = new Button(QStringLiteral("Show the log"), ButtonStyles::textLink);
        // Link buttons get an explicit font here; the pressed one below uses the smaller font.
        link->setFont(Typo::body());
        r->addWidget(link);
        auto* web = new Button(QStringLiteral("Read the guide"), LinkButtonStyle{true});
        web->setFont(Typo::body());
        r->addWidget(web);
        auto* lPressed = new Button(QStringLiteral("Pressed link"), LinkButtonStyle{true});
        lPressed->setFont(Typo::small());
        lPressed->setDown(true);
        r->addWidget(lPressed);
        Page::finish(r);

        page.caption(QStringLiteral("Toolbar"));
        r = page.row(6);
        // Icon-only toolbar buttons have an empty title, so only the symbol decides their look.
        auto* search = new Button(QString(), ButtonStyles::toolbarIcon);
        search->setSymbol(QStringLiteral("magnifyingglass"));
        r->addWidget(search);
        auto* gear = new Button(QString(), ButtonStyles::toolbarIcon);
        gear->setSymbol(QStringLiteral("gearshape"));
        r->addWidget(gear);
        r->addWidget(new Button(QStringLiteral("Sort"), ButtonStyles::toolbar));
        auto* withIcon = new Button(QStringLiteral("New Snippet"), ButtonStyles::toolbar);
        // A toolbar button with both a label and a symbol shows how the two are laid out together.
        withIcon->setSymbol(QStringLiteral("arrow.down.circle.fill"));
        r->addWidget(withIcon);
        auto* tPressed = new Button(QStringLiteral("Pressed"), ButtonStyles::toolbar);
        tPressed->setDown(true);
        r->addWidget(tPressed);
        auto* tDisabled = new Button(QStringLiteral("Disabled"), ButtonStyles::toolbar);
        tDisabled->setEnabled(false);
        r->addWidget(tDisabled);
        Page::finish(r);
    });
}

TEST(Gallery, FormControls)
{
    render(QStringLiteral("forms"), [](Page& page) {
        page.caption(QStringLiteral("Segmented"));
        auto* r = page.row(16);
        r->addWidget(new DeckSegmented(
            QStringLiteral("Typlark's windows"),
            {{QStringLiteral("Match Desktop"), 0}, {QStringLiteral("Light"), 1}, {QStringLiteral("Dark"), 2}}, 0,
            Deck::fieldWidth));
        // Selection 9 matches none of the values 0–2, so the control is drawn with no segment
        // chosen.
        r->addWidget(new DeckSegmented(
            QStringLiteral("Nothing chosen"),
            {{QStringLiteral("One"), 0}, {QStringLiteral("Two"), 1}, {QStringLiteral("Three"), 2}}, 9, 200));
        Page::finish(r);

        page.caption(QStringLiteral("Select"));
        r = page.row(16);
        r->addWidget(new DeckSelect(1, {{0, QStringLiteral("Key events")}, {1, QStringLiteral("Accessibility")}}));
        // A fixed width with an overlong title shows how the select fits a title that does not fit
        // its width.
        r->addWidget(new DeckSelect(
            0, {{0, QStringLiteral("A title far too long for the width given")}, {1, QStringLiteral("Other")}},
            Deck::compactFieldWidth + 40));
        // Value 5 matches no entry, so the select shows an empty current title.
        r->addWidget(new DeckSelect(5, {{0, QStringLiteral("None matches")}}));
        Page::finish(r);

        page.caption(QStringLiteral("Number field and text field"));
        r = page.row(16);
        // The first number field has a wide range; the second has a range starting above zero.
        r->addWidget(new DeckNumberField(90, 0, 3650, QStringLiteral("days")));
        r->addWidget(new DeckNumberField(15, 8, 200, QStringLiteral("ms")));
        auto* edit = new DeckLineEdit;
        edit->setPlaceholderText(QStringLiteral("Abbreviation"));
        edit->setFixedWidth(Deck::fieldWidth);
        r->addWidget(edit);
        Page::finish(r);
        r = page.row(16);
        auto* filled = new DeckLineEdit;
        filled->setText(QStringLiteral(";sig"));
        // The filled field uses the mono font, as for abbreviations, with a placeholder field for
        // contrast.
        filled->setFont(Typo::mono());
        filled->setFixedWidth(Deck::fieldWidth);
        r->addWidget(filled);
        Page::finish(r);

        page.caption(QStringLiteral("Path well"));
        page.add(new PathWell(QDir::homePath() + QStringLiteral("/.local/share/Typlark")));
        // A 300-wide well with a long path under home shows both the "~" prefix and the shortening
        // in the middle.
        auto* longWell = new PathWell(QDir::homePath()
                                      + QStringLiteral("/Documents/Shared with the team/Snippets/2026/archive/folder"));
        longWell->setFixedWidth(300);
        page.add(longWell);
    });
}

TEST(Gallery, TokenTextAndScrollFade)
{
    render(QStringLiteral("tokentext"), [](Page& page) {
        page.caption(QStringLiteral("Token colouring"));
        page.add(new DocumentView(QStringLiteral("Hi {Name}, sending the {date +3d MMM d} draft. {cursor}")));
        // The text mixes paired, nested and unclosed braces, so the rendering shows how each is
        // coloured.
        page.add(
            new DocumentView(QStringLiteral("Braces pair left to right: {a{b}c}; an unclosed {brace stays plain.")));
        page.add(new TokenLabel(TokenText::sampled(QStringLiteral("Dear {Name},{CURSOR} see you")), Typo::body(),
                                Palette::muted));

        page.caption(QStringLiteral("Scroll fade"));
        auto* r = page.row(14);
        // Builds a 180 × 200 scroll area of fourteen rows with a fade at the given depth. It can
        // optionally start scrolled down.
        const auto makeArea = [](int depth, int scrollTo, const DynamicColor& ground) {
            auto* area = new QScrollArea;
            area->setFrameShape(QFrame::NoFrame);
            area->setFixedSize(180, 200);
            auto* content = new QWidget;
            // The content does not fill itself, while the viewport fills with its Window colour.
            // The rows are therefore painted over the viewport's ground, which the fade is drawn
            // against.
            content->setAutoFillBackground(false);
            auto* column = new QVBoxLayout(content);
            for (int i = 1; i <= 14; ++i) {
                column->addWidget(new TokenLabel(QStringLiteral("Snippet row %1").arg(i), Typo::body(), Palette::ink));
            }
            area->setWidget(content);
            // widgetResizable lets the content take the viewport's width, so the rows lay out
            // across it.
            area->setWidgetResizable(true);
            area->viewport()->setAutoFillBackground(true);
            area->viewport()->setBackgroundRole(QPalette::Window);
            scrollFade(*area, ground, depth);
            // The scroll range is only known after layout, so the value is set when rangeChanged
            // arrives. qMin clamps it to the maximum.
            if (scrollTo > 0) {
                QObject::connect(
                    area->verticalScrollBar(), &QScrollBar::rangeChanged, area,
                    [area, scrollTo](int, int max) { area->verticalScrollBar()->setValue(qMin(max, scrollTo)); });
            }
            return area;
        };
        // The first two areas share depth 84, one at the top and one scrolled 120 down. The third
        // uses 44, the depth the component test expects to show no pill.
        r->addWidget(makeArea(84, 0, Palette::paper));
        r->addWidget(makeArea(84, 120, Palette::paper));
        r->addWidget(makeArea(44, 0, Palette::paper));
        Page::finish(r);
    });
}

TEST(Gallery, BrandViews)
{
    render(QStringLiteral("brand"), [](Page& page) {
        page.caption(QStringLiteral("Masthead"));
        auto* trailing = new Button(QStringLiteral("Open Log"), ButtonStyles::secondary);
        // One masthead has a trailing button and one has none, so both layouts appear.
        page.add(new Masthead(QStringLiteral("general"), QStringLiteral("Typing and feedback"), trailing));
        page.add(new Masthead(QStringLiteral("sync"), QStringLiteral("No trailing view")));

        page.caption(QStringLiteral("Marks and kickers"));
        auto* r = page.row(18);
        // The marks get fixed boxes of different widths but the same height, so their fitting can
        // be compared side by side.
        auto* mark = new Semicolon(1, Deck::orange);
        mark->setFixedSize(24, 56);
        r->addWidget(mark);
        auto* faint = new Semicolon(0.35, Palette::ink);
        faint->setFixedSize(60, 56);
        r->addWidget(faint);
        // Kickers are vertically centred, so they line up with the middle of the taller marks.
        r->addWidget(new Kicker(QStringLiteral("general"), Deck::orangeInk, true), 0, Qt::AlignVCenter);
        r->addWidget(new Kicker(QStringLiteral("no mark"), Palette::muted, false), 0, Qt::AlignVCenter);
        Page::finish(r);

        page.caption(QStringLiteral("Card"));
        auto* card = new Card(16);
        card->addWidget(new TokenLabel(QStringLiteral("Expansion"), Typo::title(), Palette::ink));
        auto* cardRow = new QWidget;
        auto* cr = new QHBoxLayout(cardRow);
        cr->setContentsMargins(0, 10, 0, 0);
        cr->addWidget(new TokenLabel(QStringLiteral("Play a sound"), Typo::body(), Palette::ink));
        cr->addStretch(1);
        // The switch is checked before the grab, and render jumps its animation to the end.
        auto* on = brandSwitch(QStringLiteral("Play a sound"));
        on->setChecked(true);
        cr->addWidget(on);
        card->addWidget(cardRow);
        page.add(card);

        page.caption(QStringLiteral("Key caps"));
        r = page.row(14);
        // Symbol keys, named keys with separators, and single keys all appear in one row.
        for (const char* combo : {"⌘⇧K", "Ctrl+Shift+V", "Tab", "Esc", "⌃ Space", "←"}) {
            r->addWidget(new KeyCaps(QString::fromUtf8(combo), false));
        }
        Page::finish(r);
        // The block is filled with inkBlock resolved for Light in both renders. The caps in it
        // therefore stand on the same ground in each appearance.
        auto* block = new QWidget;
        block->setAutoFillBackground(true);
        QPalette ink = block->palette();
        ink.setColor(QPalette::Window, resolve(Deck::inkBlock, Appearance::Light));
        block->setPalette(ink);
        auto* br = new QHBoxLayout(block);
        br->setContentsMargins(12, 10, 12, 10);
        br->setSpacing(14);
        // These caps take true as their second argument and are drawn on the ink block.
        for (const char* combo : {"⌘⇧K", "Ctrl+Alt+T", "Return"}) {
            br->addWidget(new KeyCaps(QString::fromUtf8(combo), true));
        }
        br->addStretch(1);
        page.add(block);

        page.caption(QStringLiteral("Switches"));
        r = page.row(20);
        auto* off = brandSwitch(QStringLiteral("off"));
        r->addWidget(off);
        auto* onSwitch = brandSwitch(QStringLiteral("on"));
        onSwitch->setChecked(true);
        r->addWidget(onSwitch);
        auto* labelled = brandSwitchLabelled(QStringLiteral("Flash the menu bar mark"));
        labelled->setFont(Typo::body());
        r->addWidget(labelled);
        auto* disabledSwitch = brandSwitchLabelled(QStringLiteral("Disabled"));
        disabledSwitch->setFont(Typo::body());
        // Checked and then disabled, to show the disabled look of a switch that is on.
        disabledSwitch->setChecked(true);
        disabledSwitch->setEnabled(false);
        r->addWidget(disabledSwitch);
        Page::finish(r);
    });
}

TEST(Gallery, KeySentences)
{
    render(QStringLiteral("keysentence"), [](Page& page) {
        // The last text has an unclosed key mark and a bracket without a link, to show how
        // malformed markup renders.
        const char* texts[] = {
            "Type [[;sig]] and press [[Tab]]. The abbreviation turns into your signature.",
            "[[Tab]] moves on, [[Return]] expands, [[Esc]] cancels",
            "Press [[Ctrl+Shift+Space]] anywhere to search your snippets, or open [the log](typlark://log), then come "
            "back.",
            "Malformed [[markup stays plain and [a bracket] too",
        };
        page.caption(QStringLiteral("Body, full column"));
        for (const char* t : texts) {
            auto* s = new KeySentence(QString::fromUtf8(t), 3);
            s->setFont(Typo::body());
            page.add(s);
        }
        page.caption(QStringLiteral("Caption in muted, 220 wide"));
        // The two middle texts are repeated in caption size at a fixed 220 width, in the muted
        // colour.
        for (const char* t : {texts[1], texts[2]}) {
            auto* s = new KeySentence(QString::fromUtf8(t), 3);
            s->setFont(Typo::caption());
            s->setTextColor(Palette::muted);
            s->setFixedWidth(220);
            page.add(s);
        }
    });
}
