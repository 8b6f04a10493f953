// SPDX-License-Identifier: GPL-3.0-or-later
// The try-it step: example buttons, the field, the note under it and Clear.
// The field stays while the step shows; the parts around it follow the
// model.
#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>

#include "app/welcome/TryItField.h"
#include "app/welcome/WelcomePanes.h"
#include "app/welcome/WelcomeParts.h"
#include "ui/Button.h"
#include "ui/Deck.h"
#include "ui/FocusRing.h"
#include "ui/Kicker.h"
#include "ui/Masthead.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/StatusPill.h"
#include "ui/TokenLabel.h"
#include "ui/Tone.h"
#include "ui/Typo.h"

namespace typlark::app {

using namespace typlark::ui;

namespace {

// Builds the try-it step on the TryItModel held by the WelcomeState. The field and its frame are
// made once, in the constructor, and live as long as the pane. Two blocks around them are rebuilt:
// the top (heading, expansion pill, intro, example buttons) and the note row under the field.
// refresh() builds a key string for each block from what it shows and rebuilds a block only when
// its key differs from the one last built, so repeated refreshes with nothing new leave the
// widgets alone. Each rebuild makes a fresh content widget and hands it to replace(), which
// retires the old one with deleteLater.
QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

// A trigger on a soft orange ground; the whole rectangle takes clicks.
class ExampleButton : public QAbstractButton {
public:
    ExampleButton(const QString& trigger, QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(trigger);
        setAccessibleName(trigger);
        setCursor(Qt::PointingHandCursor);
        // Strong focus lets both Tab and a click reach the button, so the ring in paintEvent can
        // show.
        setFocusPolicy(Qt::StrongFocus);
    }
    QSize sizeHint() const override
    {
        const QFont f = Typo::monoSmall();
        // The trigger's width in the small mono font, rounded up, plus 14 pixels, and the text
        // height plus 6: 7 pixels each side, 3 above and below.
        return {static_cast<int>(std::ceil(textWidth(f, text()))) + 14, static_cast<int>(textHeight(f)) + 6};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        fillRounded(p, QRectF(rect()), 4, tokenColor(*this, Deck::orangeSoft));
        if (showsFocus(*this)) {
            // The ring is drawn only when showsFocus says so, inside the same 4-pixel rounded
            // edge.
            strokeInside(p, QRectF(rect()), 4, tokenColor(*this, Palette::accent), 1.5);
        }
        p.setFont(Typo::monoSmall());
        p.setPen(tokenColor(*this, Deck::orangeInk));
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The field's rounded ground and border.
class FieldFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        fillRounded(p, QRectF(rect()), 8, tokenColor(*this, Palette::field));
        // The border is stroked inside the rectangle; the frame's 1-pixel layout margin keeps the
        // field from covering it.
        strokeInside(p, QRectF(rect()), 8, tokenColor(*this, Palette::control), 1);
    }
};

QString symbolOf(TryItModel::Note::Kind kind)
{
    switch (kind) {
    case TryItModel::Note::Kind::worked:
        return QStringLiteral("checkmark.circle.fill");
    case TryItModel::Note::Kind::missed:
        return QStringLiteral("arrow.turn.down.right");
    case TryItModel::Note::Kind::refused:
        return QStringLiteral("info.circle");
    case TryItModel::Note::Kind::hint:
        return QStringLiteral("keyboard");
    }
    // An empty symbol name for any kind outside the four cases.
    return {};
}

Tone toneOf(TryItModel::Note::Kind kind)
{
    switch (kind) {
    case TryItModel::Note::Kind::worked:
        return Tone::success;
    case TryItModel::Note::Kind::missed:
        return Tone::warn;
    case TryItModel::Note::Kind::refused:
    // Refused and hint notes fall through to the info tone that any other kind gets.
    case TryItModel::Note::Kind::hint:
        break;
    }
    return Tone::info;
}

class TryItPane final : public WelcomePaneView {
public:
    TryItPane(WelcomeState& state, const WelcomeHooks& hooks)
        : m_state(state)
        , m_hooks(hooks)
        , m_model(state.tryIt())
    {
        // Snippets made since the last showing expand here too.
        m_model.rebuild();
        // The pane is a column of four parts: top holder, field frame, note box, Clear row.
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(0, 0, 0, 0);
        m_column->setSpacing(14);

        m_top = new QWidget(this);
        m_column->addWidget(m_top);

        auto* frame = new FieldFrame(this);
        frame->setMinimumHeight(150);
        auto* frameLayout = new QVBoxLayout(frame);
        frameLayout->setContentsMargins(1, 1, 1, 1);
        // The field fills the frame inside that margin and is never rebuilt, so its text survives
        // every refresh.
        m_field = new TryItField(m_model, frame);
        m_field->setObjectName(QStringLiteral("tryItField"));
        frameLayout->addWidget(m_field);
        m_column->addWidget(frame);

        m_noteBox = new QWidget(this);
        // The fixed height keeps the field and Clear row still as notes come and go.
        m_noteBox->setFixedHeight(34);
        // Only the layout is made here; rebuildNote fills it through layout().
        new QVBoxLayout(m_noteBox);
        m_noteBox->layout()->setContentsMargins(0, 0, 0, 0);
        m_column->addWidget(m_noteBox);

        auto* clearRow = new QHBoxLayout;
        clearRow->setSpacing(12);
        m_clear = new Button(QStringLiteral("Clear"), SecondaryButtonStyle{}, this);
        // Clear only tells the model; the button's enabled state follows on the next refresh.
        QObject::connect(m_clear, &QAbstractButton::clicked, this, [this] { m_model.clear(); });
        clearRow->addWidget(m_clear);
        clearRow->addWidget(new TokenLabel(QStringLiteral("Nothing typed here is saved, recorded, or sent anywhere."),
                                           Typo::small(), Palette::muted, this));
        clearRow->addStretch(1);
        m_column->addLayout(clearRow);
    }

