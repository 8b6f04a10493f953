// SPDX-License-Identifier: GPL-3.0-or-later
// The samples step: the featured samples one by one and the rest as one
// row, each with Delete and an immediate Undo, and the Espanso import row.
#include <QHBoxLayout>

#include "app/welcome/WelcomePanes.h"
#include "app/welcome/WelcomeParts.h"
#include "ui/Button.h"
#include "ui/Card.h"
#include "ui/Deck.h"
#include "ui/Hairline.h"
#include "ui/Masthead.h"
#include "ui/Palette.h"
#include "ui/StatusPill.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"

namespace typlark::app {

using namespace typlark::ui;

namespace {

// Converts store strings with QString::fromStdString, which decodes them as UTF-8, for display and
// for the signature.
QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

// The three columns every row shares: a first column 66 wide, the text
// column taking the rest, and the actions 156 wide at the trailing edge.
struct RowColumns {
    QWidget* row;
    QVBoxLayout* first;
    QVBoxLayout* text;
    QHBoxLayout* actions;
};

// Every row is built here so the columns line up across cards. The first and actions widgets have
// fixed widths and use the given alignment, while the text column takes stretch 1. The caller
// fills the three returned layouts.
RowColumns rowColumns(QWidget* parent, Qt::Alignment align)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(14);
    auto* first = new QWidget(row);
    first->setFixedWidth(66);
    auto* firstColumn = new QVBoxLayout(first);
    firstColumn->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(first, 0, align);
    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    layout->addLayout(text, 1);
    auto* actions = new QWidget(row);
    actions->setFixedWidth(156);
    auto* actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(10);
    // This leading stretch pushes every action added later to the trailing edge of the 156-wide
    // box.
    actionRow->addStretch(1);
    layout->addWidget(actions, 0, align);
    return {row, firstColumn, text, actionRow};
}

// Picks the wording by the number of featured starters. Exactly one gets the singular "this one",
// zero gets the "Keep them" wording, and any other count, say 3, gets the plural "these".
QString intro(std::size_t starters)
{
    if (starters == 1) {
        return QStringLiteral("Typlark starts you off with sample snippets. Check the details in this one: make it "
                              "yours or delete it.");
    }
    if (starters == 0) {
        return QStringLiteral("Typlark starts you off with sample snippets. Keep them to see what a snippet can do, "
                              "or delete them.");
    }
    return QStringLiteral("Typlark starts you off with sample snippets. Check the details in these: make them yours "
                          "or delete them.");
}

// A deleted item's title is drawn muted and struck through; a kept item's title is drawn in ink.
TokenLabel* struck(const QString& text, bool deleted, QWidget* parent)
{
    auto* label = new TokenLabel(text, Typo::bodySemibold(), deleted ? Palette::muted : Palette::ink, parent);
    if (deleted) {
        QFont f = label->font();
        f.setStrikeOut(true);
        label->setFont(f);
    }
    return label;
}

class StartersPane final : public RebuiltPane {
public:
    using RebuiltPane::RebuiltPane;

protected:
    // Encodes rest deleted (R or r), rest undoable (u or .), import offered (e or .), each
    // starter's id with its deleted and removal flags, and finally the count of the rest. For
    // example, rest kept, no undo, no import, one deleted undoable starter and 5 rest gives "r.."
    // + id + "du5".
    QString signature() const override
    {
        QString s = m_state.restDeleted() ? QStringLiteral("R") : QStringLiteral("r");
        s += m_state.restUndoable() ? u'u' : u'.';
        s += m_state.offersEspansoImport() ? u'e' : u'.';
        for (const auto& each : m_state.starters()) {
            s += q(each.id().toString()) + (each.deleted ? u'd' : u'.') + (each.removal ? u'u' : u'.');
        }
        s += QString::number(m_state.rest().size());
        return s;
    }

