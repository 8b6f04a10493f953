// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/ShortcutConflictRows.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

#include "app/settings/SettingsSymbol.h"
#include "app/shortcuts/ShortcutConflictMonitor.h"
#include "app/shortcuts/ShortcutStore.h"
#include "core/SnippetStore.h"
#include "shortcuts/ShortcutScanner.h"
#include "ui/Button.h"
#include "ui/KeyCap.h"
#include "ui/Palette.h"
#include "ui/Panel.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"

namespace typlark::app {

using shortcuts::KeyCombo;
using shortcuts::ShortcutClaim;

namespace {

// Converts the std::string text through QString::fromStdString, which reads the bytes as UTF-8.
QString text(const std::string& s)
{
    return QString::fromStdString(s);
}

// The label is created without a parent. It is owned by whatever layout or widget it is added to.
ui::TokenLabel* label(const QString& s, const QFont& font, const ui::DynamicColor& color)
{
    return new ui::TokenLabel(s, font, color);
}

// Installs a zero-margin horizontal layout on the holder, so nested rows line up with the edges of
// their parent.
QHBoxLayout* row(QWidget* holder, int spacing)
{
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The combination as stored, reduced to the four modifiers a combination
// may hold.
std::optional<KeyCombo> currentCombo(const ShortcutStore& shortcuts)
{
    // An unset Search Snippets shortcut stays nullopt. The mask is only applied when a combination
    // exists.
    auto combo = shortcuts.shortcut(ShortcutStore::searchSnippets);
    if (combo) {
        combo->modifiers &= KeyCombo::modifierMask;
    }
    return combo;
}

} // namespace

// Without a monitor nothing is subscribed, and rebuild returns right after clearing. The block
// therefore stays empty for the widget's whole life, since m_monitor is only set here.
ShortcutConflictRows::ShortcutConflictRows(ShortcutConflictMonitor* monitor, ShortcutStore& shortcuts,
                                           core::SnippetStore& store, InAppLinkHandler links, QWidget* parent)
    : QWidget(parent)
    , m_monitor(monitor)
    , m_shortcuts(shortcuts)
    , m_store(store)
    , m_links(std::move(links))
    , m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("shortcut-conflicts"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(8);
    if (m_monitor) {
        // Any monitor change, any store change and a change to any shortcut name (not only Search
        // Snippets) all redraw the whole block.
        m_monitorChanged = m_monitor->changed.subscribe([this] { rebuild(); });
        m_settingsChanged = m_store.changed.subscribe([this](const core::StoreChange&) { rebuild(); });
        m_shortcutChanged = m_shortcuts.changed.subscribe([this](const std::string&) { rebuild(); });
    }
    // Populates the column before the first showing, so the rows are there as soon as the widget
    // appears.
    rebuild();
}

ShortcutConflictRows::~ShortcutConflictRows() = default;

void ShortcutConflictRows::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The first showing asks for a scan when none has ever finished; later
    // ones leave it to "Re-check".
    if (m_monitor && !m_askedForScan && !m_monitor->lastScan()) {
        m_askedForScan = true;
        m_monitor->scan();
    }
}

void ShortcutConflictRows::setShowingAll(bool on)
{
    // Setting the current value again does nothing, so the rows are not rebuilt needlessly.
    if (m_showingAll != on) {
        m_showingAll = on;
        rebuild();
    }
}

std::vector<ShortcutClaim> ShortcutConflictRows::listOrder(std::vector<ShortcutClaim> claims)
{
    // Because the sort is stable, claims from the same owner keep the monitor's order. Bytes
    // compare case-sensitively: "Zed" sorts before "alpha".
    std::stable_sort(claims.begin(), claims.end(), [](const ShortcutClaim& a, const ShortcutClaim& b) {
        // Owners are UTF-8: byte order is code-point order.
        return a.owner < b.owner;
    });
    return claims;
}

void ShortcutConflictRows::rebuild()
{
    // Empties the column by taking the first item until none is left. The old widgets are detached
    // now, and the event loop deletes them later.
    while (QLayoutItem* item = m_column->takeAt(0)) {
        // A button of the old rows may be the one whose click brought us
        // here: take it out now, delete it once the click is over.
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        // This frees only the layout's wrapper item. The widget it held goes through deleteLater
        // above.
        delete item;
    }
    if (!m_monitor) {
        return;
    }
    // An empty conflict list gets the status row and a non-empty one gets the warning panel. The
    // full list is appended under either one while showing all is on.
    const auto conflicts = m_monitor->conflicts();
    m_column->addWidget(conflicts.empty() ? statusRow() : warningPanel(conflicts));
    if (m_showingAll) {
        m_column->addWidget(listPanel());
    }
}

// Fresh buttons are built for each rebuild, so the "Show All" / "Hide the List" wording always
// matches m_showingAll at build time.
QWidget* ShortcutConflictRows::rescanButtons()
{
    auto* holder = new QWidget;
    auto* layout = row(holder, 10);
    ui::LinkButtonStyle style;
    auto* all = new ui::Button(m_showingAll ? QStringLiteral("Hide the List") : QStringLiteral("Show All"), style,
                               holder);
    all->setObjectName(QStringLiteral("show-all"));
    all->setFont(ui::Typo::caption());
    // Toggling calls setShowingAll, which rebuilds and removes this very button during its click.
    // That is why rebuild defers the deletion.
    connect(all, &QAbstractButton::clicked, this, [this] { setShowingAll(!m_showingAll); });
    auto* again = new ui::Button(QStringLiteral("Re-check"), style, holder);
    again->setObjectName(QStringLiteral("re-check"));
    again->setFont(ui::Typo::caption());
    // The enabled state is fixed when the button is built. It only changes when a later rebuild,
    // such as one after the monitor's changed signal, makes a new button.
    again->setEnabled(m_monitor && !m_monitor->scanning());
    connect(again, &QAbstractButton::clicked, this, [this] {
        if (m_monitor) {
            m_monitor->scan();
        }
    });
    layout->addWidget(all, 0, Qt::AlignVCenter);
    layout->addWidget(again, 0, Qt::AlignVCenter);
    return holder;
}

QWidget* ShortcutConflictRows::warningPanel(const std::vector<ShortcutClaim>& conflicts)
{
    auto* panel = new ui::Panel(ui::Palette::amberSoft, 12);
    panel->setObjectName(QStringLiteral("conflict-warning"));
    panel->contentLayout()->setSpacing(8);
    // With no combination stored, the heading has no key caps and reads "Search Snippets may never
    // open: is taken".
    const auto combo = currentCombo(m_shortcuts);

    auto* heading = new QWidget;
    auto* headingRow = row(heading, 6);
    headingRow->addWidget(new SettingsSymbol(QStringLiteral("exclamationmark.triangle.fill"), ui::Palette::warn));
    headingRow->addWidget(
        label(QStringLiteral("Search Snippets may never open:"), ui::Typo::bodySemibold(), ui::Palette::ink));
    if (combo) {
        headingRow->addWidget(new ui::KeyCaps(text(combo->display()), false));
    }
    headingRow->addWidget(label(QStringLiteral("is taken"), ui::Typo::bodySemibold(), ui::Palette::ink));
    headingRow->addStretch(1);
    headingRow->addWidget(rescanButtons());
    panel->addWidget(heading, {});

    // One line per conflicting claim, in the order the monitor returns them; listOrder is not
    // applied here.
    for (const ShortcutClaim& claim : conflicts) {
        auto* line = new QWidget;
        auto* lineRow = row(line, 8);
        lineRow->addWidget(label(QStringLiteral("•"), ui::Typo::small(), ui::Palette::muted));
        lineRow->addWidget(label(text(claim.owner), ui::Typo::smallMedium(), ui::Palette::ink));
        lineRow->addWidget(label(text(claim.label), ui::Typo::small(), ui::Palette::ink));
        // The claim's source is turned into its word and shown as a caption at 0.8 opacity, so it
        // reads lighter than the owner and label.
        auto* source = label(text(std::string(ShortcutClaim::word(claim.source))), ui::Typo::caption(),
                             ui::Palette::ink);
        // The effect is parented to the label it fades, so it goes away with that label.
        auto* faded = new QGraphicsOpacityEffect(source);
        faded->setOpacity(0.8);
        source->setGraphicsEffect(faded);
        lineRow->addWidget(source);
        lineRow->addStretch(1);
        line->setObjectName(QStringLiteral("conflict"));
        panel->addWidget(line, {});
    }

    auto* why = label(QStringLiteral("The desktop gives the shortcut to whichever app grabbed it first, so Search "
                                     "Snippets may simply never open. Either pick another here, or change it in the "
                                     "other app."),
                      ui::Typo::caption(), ui::Palette::ink);
    why->setWordWrap(true);
    panel->addWidget(why, {});

    auto* actions = new QWidget;
    auto* actionRow = row(actions, 8);
    // The Use button and its key caps appear only when the monitor offers a free fallback.
    // Otherwise "Keep It" is the only action.
    if (const auto free = m_monitor->firstFreeFallback()) {
        auto* use = new ui::Button(QStringLiteral("Use"), ui::ButtonStyles::primary, actions);
        use->setObjectName(QStringLiteral("use"));
        use->setAccessibleName(QStringLiteral("Use ") + text(free->display()));
        // The combination is copied into the lambda so the click still has it after the optional
        // `free` goes out of scope.
        const KeyCombo pick = *free;
        // m_monitor is not null-checked here. This panel is only built after rebuild has returned
        // early for a null monitor, and the member is never reassigned.
        connect(use, &QAbstractButton::clicked, this, [this, pick] { m_monitor->adopt(pick); });
        actionRow->addWidget(use);
        actionRow->addWidget(new ui::KeyCaps(text(free->display()), false, actions));
    }
    auto* keep = new ui::Button(QStringLiteral("Keep It"), ui::ButtonStyles::secondary, actions);
    keep->setObjectName(QStringLiteral("keep"));
    // Leaves the stored combination as it is and asks the monitor to dismiss the conflict.
    connect(keep, &QAbstractButton::clicked, this, [this] { m_monitor->dismiss(); });
    actionRow->addWidget(keep);
    actionRow->addStretch(1);
    panel->addWidget(actions, {});
    return panel;
}

// Picks one of three texts: a checking message while scanning, a generic "nothing claims it" with
// no combination stored, or the combination itself.
QWidget* ShortcutConflictRows::statusRow()
{
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("conflict-status"));
    auto* layout = row(holder, 6);
    const bool scanning = m_monitor->scanning();
    layout->addWidget(scanning ? new SettingsSymbol(QStringLiteral("clock"), ui::Palette::muted)
                               : new SettingsSymbol(QStringLiteral("checkmark.circle.fill"), ui::Palette::success));
    QString markdown;
    const auto combo = currentCombo(m_shortcuts);
    if (scanning) {
        markdown = QStringLiteral("Checking what else on this computer uses this shortcut…");
    } else if (!combo) {
        markdown = QStringLiteral("Nothing else on this computer claims it.");
    } else {
        // The combination goes inside double brackets for LinkedText to render. For a combination
        // shown as "Ctrl+Space", the text is "Nothing else on this computer claims
        // [[Ctrl+Space]]."
        markdown = QStringLiteral("Nothing else on this computer claims [[") + text(combo->display())
            + QStringLiteral("]].");
    }
    auto* status = new LinkedText(markdown, ui::Typo::caption(), ui::Palette::muted, m_links, holder);
    status->setObjectName(QStringLiteral("status-text"));
    // The accessible name is the same markup string, brackets included.
    status->setAccessibleName(markdown);
    layout->addWidget(status);
    layout->addStretch(1);
    layout->addWidget(rescanButtons());
    return holder;
}