    QWidget* firstFocus() override { return m_field; }

    void refresh() override
    {
        m_clear->setEnabled(!m_model.text().empty());
        // The appearance letter sits in both keys, so a switch between light and dark rebuilds
        // both blocks in the new colours.
        const QString dark = appearanceOf(*this) == Appearance::Dark ? QStringLiteral("d") : QStringLiteral("l");
        QString top = QString::number(m_model.expansions()) + q(m_model.fireKey()) + dark;
        for (const auto& e : m_model.examples()) {
            // Trigger and label are joined with the control characters 0x1f and 0x1e as
            // separators, so neighbouring examples cannot run together into the same key.
            top += q(e.trigger + '\x1f' + e.label + '\x1e');
        }
        // The built flag forces the first build even if the key matches the empty default.
        if (top != m_topShown || !m_topBuilt) {
            m_topShown = top;
            m_topBuilt = true;
            rebuildTop();
        }
        // The note key carries the permission answer, since a worked note offers a different
        // button while permissions are missing.
        QString note = dark + (m_state.permissionsSatisfied() ? u'y' : u'n');
        if (m_model.note()) {
            // The kind's number is in the key, so the same text under another kind still rebuilds.
            note += QString::number(static_cast<int>(m_model.note()->kind)) + q(m_model.note()->text);
        }
        if (note != m_noteShown || !m_noteBuilt) {
            m_noteShown = note;
            m_noteBuilt = true;
            rebuildNote();
        }
    }

private:
    void replace(QPointer<QWidget>& slot, QWidget* holder, QWidget* fresh)
    {
        // The old content is hidden and detached at once, so it leaves the screen and the holder's
        // layout now; deleteLater puts its destruction off until control is back in the event
        // loop.
        if (slot) {
            slot->hide();
            slot->setParent(nullptr);
            slot->deleteLater();
        }
        holder->layout()->addWidget(fresh);
        fresh->show();
        slot = fresh;
    }