    // Stacks, from the top: the masthead, the intro, a card of featured starters, a card for the
    // rest, and the import card. Each card appears only when it has something to show. A stretch
    // follows, then the two link lines, which appear only when there is no import card.
    void build(QWidget* content, QVBoxLayout* column) override
    {
        column->setSpacing(12);
        column->addWidget(
            new Masthead(QStringLiteral("Samples"), QStringLiteral("Keep or Delete the Samples"), nullptr, content));
        column->addWidget(wrapped(intro(m_state.starters().size()), Typo::body(), Palette::muted, content));

        if (!m_state.starters().empty()) {
            auto* card = new Card(0, content);
            card->contentLayout()->setSpacing(0);
            // Hairlines go only between starter rows, never above the first one.
            bool first = true;
            for (const auto& each : m_state.starters()) {
                if (!first) {
                    card->addWidget(new Hairline(false, card));
                }
                first = false;
                card->addWidget(starterRow(each, card));
            }
            column->addWidget(card);
        }
        if (!m_state.rest().empty()) {
            auto* card = new Card(0, content);
            card->addWidget(restRow(card));
            column->addWidget(card);
        }
        // The same flag chooses between the Espanso import card and the generic import link below,
        // so the import offer never appears twice.
        const bool importRow = m_state.offersEspansoImport();
        if (importRow) {
            auto* card = new Card(0, content);
            card->addWidget(espansoRow(card));
            column->addWidget(card);
        }
        column->addStretch(1);
        if (!importRow) {
            auto* lines = new QVBoxLayout;
            lines->setSpacing(6);
            lines->addWidget(new LinkedText(QStringLiteral("Coming from another text expansion app? [Import your "
                                                           "library](typlark://import)."),
                                            Typo::small(), Palette::muted, m_hooks.links, content));
            lines->addWidget(new LinkedText(QStringLiteral("Nothing here is final: [the editor](typlark://editor) "
                                                           "can change or delete any of it later."),
                                            Typo::small(), Palette::muted, m_hooks.links, content));
            column->addLayout(lines);
        }
    }

private:
    // Builds one starter row: the trigger in the first column, and the title and content in the
    // text column. Actions depend on state: a kept starter gets Make It Mine and Delete; a deleted
    // one gets a Deleted pill and possibly Undo.
    QWidget* starterRow(const SampleStarter& starter, QWidget* parent)
    {
        auto cols = rowColumns(parent, Qt::AlignTop);
        cols.row->setObjectName(QStringLiteral("starter ") + q(starter.snippet.abbreviation));
        cols.first->addWidget(new TokenLabel(q(starter.trigger), Typo::mono(),
                                             starter.deleted ? Palette::muted : Deck::orangeInk, cols.row));
        cols.first->addStretch(1);
        cols.text->addWidget(struck(q(starter.snippet.displayLabel()), starter.deleted, cols.row));
        auto* body = new TokenLabel(q(starter.snippet.content), Typo::monoSmall(), Palette::muted, cols.row);
        body->setWordWrap(true);
        // At most four lines.
        const QStringList lines = q(starter.snippet.content).split(u'\n');
        if (lines.size() > 4) {
            body->setText(lines.mid(0, 4).join(u'\n') + QStringLiteral("\u2026"));
        }
        cols.text->addWidget(body);
        // The id is copied by value, so the lambdas below do not depend on the starter reference.
        const core::Uuid id = starter.id();
        if (!starter.deleted) {
            auto* mine = new Button(QStringLiteral("Make It Mine"), LinkButtonStyle{false}, cols.row);
            mine->setToolTip(QStringLiteral("Opens the editor on this snippet."));
            // The connection's context is cols.row, so the connection ends when a rebuild deletes
            // the row. An unset showEditor hook makes the click do nothing.
            QObject::connect(mine, &QAbstractButton::clicked, cols.row, [this, id] {
                if (m_hooks.showEditor) {
                    m_hooks.showEditor(id);
                }
            });
            cols.actions->addWidget(mine, 0, Qt::AlignVCenter);
            auto* remove = new Button(QStringLiteral("Delete"), SecondaryButtonStyle{}, cols.row);
            // Delete only tells the state. The pane changes to "Deleted" once refresh sees the new
            // signature, and the old row outlives the click through deleteLater.
            QObject::connect(remove, &QAbstractButton::clicked, cols.row, [this, id] { m_state.deleteStarter(id); });
            cols.actions->addWidget(remove, 0, Qt::AlignVCenter);
        } else {
            cols.actions->addWidget(new StatusPill(QStringLiteral("Deleted"), Tone::neutral, false), 0,
                                    Qt::AlignVCenter);
            // Undo is offered only while the starter holds a removal. A deleted starter without
            // one shows just the pill.
            if (starter.removal) {
                auto* undo = new Button(QStringLiteral("Undo"), LinkButtonStyle{false}, cols.row);
                QObject::connect(undo, &QAbstractButton::clicked, cols.row, [this, id] { m_state.undoStarter(id); });
                cols.actions->addWidget(undo, 0, Qt::AlignVCenter);
            }
        }
        return cols.row;
    }