QWidget* ShortcutConflictRows::listPanel()
{
    auto* panel = new ui::Panel(ui::Palette::field, 10);
    panel->setObjectName(QStringLiteral("all-shortcuts"));
    panel->contentLayout()->setSpacing(3);
    // Refers to the monitor's own list. The rows below iterate a sorted copy made by listOrder,
    // while the count and width pass use this list as is.
    const auto& claims = m_monitor->claims();
    // The count includes disabled claims, which still appear below marked "off".
    auto* heading = label(QString::number(claims.size()) + QStringLiteral(" global shortcuts found on this computer"),
                          ui::Typo::labelTyped(), ui::Palette::muted);
    panel->addWidget(heading);
    // 120 wide as designed, wider when a combination's Linux caps need it,
    // so the owners still line up.
    int capsWidth = 120;
    for (const ShortcutClaim& claim : claims) {
        // A temporary, unparented KeyCaps is built only to measure its size hint and is destroyed
        // at the end of the statement.
        capsWidth = std::max(capsWidth, ui::KeyCaps(text(claim.combo.display()), false).sizeHint().width());
    }
    for (const ShortcutClaim& claim : listOrder(claims)) {
        auto* line = new QWidget;
        line->setObjectName(QStringLiteral("claim"));
        auto* lineRow = row(line, 8);
        auto* capsBox = new QWidget(line);
        // A fixed width for every row's caps box makes the owner labels start at the same x.
        capsBox->setFixedWidth(capsWidth);
        auto* capsRow = row(capsBox, 0);
        auto* caps = new ui::KeyCaps(text(claim.combo.display()), false, capsBox);
        capsRow->addWidget(caps);
        // The stretch keeps the caps left-aligned inside the fixed-width box.
        capsRow->addStretch(1);
        // A disabled claim shows its caps at 0.55 opacity and gets an "off" tag at the end of the
        // row.
        if (!claim.enabled) {
            auto* faded = new QGraphicsOpacityEffect(caps);
            faded->setOpacity(0.55);
            caps->setGraphicsEffect(faded);
        }
        lineRow->addWidget(capsBox);
        lineRow->addWidget(label(text(claim.owner), ui::Typo::small(), ui::Palette::ink));
        auto* what = label(text(claim.label), ui::Typo::caption(), ui::Palette::muted);
        what->setElideMode(Qt::ElideRight);
        // Stretch factor 1 gives the label the remaining width. It is cut with an ellipsis on the
        // right when the row is narrow.
        lineRow->addWidget(what, 1);
        if (!claim.enabled) {
            lineRow->addWidget(label(QStringLiteral("off"), ui::Typo::caption(), ui::Palette::muted));
        }
        panel->addWidget(line, {});
    }
    auto* where = label(QStringLiteral("Read from the desktop's own shortcut list and from other apps' preferences. "
                                       "An app that keeps its shortcut somewhere unreadable will not be here."),
                        ui::Typo::caption(), ui::Palette::muted);
    where->setWordWrap(true);
    where->setContentsMargins(0, 4, 0, 0);
    panel->addWidget(where, {});
    return panel;
}

} // namespace typlark::app