    void rebuildTop()
    {
        // The top holder gets its layout on the first rebuild only.
        if (!m_top->layout()) {
            auto* l = new QVBoxLayout(m_top);
            l->setContentsMargins(0, 0, 0, 0);
        }
        auto* content = new QWidget(m_top);
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(14);
        QWidget* pill = nullptr;
        // No pill until something has expanded; Masthead gets null then. A count of 1 reads "1
        // Expansion", 3 reads "3 Expansions".
        if (const int count = m_model.expansions(); count > 0) {
            pill = new StatusPill(count == 1 ? QStringLiteral("1 Expansion")
                                             : QString::number(count) + QStringLiteral(" Expansions"),
                                  Tone::success, true);
            pill->setObjectName(QStringLiteral("expansionPill"));
        }
        column->addWidget(new Masthead(QStringLiteral("Try It"), QStringLiteral("Try One Here"), pill, content));
        const auto examples = m_model.examples();
        // With no examples, the intro points to the editor through a link the hooks' links handle;
        // otherwise it names the fire key in markup.
        const QString intro = examples.empty()
            ? QStringLiteral("Your library is empty, so there is nothing to try yet. Write a snippet in [the "
                             "editor](typlark://editor) and come back.")
            : QStringLiteral("Click one of these, or type it, then press ") + q(m_model.fireKeyMarkup())
                + QStringLiteral(". This field is Typlark's own, so nothing lands anywhere else.");
        column->addWidget(new LinkedText(intro, Typo::body(), Palette::muted, m_hooks.links, content));
        if (!examples.empty()) {
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            row->addWidget(new Kicker(QStringLiteral("Yours to Try"), Deck::orangeInk, true, content));
            for (const auto& e : examples) {
                auto* button = new ExampleButton(q(e.trigger), content);
                button->setObjectName(QStringLiteral("example ") + q(e.trigger));
                button->setToolTip(q(e.label) + QStringLiteral(". Types ") + q(e.trigger)
                                   + QStringLiteral(" into the field; press ") + q(m_model.fireKey())
                                   + QStringLiteral(" to expand it."));
                // The trigger is copied into the click handler, so it stays valid after the local
                // examples vector is gone.
                const std::string trigger = e.trigger;
                QObject::connect(button, &QAbstractButton::clicked, this,
                                 [this, trigger] { m_model.requestType(trigger); });
                row->addWidget(button);
            }
            row->addStretch(1);
            column->addLayout(row);
        }
        replace(m_topContent, m_top, content);
    }

    void rebuildNote()
    {
        auto* content = new QWidget(m_noteBox);
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        if (const auto& note = m_model.note()) {
            row->addWidget(
                new WelcomeSymbol(symbolOf(note->kind), toneColor(toneOf(note->kind)), QSize(16, 16), 13, content));
            auto* text = new LinkedText(q(note->text), Typo::small(), Palette::ink, m_hooks.links, content);
            text->setObjectName(QStringLiteral("tryItNote"));
            row->addWidget(text, 1);
            row->addSpacing(8);
            // Only a worked note gets a follow-up button: back to permissions while any is
            // missing, else opening a text editor when the model can.
            if (note->kind == TryItModel::Note::Kind::worked) {
                if (!m_state.permissionsSatisfied()) {
                    auto* back = new Button(QStringLiteral("Back to Permissions"), SecondaryButtonStyle{}, content);
                    QObject::connect(back, &QAbstractButton::clicked, this,
                                     [this] { m_state.go(WelcomePane::permissions); });
                    row->addWidget(back);
                } else if (m_model.canOpenTextEditor()) {
                    auto* open = new Button(QStringLiteral("Try It in a Text Editor"), SecondaryButtonStyle{}, content);
                    open->setToolTip(QStringLiteral("Opens a new page in your text editor. Type the same "
                                                    "abbreviation there."));
                    QObject::connect(open, &QAbstractButton::clicked, this, [this] { m_model.openTextEditor(); });
                    row->addWidget(open);
                }
            }
        } else {
            // With no note, the row holds only a stretch and the fixed-height box stays empty.
            row->addStretch(1);
        }
        replace(m_noteContent, m_noteBox, content);
    }

    WelcomeState& m_state;
    const WelcomeHooks& m_hooks;
    TryItModel& m_model;
    QVBoxLayout* m_column;
    QWidget* m_top;
    QPointer<QWidget> m_topContent;
    QString m_topShown;
    bool m_topBuilt = false;
    TryItField* m_field;
    QWidget* m_noteBox;
    QPointer<QWidget> m_noteContent;
    QString m_noteShown;
    bool m_noteBuilt = false;
    Button* m_clear;
};

} // namespace

// The pane is made without a parent; WelcomeView's refresh places it in a holder's layout.
WelcomePaneView* makeWelcomeTryIt(WelcomeState& state, const WelcomeHooks& hooks)
{
    return new TryItPane(state, hooks);
}

} // namespace typlark::app
