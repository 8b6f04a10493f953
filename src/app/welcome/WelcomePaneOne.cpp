// SPDX-License-Identifier: GPL-3.0-or-later
// The first two steps: what Typlark does with a worked example from the
// user's own library, the offer to move into Applications and the privacy
// promises; then the two permissions.
#include <QHBoxLayout>
#include <QPainter>

#include "app/permissions/PermissionRows.h"
#include "app/permissions/PermissionState.h"
#include "app/permissions/PermissionWindow.h"
#include "app/welcome/WelcomePanes.h"
#include "app/welcome/WelcomeParts.h"
#include "core/SnippetStore.h"
#include "core/TriggerResolver.h"
#include "ui/Button.h"
#include "ui/Card.h"
#include "ui/Deck.h"
#include "ui/Hairline.h"
#include "ui/KeyCap.h"
#include "ui/Kicker.h"
#include "ui/Masthead.h"
#include "ui/Palette.h"
#include "ui/Panel.h"
#include "ui/StatusPill.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"

namespace typlark::app {

using namespace typlark::ui;

namespace {

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

struct Example {
    std::string prefix;
    std::string abbreviation;
    std::string key;
    std::string content;
};

Example example(const core::SnippetStore& store)
{
    const auto& settings = store.settings();
    const core::TriggerResolver resolver(settings);
    Example e;
    // Names the key that ends the trigger. It is Tab when Tab terminates, Space when only Space
    // does, and Tab again when neither is on, so the key cap always has a label.
    e.key = settings.terminators.tab ? "Tab" : (settings.terminators.space ? "Space" : "Tab");
    for (const auto& group : store.orderedGroups()) {
        for (const auto& snippet : group.snippets) {
            // Only the exact abbreviation "sig" counts. Groups and snippets are visited in the
            // store's display order, and the first match ends the search.
            if (snippet.abbreviation != "sig") {
                continue;
            }
            // The resolver returns the full trigger and the prefix separately, and both may depend
            // on the group as well as on the snippet.
            const std::string trigger = resolver.trigger(snippet, group);
            e.prefix = resolver.prefix(snippet, group);
            // The abbreviation is whatever follows the prefix in the trigger. For example, trigger
            // ";sig" with prefix ";" gives "sig". Clamping with std::min keeps substr in range
            // when the prefix is longer than the trigger, so the result is an empty abbreviation
            // instead of a std::out_of_range throw.
            e.abbreviation = trigger.substr(std::min(trigger.size(), e.prefix.size()));
            e.content = snippet.content;
            return e;
        }
    }
    // With no "sig" snippet, the example still uses the user's global prefix, together with a
    // literal abbreviation and a placeholder signature.
    e.prefix = settings.globalPrefix;
    e.abbreviation = "sig";
    e.content = "Best,\nyour name\nyour company";
    return e;
}

// Builds one promise row: an accent symbol pinned to the top on the left, then a column with a
// semibold title over a wrapped muted sentence. The column gets stretch 1, so the sentence takes
// all the width that is left and wraps within it.
QWidget* promise(const QString& symbol, const QString& title, const QString& text, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(12);
    layout->addWidget(new WelcomeSymbol(symbol, Palette::accent, QSize(22, 18), 16, row), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    column->addWidget(new TokenLabel(title, Typo::bodySemibold(), Palette::ink, row));
    column->addWidget(wrapped(text, Typo::small(), Palette::muted, row));
    layout->addLayout(column, 1);
    return row;
}

// The welcome step. RebuiltPane::refresh rebuilds all of its content only when signature()
// changes, so anything this pane shows that can change must show up in the signature.
class PaneOne final : public RebuiltPane {
public:
    using RebuiltPane::RebuiltPane;

protected:
    // Joins the four example parts with the 0x1f unit separator so neighbouring parts cannot run
    // together. For example, prefix ";" with abbreviation "sig" gives a different signature from
    // prefix ";s" with abbreviation "ig".
    QString signature() const override
    {
        const auto e = example(m_state.services().store);
        return q(e.prefix + '\x1f' + e.abbreviation + '\x1f' + e.key + '\x1f' + e.content);
    }

    // Stacks, from the top: the masthead, the intro sentence, the move banner (only when
    // misplaced), the example card, the promises card, and the closing hint (only when properly
    // placed).
    void build(QWidget* content, QVBoxLayout* column) override
    {
        column->setSpacing(14);
        column->addWidget(
            new Masthead(QStringLiteral("Welcome"), QStringLiteral("Typlark Types It for You"), nullptr, content));
        column->addWidget(wrapped(QStringLiteral("Type a short abbreviation in any app on this computer and Typlark "
                                                 "puts the whole snippet in its place."),
                                  Typo::body(), Palette::muted, content));
        // This test and the one before the closing hint are exact opposites on properPlace, so the
        // pane shows either the banner or the hint, never both.
        if (!m_hooks.properPlace) {
            column->addWidget(moveBanner(content));
        }

        // Recomputes the example from the same store that signature() reads, so the content built
        // here matches the signature that refresh just recorded.
        const auto e = example(m_state.services().store);
        auto* card = new Card(16, content);
        auto* row = new QWidget(card);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(22);
        // The typed side has a fixed width of 128, so the arrow and the result column stay in the
        // same place however short or long the trigger is.
        auto* typed = new QWidget(row);
        typed->setFixedWidth(128);
        auto* typedColumn = new QVBoxLayout(typed);
        typedColumn->setContentsMargins(0, 0, 0, 0);
        typedColumn->setSpacing(9);
        typedColumn->addWidget(new Kicker(QStringLiteral("You Type"), Deck::orangeInk, true, typed), 0, Qt::AlignLeft);
        // Prefix and abbreviation sit side by side with zero spacing so they read as one word,
        // while the orange prefix stays distinguishable. The trailing stretch keeps both pinned to
        // the left.
        auto* trigger = new QHBoxLayout;
        trigger->setSpacing(0);
        const QFont monoContent = Typo::font(14, QFont::Normal, Typo::Design::Monospaced);
        auto* prefix = new TokenLabel(q(e.prefix), monoContent, Deck::orange, typed);
        prefix->setObjectName(QStringLiteral("examplePrefix"));
        trigger->addWidget(prefix);
        auto* abbreviation = new TokenLabel(q(e.abbreviation), monoContent, Palette::ink, typed);
        abbreviation->setObjectName(QStringLiteral("exampleAbbreviation"));
        trigger->addWidget(abbreviation);
        trigger->addStretch(1);
        typedColumn->addLayout(trigger);
        auto* cap = new KeyCap(q(e.key), false, typed);
        cap->setObjectName(QStringLiteral("exampleKey"));
        typedColumn->addWidget(cap, 0, Qt::AlignLeft);
        typedColumn->addStretch(1);
        rowLayout->addWidget(typed, 0, Qt::AlignTop);
        auto* arrow = new WelcomeSymbol(QStringLiteral("arrow.right"), Palette::muted, QSize(18, 18), 15, row);
        auto* arrowBox = new QVBoxLayout;
        // The 22-pixel top margin drops the arrow below the kicker line, toward the trigger. The
        // stretch underneath keeps it from centring vertically.
        arrowBox->setContentsMargins(0, 22, 0, 0);
        arrowBox->addWidget(arrow);
        arrowBox->addStretch(1);
        rowLayout->addLayout(arrowBox);
        auto* result = new QVBoxLayout;
        result->setSpacing(9);
        result->addWidget(new Kicker(QStringLiteral("Typlark Puts In"), Deck::orangeInk, true, row), 0, Qt::AlignLeft);
        // The result column takes stretch 1, so the expansion gets all remaining width. Multi-line
        // content, such as the fallback's three lines, wraps and keeps its line breaks.
        result->addWidget(wrapped(q(e.content), Typo::content(), Palette::ink, row));
        result->addStretch(1);
        rowLayout->addLayout(result, 1);
        card->addWidget(row);
        column->addWidget(card);

        // The promises card has no padding or spacing of its own. Each promise row supplies its
        // 16/8 margins, and hairlines mark the boundaries between rows.
        auto* promises = new Card(0, content);
        promises->contentLayout()->setSpacing(0);
        promises->addWidget(promise(QStringLiteral("person.crop.circle.badge.xmark"), QStringLiteral("No Account"),
                                    QStringLiteral("Nothing to sign up for and nothing to sign in to."), promises));
        promises->addWidget(new Hairline(false, promises));
        promises->addWidget(promise(QStringLiteral("internaldrive"), QStringLiteral("Your Snippets Stay Here"),
                                    QStringLiteral("Readable files in your own home folder, synced only if you "
                                                   "turn sync on."),
                                    promises));
        promises->addWidget(new Hairline(false, promises));
        promises->addWidget(promise(QStringLiteral("antenna.radiowaves.left.and.right.slash"),
                                    QStringLiteral("No Telemetry"),
                                    QStringLiteral("Typlark reports nothing about you, this computer, or what you "
                                                   "type."),
                                    promises));
        column->addWidget(promises);

        // The wording depends on trayAvailable. With a tray, the hint points to Welcome Tour in
        // the tray menu; without one, it points to starting the app again from the launcher.
        if (m_hooks.properPlace) {
            column->addWidget(wrapped(m_hooks.trayAvailable
                                          ? QStringLiteral("Close this anytime. Welcome Tour, in the tray menu, "
                                                           "brings it back.")
                                          : QStringLiteral("Close this anytime. Starting Typlark again from the "
                                                           "application launcher opens the editor."),
                                      Typo::small(), Palette::muted, content));
        }
    }

private:
    // Builds a warning panel: a triangle symbol, a sentence naming where the app now runs (from
    // m_hooks.locationWord), and a primary button that asks the hooks to move the app.
    QWidget* moveBanner(QWidget* parent) const
    {
        auto* panel = new Panel(Palette::warnSoft, 12, parent);
        auto* row = new QWidget(panel);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        layout->addWidget(
            new WelcomeSymbol(QStringLiteral("exclamationmark.triangle.fill"), Palette::warn, QSize(18, 18), 16, row));
        auto* text = wrapped(QStringLiteral("Typlark is running ") + m_hooks.locationWord
                                 + QStringLiteral(". Move it to Applications (~/Applications) so it can update."),
                             Typo::small(), Palette::ink, row);
        text->setObjectName(QStringLiteral("moveBannerText"));
        layout->addWidget(text, 1);
        auto* move = new Button(QStringLiteral("Move to Applications"), PrimaryButtonStyle{}, row);
        move->setToolTip(QStringLiteral("Copies Typlark into Applications (~/Applications), then quits this copy "
                                        "and opens that one. Your permissions and snippets come along."));
        // The lambda captures the address of the hooks object rather than a copy of
        // moveToApplications, so a click calls whatever the hook holds at that moment. The check
        // makes the click do nothing while the hook is unset. Using row as the connection context
        // ties the connection's lifetime to the row.
        QObject::connect(move, &QAbstractButton::clicked, row, [hooks = &m_hooks] {
            if (hooks->moveToApplications) {
                hooks->moveToApplications();
            }
        });
        layout->addWidget(move);
        panel->addWidget(row, {});
        return panel;
    }
};

// The permissions step. Like PaneOne, it is rebuilt only when its signature changes.
class Permissions final : public RebuiltPane {
public:
    using RebuiltPane::RebuiltPane;

protected:
    // Encodes the competitor name, then for each permission kind its status number, its note (or
    // "-"), and 'r' or '.' for a relaunch offer, then 'p' or '.' for a refused post-event. For
    // example, a kind with status 2, no note and a relaunch offer adds "2-r". With no
    // PermissionState, only the competitor name is encoded.
    QString signature() const override
    {
        QString s = q(m_state.competitorName());
        if (auto* permissions = m_state.permissions()) {
            for (const auto kind : PermissionState::allKinds) {
                s += QString::number(static_cast<int>(permissions->status(kind)));
                s += q(permissions->note(kind).value_or("-"));
                s += permissions->offersRelaunch(kind) ? u'r' : u'.';
            }
            s += permissions->postEventRefused() ? u'p' : u'.';
        }
        return s;
    }

    void build(QWidget* content, QVBoxLayout* column) override
    {
        column->setSpacing(16);
        PermissionState* permissions = m_state.permissions();
        // This single flag decides whether the Waiting pill, the "Click Grant" sentence and the
        // Re-check row appear.
        const bool all = m_state.permissionsSatisfied();
        // The permission window's own titles and sentences for the same states.
        QString kicker = QStringLiteral("Permissions");
        QString title = QStringLiteral("Typlark Is Ready");
        if (permissions) {
            kicker = PermissionWindow::kickerText(*permissions);
            title = PermissionWindow::titleText(*permissions);
        }
        // Once everything is granted, no pill is made and Masthead gets nullptr, just as on the
        // first step.
        QWidget* pill = all ? nullptr : new StatusPill(QStringLiteral("Waiting"), Tone::danger, true);
        column->addWidget(new Masthead(kicker, title, pill, content));
        column->addWidget(wrapped(all ? QStringLiteral("Both are granted.")
                                      : QStringLiteral("Click Grant on a row. Each row notices on its own when the "
                                                       "desktop allows it."),
                                  Typo::body(), Palette::muted, content));
        // The competitor banner appears only when the state names a competitor, and its quit
        // action is taken from the hooks.
        const std::string competitor = m_state.competitorName();
        if (!competitor.empty()) {
            column->addWidget(new CompetitorBanner(q(competitor), m_hooks.quitCompetitor, content));
        }
        if (permissions) {
            column->addWidget(new PermissionRows(*permissions, true, {m_hooks.relaunch}, content));
        }
        // The Re-check row needs both a missing permission and a PermissionState, since its button
        // calls into that state.
        if (!all && permissions) {
            auto* row = new QHBoxLayout;
            row->setSpacing(12);
            auto* recheck = new Button(QStringLiteral("Re-check"), SecondaryButtonStyle{}, content);
            // Captures the raw PermissionState pointer, with content as the connection context.
            // Refreshing with true may change statuses, and any such change alters the signature,
            // so the next refresh of this pane rebuilds it.
            QObject::connect(recheck, &QAbstractButton::clicked, content,
                             [permissions] { permissions->refresh(true); });
            row->addWidget(recheck, 0, Qt::AlignVCenter);
            row->addWidget(wrapped(QStringLiteral("You can carry on without these and grant them later. Nothing "
                                                  "expands until both are on."),
                                   Typo::small(), Palette::muted, content),
                           1);
            column->addLayout(row);
        }
    }
};

} // namespace

// Nothing is built here. The first refresh() builds the content, because m_built starts false.
WelcomePaneView* makeWelcomePaneOne(WelcomeState& state, const WelcomeHooks& hooks)
{
    return new PaneOne(state, hooks);
}

// Same as the first factory: content appears on the first refresh().
WelcomePaneView* makeWelcomePermissions(WelcomeState& state, const WelcomeHooks& hooks)
{
    return new Permissions(state, hooks);
}

} // namespace typlark::app
