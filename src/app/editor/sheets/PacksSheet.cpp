// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/SnippetStore.h"

#include "app/editor/sheets/PacksSheet.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "app/editor/sheets/SheetParts.h"
#include "ui/Button.h"
#include "ui/DeckSelect.h"
#include "ui/Palette.h"
#include "ui/Panel.h"
#include "ui/ScrollFade.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"

namespace typlark::app {

namespace {

// Linear search of the built-in packs by id; returns null when no pack has that id. The card
// buttons capture only the id string, so each action looks the pack up again here and quietly does
// nothing for an unknown id.
const core::BuiltInPacks::Pack* packNamed(const std::string& id)
{
    for (const auto& pack : core::BuiltInPacks::all()) {
        if (pack.id == id) {
            return &pack;
        }
    }
    return nullptr;
}

// Joins a role and a pack id with a colon, e.g. ("remove", "emoji") gives "remove:emoji".
// refresh() reads the part after the colon to find a focused control's pack again.
QString objectNameFor(const char* what, const std::string& packID)
{
    return QString::fromLatin1(what) + QLatin1Char(':') + QString::fromStdString(packID);
}

} // namespace

// Builds the column from top to bottom: title, a wrapped explanation, the scrolling card list, a
// hidden warning line and the Done row. It then picks a default copy target, subscribes to store
// changes and builds the cards once, in that order, so the first cards already show a destination.
PacksSheet::PacksSheet(SheetServices services, std::function<void()> dismiss, QWidget* editorWindow)
    : SheetDialog(width, std::move(dismiss), editorWindow)
    , m_services(services)
    , m_state(services)
{
    setObjectName(QStringLiteral("packsSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);
    column->addWidget(title(QStringLiteral("Packs"), this));
    column->addWidget(
        sheets::text(QStringLiteral("Snippets that ship with Typlark. A pack stays read-only so an update "
                                    "can fix a typo in one without asking; copy it into a group of your "
                                    "own to edit it."),
                     ui::Typo::small(), ui::Palette::muted, this, true));

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("packList"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With the bar always shown, the cards' width does not change when the list grows past the
    // fixed height.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->viewport()->setAutoFillBackground(false);
    // The height comes from the editor window's height: under a 500-pixel editor it is min(380,
    // 500 - 218) = 282; with no parent window it is 380.
    m_scroll->setFixedHeight(PacksState::scrollHeight(editorHeight()));
    m_cards = new QWidget;
    m_cards->setAutoFillBackground(false);
    m_cardsLayout = new QVBoxLayout(m_cards);
    m_cardsLayout->setContentsMargins(0, 0, 0, 0);
    m_cardsLayout->setSpacing(10);
    m_scroll->setWidget(m_cards);
    // setWidget() turns the ground on; the cards lie on the sheet.
    m_cards->setAutoFillBackground(false);
    ui::scrollFade(*m_scroll, ui::Palette::paper, 84);
    column->addWidget(m_scroll);

    // Holds the sentence of a failed copy. copy() shows it, add() and remove() hide it, and
    // message() reports an empty string while it is hidden.
    m_message = sheets::text(QString(), ui::Typo::small(), ui::Palette::warnInk, this, true);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->hide();
    column->addWidget(m_message);

    column->addStretch(1);
    addDoneRow(*column);

    // Fills the shared copy target with the first writable group before any card is built.
    m_state.open();
    // Several store changes in one turn of the event loop queue a single refresh: m_refreshQueued
    // stays set until refresh() runs and clears it. The timer uses this as its context, so a
    // queued refresh does not run after the sheet is gone.
    m_storeSubscription = services.store.changed.subscribe([this](core::StoreChange) {
        // After the write that caused it: a card must not go while its own
        // button is still running.
        if (!m_refreshQueued) {
            m_refreshQueued = true;
            QTimer::singleShot(0, this, &PacksSheet::refresh);
        }
    });
    refresh();
}

// Reports the list's actual height, which the constructor fixed.
int PacksSheet::scrollHeight() const
{
    return m_scroll->height();
}

QString PacksSheet::message() const
{
    return m_message->isHidden() ? QString() : m_message->fullText();
}

void PacksSheet::refresh()
{
    // Cleared first, so a store change made during this rebuild can queue another one.
    m_refreshQueued = false;
    // A destination that has gone falls back to the first own group.
    if (m_state.copyTarget() && !m_services.store.group(*m_state.copyTarget())) {
        m_state.setCopyTarget(std::nullopt);
    }
    // Refills the copy target with the first writable group when the check above cleared it.
    m_state.open();
    // A card action with the keyboard goes with its card: hiding it would
    // hand the focus on through the scroll area, which scrolls the list to
    // wherever the focus lands. The list holds the focus meanwhile, and the
    // rebuilt card's action (Add became Remove, or back) takes it after.
    QWidget* focused = QApplication::focusWidget();
    // Remembers the focused control by object name, e.g. "add:emoji", and parks the focus on the
    // scroll area while the cards are replaced.
    QString focusedAction;
    if (focused && m_cards->isAncestorOf(focused)) {
        focusedAction = focused->objectName();
        m_scroll->setFocus(Qt::OtherFocusReason);
    }
    // Empties the layout, including the stretch added last time, which has no widget. Old cards
    // are hidden and only deleted later by the event loop, because refresh() can run inside a card
    // button's own click handler. Until then they are still children of m_cards, which is why the
    // focus search below checks visibility.
    while (QLayoutItem* item = m_cardsLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // One card per built-in pack, in the order BuiltInPacks::all() gives. show() here makes each
    // card visible within this call, so the isVisible() checks below can already find the new
    // controls.
    for (const auto& card : m_state.cards()) {
        QWidget* panel = this->card(card);
        m_cardsLayout->addWidget(panel);
        panel->show();
    }
    // Keeps the cards at the top of the list. The next refresh removes this stretch again along
    // with the cards.
    m_cardsLayout->addStretch(1);
    if (!focusedAction.isEmpty()) {
        // The same control when it is still there, else its card's action
        // (the cards just replaced are still around, hidden).
        const QString pack = focusedAction.section(QLatin1Char(':'), 1);
        const auto visible = [this](const QString& name) -> QWidget* {
            for (auto* widget : m_cards->findChildren<QWidget*>(name)) {
                if (widget->isVisible()) {
                    return widget;
                }
            }
            return nullptr;
        };
        // Tries the same name first, then the pack's Remove, then its Add. After Add on "emoji",
        // for example, the only "add:emoji" left is the hidden old one, so "remove:emoji" takes
        // the focus. When nothing matches, the focus stays on the scroll area.
        for (const QString& name : {focusedAction, QStringLiteral("remove:") + pack, QStringLiteral("add:") + pack}) {
            if (QWidget* widget = visible(name)) {
                widget->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
    }
}

// Builds one pack's panel inside m_cards. Installed packs get the tint colour, a Remove button and
// a copy row. The others get a primary Add button. While m_confirming names this pack, the button
// reads "Remove Anyway" and a warning counts the snippets that would go with the pack.
QWidget* PacksSheet::card(const PackCard& card)
{
    const auto& pack = *card.pack;
    auto* panel = new ui::Panel(card.installed() ? ui::Palette::tint : ui::Palette::surface, 12, m_cards);
    panel->setObjectName(objectNameFor("card", pack.id));
    panel->contentLayout()->setSpacing(8);

    auto* header = new QWidget(panel);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(8);
    headerRow->addWidget(new sheets::SymbolMark(QString::fromStdString(pack.symbol), ui::Palette::accent, 16, header,
                                                QString::fromStdString(pack.name)));
    headerRow->addWidget(
        sheets::text(QString::fromStdString(pack.name), ui::Typo::bodySemibold(), ui::Palette::ink, header));
    headerRow->addWidget(
        sheets::text(QString::fromStdString(card.countText), ui::Typo::caption(), ui::Palette::muted, header));
    headerRow->addStretch(1);
    const bool confirming = m_confirming == pack.id;
    auto* action = new ui::Button(card.installed()
                                      ? (confirming ? QStringLiteral("Remove Anyway") : QStringLiteral("Remove"))
                                      : QStringLiteral("Add"),
                                  card.installed() ? ui::ButtonStyles::secondary : ui::ButtonStyles::primary, header);
    action->setObjectName(objectNameFor(card.installed() ? "remove" : "add", pack.id));
    // Kept by value for the lambdas, which outlive this call and look the pack up again by id.
    const std::string id = pack.id;
    if (card.installed()) {
        connect(action, &QAbstractButton::clicked, this, [this, id] { remove(id); });
    } else {
        connect(action, &QAbstractButton::clicked, this, [this, id] { add(id); });
    }
    headerRow->addWidget(action);
    panel->addWidget(header, {});

    panel->addWidget(
        sheets::text(QString::fromStdString(pack.summary), ui::Typo::small(), ui::Palette::muted, panel, true), {});

    auto* chips = new QWidget(panel);
    auto* chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(5);
    for (const auto& trigger : card.chips) {
        chipRow->addWidget(new sheets::Chip(QString::fromStdString(trigger), ui::Typo::monoSmall(), chips));
    }
    // card.more is set only when the pack has more than six snippets; the ellipsis follows the six
    // chips.
    if (card.more) {
        chipRow->addWidget(sheets::text(QStringLiteral("\u2026"), ui::Typo::caption(), ui::Palette::muted, chips));
    }
    chipRow->addStretch(1);
    panel->addWidget(chips, {});

    if (confirming) {
        // counted() picks singular or plural, e.g. 1 gives "1 snippet" and 3 gives "3 snippets".
        const std::size_t foreign = m_state.foreignSnippets(pack);
        panel->addWidget(
            sheets::text(QStringLiteral("This group also holds %1 the pack does not ship; they go with it.")
                             .arg(QString::fromStdString(counted(static_cast<long long>(foreign), "snippet"))),
                         ui::Typo::small(), ui::Palette::warnInk, panel, true),
            {});
    }

    if (card.installed()) {
        auto* copyRow = new QWidget(panel);
        auto* row = new QHBoxLayout(copyRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(sheets::text(QStringLiteral("Copy into"), ui::Typo::caption(), ui::Palette::muted, copyRow));
        // The first option has a null value; selectionChanged maps that value to no target.
        std::vector<ui::DeckSelect::Option> options{{QVariant(), QStringLiteral("Pick a group")}};
        for (const auto& [groupID, name] : m_state.copyTargets()) {
            options.emplace_back(QString::fromStdString(groupID.toString()), QString::fromStdString(name));
        }
        // The selection is the target's id as a string, the same form the option values use, so
        // the select can match it.
        const QVariant selection = m_state.copyTarget()
            ? QVariant(QString::fromStdString(m_state.copyTarget()->toString()))
            : QVariant();
        auto* select = new ui::DeckSelect(selection, std::move(options), 200, copyRow);
        select->setObjectName(objectNameFor("copyTarget", pack.id));
        row->addWidget(select);
        auto* copyButton = new ui::Button(QString::fromStdString(card.copyTitle), ui::ButtonStyles::secondary, copyRow);
        copyButton->setObjectName(objectNameFor("copy", pack.id));
        // Copying stays disabled until a target exists.
        copyButton->setEnabled(m_state.copyTarget().has_value());
        row->addWidget(copyButton);
        row->addStretch(1);
        // The target is one value shared by every card, so each card's select rebuilds all cards
        // to show the same choice. A null pick is followed by refresh(), whose open() call fills
        // the target again with the first writable group when there is one.
        connect(select, &ui::DeckSelect::selectionChanged, this, [this](const QVariant& value) {
            m_state.setCopyTarget(value.isNull() ? std::nullopt
                                                 : core::Uuid::fromString(value.toString().toStdString()));
            refresh();
        });
        connect(copyButton, &QAbstractButton::clicked, this, [this, id] { copy(id); });
        panel->addWidget(copyRow, {});
    }
    return panel;
}

// Installs the pack and rebuilds the matcher. Unlike remove() and copy(), it calls no refresh()
// itself.
void PacksSheet::add(const std::string& packID)
{
    if (const auto* pack = packNamed(packID)) {
        m_message->hide();
        m_state.add(*pack);
    }
}

// Removal takes two clicks when the installed group holds snippets the pack does not ship. The
// first click records the pack in m_confirming and rebuilds the cards with the warning; a second
// click on the same pack goes ahead. A click on another pack replaces the pending one, and a pack
// with no such snippets goes on its first click.
void PacksSheet::remove(const std::string& packID)
{
    const auto* pack = packNamed(packID);
    if (!pack) {
        return;
    }
    m_message->hide();
    // Snippets the pack does not ship would go unnoticed: ask once.
    if (m_confirming != packID && m_state.foreignSnippets(*pack) > 0) {
        m_confirming = packID;
        refresh();
        return;
    }
    m_confirming.reset();
    m_state.remove(*pack);
    refresh();
}

// On a failed copy, shows the returned sentence and rebuilds the cards, since PacksState::copy may
// have reset the target and picked another one. A successful copy, or one with no target, hides
// the message.
void PacksSheet::copy(const std::string& packID)
{
    const auto* pack = packNamed(packID);
    if (!pack) {
        return;
    }
    if (const auto problem = m_state.copy(*pack)) {
        m_message->setFullText(QString::fromStdString(*problem));
        m_message->show();
        refresh();
    } else {
        m_message->hide();
    }
}

} // namespace typlark::app