    // Shows every non-featured sample as a single row, with a count and the names of their groups.
    // Delete All and Undo act on all of them together through the state.
    QWidget* restRow(QWidget* parent)
    {
        const bool deleted = m_state.restDeleted();
        auto cols = rowColumns(parent, Qt::AlignTop);
        cols.row->setObjectName(QStringLiteral("rest"));
        cols.first->addWidget(new WelcomeSymbol(
            QStringLiteral("square.stack"), deleted ? Palette::muted : Palette::accent, QSize(18, 18), 14, cols.row));
        cols.first->addStretch(1);
        cols.text->addWidget(struck(QStringLiteral("The Rest of the Samples"), deleted, cols.row));
        // For example, with 12 rest snippets the sentence reads "12 more in " followed by the
        // state's group text.
        cols.text->addWidget(wrapped(QString::number(m_state.rest().size()) + QStringLiteral(" more in ")
                                         + q(m_state.restGroups())
                                         + QStringLiteral(". Keep them to see what a snippet can do, or start with "
                                                          "an empty library."),
                                     Typo::small(), Palette::muted, cols.row));
        if (!deleted) {
            auto* remove = new Button(QStringLiteral("Delete All"), SecondaryButtonStyle{}, cols.row);
            QObject::connect(remove, &QAbstractButton::clicked, cols.row, [this] { m_state.deleteRest(); });
            cols.actions->addWidget(remove, 0, Qt::AlignVCenter);
        } else {
            cols.actions->addWidget(new StatusPill(QStringLiteral("Deleted"), Tone::neutral, false), 0,
                                    Qt::AlignVCenter);
            // Undo appears only while the state reports the rest deletion as undoable. Otherwise
            // the Deleted pill stands alone.
            if (m_state.restUndoable()) {
                auto* undo = new Button(QStringLiteral("Undo"), LinkButtonStyle{false}, cols.row);
                QObject::connect(undo, &QAbstractButton::clicked, cols.row, [this] { m_state.undoRest(); });
                cols.actions->addWidget(undo, 0, Qt::AlignVCenter);
            }
        }
        return cols.row;
    }

    // Unlike the starter and rest rows, this row centres its symbol and action vertically. Its
    // link button opens the import through the hooks, or does nothing when that hook is unset.
    QWidget* espansoRow(QWidget* parent)
    {
        auto cols = rowColumns(parent, Qt::AlignVCenter);
        cols.row->setObjectName(QStringLiteral("espanso"));
        cols.first->addWidget(
            new WelcomeSymbol(QStringLiteral("arrow.down.doc"), Palette::accent, QSize(22, 22), 22, cols.row));
        cols.text->addWidget(
            new TokenLabel(QStringLiteral("Coming from Espanso?"), Typo::bodySemibold(), Palette::ink, cols.row));
        cols.text->addWidget(wrapped(QStringLiteral("Bring your snippets over. Nothing already in your library "
                                                    "changes."),
                                     Typo::small(), Palette::muted, cols.row));
        auto* import = new Button(QStringLiteral("Import Your Snippets"), LinkButtonStyle{false}, cols.row);
        QObject::connect(import, &QAbstractButton::clicked, cols.row, [this] {
            if (m_hooks.showImport) {
                m_hooks.showImport();
            }
        });
        cols.actions->addWidget(import, 0, Qt::AlignVCenter);
        return cols.row;
    }
};

} // namespace

// As with the other panes, the content is built on the first refresh(), not here.
WelcomePaneView* makeWelcomeStarters(WelcomeState& state, const WelcomeHooks& hooks)
{
    return new StartersPane(state, hooks);
}

} // namespace typlark::app
