// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/SyncPane.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QDialog>
#include <QHBoxLayout>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QUrl>
#include <QVBoxLayout>

#include "app/common/SettingsRow.h"
#include "app/common/SettingsSection.h"
#include "app/settings/SavedToast.h"
#include "app/settings/SettingsSymbol.h"
#include "app/settings/SyncFolderPlan.h"
#include "app/windows/FileDialogs.h"
#include "app/windows/SheetKeys.h"
#include "core/SnippetStore.h"
#include "ui/Button.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/PathWell.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"

namespace typlark::app {

using Mode = core::SyncSettings::Mode;

namespace {

// Converts with QString::fromStdString, which reads the bytes as UTF-8; every std::string that
// reaches the pane from settings, the plan or sync status goes through here.
QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

QDateTime local(core::Date date)
{
    // The Date's offset from its clock's epoch is truncated to whole milliseconds by
    // duration_cast, then shown in local time. Sub-millisecond precision is dropped, which does
    // not matter for the minute-level text built from it.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
}

// One way of syncing: symbol, title and detail on a tinted card; the chosen
// one carries a check mark.
class ModeCard : public QAbstractButton {
public:
    // The selected and dimmed looks are fixed when the card is built; refresh builds new cards
    // instead of updating these. A disabled card is not setEnabled(false), so it still emits
    // clicked; only the cursor and the veil differ, and modeCard's handler ignores the click.
    ModeCard(bool selected, bool enabled, QWidget* parent)
        : QAbstractButton(parent)
        , m_selected(selected)
        , m_dimmed(!enabled)
    {
        setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the antialiased one-pixel edge on pixel centres, so the stroke
        // stays inside the widget and is not clipped at the border.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        ui::fillRounded(p, r, 6, ui::tokenColor(*this, m_selected ? ui::Palette::tint : ui::Palette::field));
        QColor edge = ui::tokenColor(*this, m_selected ? ui::Palette::accent : ui::Palette::hairline);
        // The selected card's accent edge is drawn at 40% opacity, so it stays softer than the
        // tinted fill it frames.
        if (m_selected) {
            edge.setAlphaF(0.4);
        }
        ui::strokeInside(p, r, 6, edge);
        // The veil is painted last, over both fill and edge, in the page's paper colour at 40%.
        // Child labels paint after their parent, so the veil lies only under them.
        if (m_dimmed) {
            QColor veil = ui::tokenColor(*this, ui::Palette::paper);
            veil.setAlphaF(0.4);
            ui::fillRounded(p, r, 6, veil);
        }
    }

private:
    bool m_selected;
    bool m_dimmed;
};

// Empties a layout completely, including nested layouts, so refresh can build anew into the same
// layout. Widgets are hidden before being detached, so that once parentless they never appear as
// their own windows. They are deleted later rather than now, because refresh can run inside a
// click handler of a button in this very layout, through chooseCard or a sync change. Each
// QLayoutItem is then deleted; for an inner layout this happens only after it has been emptied by
// the recursive call.
void clear(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            clear(inner);
        }
        delete item;
    }
}

// The confirmation before syncing through a folder.
bool confirmFolder(QWidget* over, const QString& title, const QString& explanation, const QString& path)
{
    // A stack dialog with every child parented to it, so it all goes away when the function
    // returns. Window modality blocks only the settings window it sits over.
    QDialog dialog(over);
    dialog.setWindowTitle(title);
    dialog.setWindowModality(Qt::WindowModal);
    auto* column = new QVBoxLayout(&dialog);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(12);
    auto* heading = new ui::TokenLabel(title, ui::Typo::title(), ui::Palette::ink);
    heading->setWordWrap(true);
    column->addWidget(heading);
    auto* text = new ui::TokenLabel(explanation, ui::Typo::small(), ui::Palette::ink);
    text->setWordWrap(true);
    // The explanation and the path well share a fixed 420-pixel width, so the wrapped paragraphs
    // and the path line up and the dialog's width does not depend on the path's length.
    text->setFixedWidth(420);
    column->addWidget(text);
    auto* well = new ui::PathWell(path);
    well->setFixedWidth(420);
    column->addWidget(well);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new ui::Button(QStringLiteral("Cancel"), ui::ButtonStyles::secondary, &dialog);
    auto* start = new ui::Button(QStringLiteral("Start Syncing"), ui::ButtonStyles::primary, &dialog);
    QObject::connect(cancel, &QAbstractButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(start, &QAbstractButton::clicked, &dialog, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(start);
    column->addLayout(buttons);
    // Key handling is handed to SheetKeys, with reject as its first action and accept as its
    // second, so keys give the same results as Cancel and Start Syncing.
    new SheetKeys(
        dialog, [&dialog] { dialog.reject(); }, [&dialog] { dialog.accept(); });
    // Returns true only when the dialog was accepted; closing it any other way counts as a
    // refusal.
    return dialog.exec() == QDialog::Accepted;
}

} // namespace

// Everything refresh builds lives inside m_content, so clear can empty its layout without touching
// what SettingsPage adds.
SyncPane::SyncPane(SettingsServices& services, SavedToast& toast, QWidget* parent)
    : SettingsPage(services, toast, parent)
{
    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    addPart(m_content);
    if (services.sync) {
        // The subscription is kept in m_syncChanged, so any change reported by sync rebuilds the
        // pane, subject to refresh's key check. Without sync there is no subscription, and the
        // pane shows only disabled mode cards.
        m_syncChanged = services.sync->changed.subscribe([this] { refresh(); });
    }
    // The first build happens here; every later one goes through refresh.
    refresh();
}

void SyncPane::showEvent(QShowEvent* event)
{
    SettingsPage::showEvent(event);
    if (services().sync) {
        // Asks sync to look for conflicts each time the pane becomes visible. The pane itself
        // redraws only through refresh.
        services().sync->refreshConflicts();
    }
}

// Compares local calendar days, not a 24-hour window. If both fall on the same local day, only the
// locale's short time is returned. Otherwise it gives the abbreviated month and day, a comma and
// the short time; an en_US locale gives something like "Mar 3, 2:05 PM", with no year.
QString SyncPane::when(core::Date date, core::Date now)
{
    const QDateTime at = local(date);
    const QLocale locale;
    if (at.date() == local(now).date()) {
        return locale.toString(at.time(), QLocale::ShortFormat);
    }
    return locale.toString(at.date(), QStringLiteral("MMM d")) + QStringLiteral(", ")
        + locale.toString(at.time(), QLocale::ShortFormat);
}

// With a set-aside time, a group named Work gives "In Work · set aside " followed by when's text.
// Without one, it gives just "In Work".
QString SyncPane::conflictDetail(const SyncStatus::Conflict& conflict, core::Date now)
{
    QString detail = QStringLiteral("In ") + q(conflict.groupName);
    if (conflict.when) {
        detail += QStringLiteral(" · set aside ") + when(*conflict.when, now);
    }
    return detail;
}

// Without sync, no card does anything. The order of the checks matters. The CouchDB test comes
// before the same-mode test, so clicking the CouchDB card while the server is not set up always
// reveals the CouchDB section, even when CouchDB is already the stored mode.
void SyncPane::chooseCard(Mode mode)
{
    SyncStatus* sync = services().sync;
    if (!sync) {
        return;
    }
    const core::SyncSettings& settings = services().store->settings().sync;
    if (mode == Mode::iCloud && !sync->couchReady()) {
        // Not set up yet: the CouchDB section takes the server first.
        m_couchAsked = true;
        // m_couchAsked is part of refresh's key, but it may already have been true; clearing the
        // shown key forces a rebuild either way.
        m_shownKey.clear();
        refresh();
        return;
    }
    // Clicking the current mode does nothing, so no "saved" toast appears.
    if (settings.mode == mode) {
        return;
    }
    // Folder mode without a stored path is never set directly. The chooser runs instead, and the
    // mode changes only if useFolder gets through confirmation and preparation.
    if (mode == Mode::folder && settings.folderPath.empty()) {
        chooseFolder();
        return;
    }
    sync->setMode(mode);
    toast().show();
}

// A pickFolder hook, when present, replaces the platform chooser and answers synchronously.
// Otherwise fileDialogs::choose answers through a callback. The QPointer stops that callback from
// reaching a pane deleted while the chooser was open. A cancelled chooser yields nullopt and
// nothing happens.
void SyncPane::chooseFolder()
{
    if (services().pickFolder) {
        if (const std::optional<QString> picked = services().pickFolder(this)) {
            useFolder(*picked);
        }
        return;
    }
    platform::FileRequest request;
    request.kind = platform::FileRequest::Kind::openFolder;
    request.title = "Choose a Sync Folder";
    fileDialogs::OwnChooser own;
    own.objectName = QStringLiteral("syncFolderDialog");
    QPointer<SyncPane> self(this);
    fileDialogs::choose(services().fileChooser, this, std::move(request), std::move(own),
                        [self](std::optional<std::filesystem::path> chosen) {
                            if (self && chosen) {
                                self->useFolder(q(chosen->string()));
                            }
                        });
}

void SyncPane::useFolder(const QString& picked)
{
    // The guard is taken before the confirmation, because the dialog runs its own event loop and
    // the pane may be destroyed before it returns.
    QPointer<SyncPane> self(this);
    if (!services().sync) {
        return;
    }
    // The plan decides the folder actually used: the pick itself, or a subfolder of it. The title,
    // the explanation and the path shown all follow from that folder, not from the raw pick.
    const SyncFolderPlan plan{std::filesystem::path(picked.toStdString())};
    const QString title = q(plan.title());
    // Passes this computer's group count, so the explanation can set it beside the count of group
    // files already in the folder.
    const QString explanation = q(plan.explanation(services().store->groups().size()));
    // Shows the folder plus "groups", where the group files will be kept.
    const QString path = q((plan.folder / "groups").string());
    const bool go = services().confirmSyncFolder ? services().confirmSyncFolder(this, title, explanation, path)
                                                 : confirmFolder(window(), title, explanation, path);
    // Cancelling, or losing the pane, leaves everything as it was; no folder has been created at
    // this point.
    if (!self || !go) {
        return;
    }
    // The folder is made only after confirmation. If that fails, the plan's sentence goes to the
    // tellError hook or to a warning box, and the sync mode stays unchanged.
    if (const auto prepared = plan.prepare(); !prepared) {
        const QString sentence = q(prepared.error());
        if (services().tellError) {
            services().tellError(this, sentence);
        } else {
            QMessageBox::warning(window(), QStringLiteral("Sync"), sentence);
        }
        return;
    }
    // Hands sync the planned folder, which may be a subfolder of the one the user picked.
    services().sync->choose(plan.folder);
    toast().show();
}

void SyncPane::syncNow()
{
    // Does nothing when there is no sync service; the button that calls it is built only when sync
    // exists.
    if (services().sync) {
        services().sync->syncNow();
    }
}

QWidget* SyncPane::modeCard(Mode mode, const QString& symbol, const QString& title, const QString& detail, bool enabled)
{
    // Whether the card is selected comes from the stored settings at build time, not from the
    // button's own state; for the same reason the card is not checkable.
    const bool selected = services().store->settings().sync.mode == mode;
    // Built without a parent; adding it to the card row's layout gives it one.
    auto* card = new ModeCard(selected, enabled, nullptr);
    // The object name is "card-" followed by the title, e.g. "card-A Sync Folder", so each card
    // can be found by name.
    card->setObjectName(QStringLiteral("card-") + title);
    card->setAccessibleName(title);
    card->setText(title);
    card->setCheckable(false);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    // The symbol takes the accent colour when its card is selected and the muted colour otherwise.
    header->addWidget(new SettingsSymbol(symbol, selected ? ui::Palette::accent : ui::Palette::muted, 16, card));
    header->addWidget(new ui::TokenLabel(title, ui::Typo::bodySemibold(), ui::Palette::ink, card));
    header->addStretch(1);
    if (selected) {
        header->addWidget(new SettingsSymbol(QStringLiteral("checkmark"), ui::Palette::accent, 10, card));
    }
    column->addLayout(header);
    auto* text = new ui::TokenLabel(detail, ui::Typo::caption(), ui::Palette::muted, card);
    text->setWordWrap(true);
    column->addWidget(text);
    column->addStretch(1);
    // enabled is captured, so a click on a card built as disabled, which still emits clicked,
    // changes nothing.
    connect(card, &QAbstractButton::clicked, this, [this, mode, enabled] {
        if (enabled) {
            chooseCard(mode);
        }
    });
    return card;
}

// Shown by refresh only while sync's notReadyNote is true, under the mode cards.
QWidget* SyncPane::notReadyLine()
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("not-ready"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new SettingsSymbol(QStringLiteral("exclamationmark.triangle.fill"), ui::Palette::warn, 14, row),
                      0, Qt::AlignTop);
    auto* text = new ui::TokenLabel(
        QStringLiteral("Your server has no Typlark library this account may use, and it did not let the account make "
                       "one (only a server admin can), so sync stays as it was. Ask the server's admin to create it, "
                       "or use a sync folder."),
        ui::Typo::small(), ui::Palette::ink, row);
    text->setWordWrap(true);
    layout->addWidget(text, 1);
    return row;
}

// Expects services().sync to be set; refresh calls it only when sync exists and its state is not
// off.
QWidget* SyncPane::statusRow()
{
    const SyncStatus::State state = services().sync->state();
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("sync-status"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QString symbol;
    ui::DynamicColor tone = ui::Palette::muted;
    QString text;
    // Running shows the text after "Syncing with "; failed shows the state's text as it is.
    // Starting and off both show the clock and "Starting…".
    switch (state.kind) {
    case SyncStatus::Kind::running:
        symbol = QStringLiteral("checkmark.circle.fill");
        tone = ui::Palette::success;
        text = QStringLiteral("Syncing with ") + q(state.text);
        break;
    case SyncStatus::Kind::failed:
        symbol = QStringLiteral("exclamationmark.triangle.fill");
        tone = ui::Palette::warn;
        text = q(state.text);
        break;
    case SyncStatus::Kind::starting:
    case SyncStatus::Kind::off:
        symbol = QStringLiteral("clock");
        text = QStringLiteral("Starting…");
        break;
    }
    layout->addWidget(new SettingsSymbol(symbol, tone, 14, row), 0, Qt::AlignTop);
    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    auto* status = new ui::TokenLabel(text, ui::Typo::small(), ui::Palette::ink, row);
    status->setObjectName(QStringLiteral("status-text"));
    status->setWordWrap(true);
    words->addWidget(status);
    const auto& last = services().store->settings().sync.lastSync;
    // The "Last synced" line is left out while the state is failed, and when no sync has been
    // recorded.
    if (last && state.kind != SyncStatus::Kind::failed) {
        // Without a clock, now is a default Date, so when's same-day test compares against that
        // value.
        const core::Date now = services().clock ? services().clock->now() : core::Date{};
        auto* lastLine = new ui::TokenLabel(QStringLiteral("Last synced ") + when(*last, now), ui::Typo::caption(),
                                            ui::Palette::muted, row);
        lastLine->setObjectName(QStringLiteral("last-synced"));
        words->addWidget(lastLine);
    }
    layout->addLayout(words, 1);
    layout->addSpacing(12);
    const bool working = services().sync->working();
    // A range of 0 to 0 turns QProgressBar into a busy indicator with no percentage, shown only
    // while sync reports it is working.
    if (working) {
        auto* spinner = new QProgressBar(row);
        spinner->setRange(0, 0);
        spinner->setFixedSize(60, 8);
        spinner->setTextVisible(false);
        layout->addWidget(spinner, 0, Qt::AlignVCenter);
    }
    auto* now = new ui::Button(QStringLiteral("Sync Now"), ui::ButtonStyles::secondary, row);
    const core::SyncSettings& settings = services().store->settings().sync;
    // Sync Now is disabled while a sync is working, and in folder mode while no folder path is
    // stored. For example, folder mode with an empty path gives a disabled button even when
    // nothing is running.
    now->setEnabled(!working && !(settings.mode == Mode::folder && settings.folderPath.empty()));
    connect(now, &QAbstractButton::clicked, this, [this] { syncNow(); });
    layout->addWidget(now, 0, Qt::AlignTop);
    return row;
}

// Expects sync to be set. If makeCouchForm returns null, a plain "Server" row explains that the
// form is missing, so the section still shows.
void SyncPane::buildCouchSection()
{
    auto* section = new SettingsSection(QStringLiteral("CouchDB"),
                                        QStringLiteral("App rules, shortcuts, and keys stay on each computer."),
                                        services().links, m_content);
    section->setObjectName(QStringLiteral("couchdb"));
    if (QWidget* form = services().sync->makeCouchForm(nullptr)) {
        section->addLine(form);
    } else {
        section->addLine(new SettingsRow(QStringLiteral("Server"),
                                         QStringLiteral("The CouchDB account form is not part of this build yet."),
                                         false, services().links));
    }
    section->addLine(new SettingsRow(QStringLiteral("On your other computers"),
                                     QStringLiteral("Use the same server and choose CouchDB here. Nothing is "
                                                    "replaced."),
                                     false, services().links));
    m_content->layout()->addWidget(section);
}

// With no stored path, the section offers a single Choose… button. Otherwise it shows the path, a
// Show in Files button and a Change… button, and both choosing buttons go through chooseFolder and
// so through the confirmation.
void SyncPane::buildFolderSection()
{
    const core::SyncSettings& settings = services().store->settings().sync;
    auto* section = new SettingsSection(QStringLiteral("The Folder"),
                                        QStringLiteral("Choose the same folder on your other computer. App rules, "
                                                       "shortcuts, keys, and other settings stay on each computer."),
                                        services().links, m_content);
    section->setObjectName(QStringLiteral("folder"));
    if (settings.folderPath.empty()) {
        auto* row = new SettingsRow(QStringLiteral("Location"), QStringLiteral("Not chosen yet."), false,
                                    services().links);
        auto* choose = new ui::Button(QStringLiteral("Choose…"), ui::ButtonStyles::secondary);
        connect(choose, &QAbstractButton::clicked, this, [this] { chooseFolder(); });
        row->addControl(choose);
        section->addLine(row);
    } else {
        auto* row = new SettingsRow(QStringLiteral("Location"), std::nullopt, true, services().links);
        auto* controls = new QWidget;
        auto* line = new QHBoxLayout(controls);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        const QString path = q(settings.folderPath);
        line->addWidget(new ui::PathWell(path, controls), 1);
        auto* show = new ui::Button(QStringLiteral("Show in Files"), ui::ButtonStyles::secondary, controls);
        // The path is captured as it was at build time. Without a reveal hook, the button does
        // nothing.
        connect(show, &QAbstractButton::clicked, this, [this, path] {
            if (services().reveal) {
                services().reveal(path);
            }
        });
        auto* change = new ui::Button(QStringLiteral("Change…"), ui::ButtonStyles::secondary, controls);
        connect(change, &QAbstractButton::clicked, this, [this] { chooseFolder(); });
        line->addWidget(show);
        line->addWidget(change);
        row->addControl(controls);
        section->addLine(row);
    }
    m_content->layout()->addWidget(section);
}

void SyncPane::buildConflicts()
{
    // The conflicts are fetched once into a local list; an empty list adds no section at all.
    const auto conflicts = services().sync->conflicts();
    if (conflicts.empty()) {
        return;
    }
    auto* section = new SettingsSection(QStringLiteral("Set Aside"),
                                        QStringLiteral("Two computers changed the same snippet before either had seen "
                                                       "the other. Typlark is using the later change; choose which one "
                                                       "to keep."),
                                        services().links, m_content);
    section->setObjectName(QStringLiteral("set-aside"));
    // One now is used for every conflict's detail; without a clock it is a default Date.
    const core::Date now = services().clock ? services().clock->now() : core::Date{};
    for (const SyncStatus::Conflict& conflict : conflicts) {
        auto* block = new QWidget;
        block->setObjectName(QStringLiteral("conflict"));
        auto* column = new QVBoxLayout(block);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        auto* header = new QHBoxLayout;
        header->setSpacing(8);
        header->addWidget(
            new SettingsSymbol(QStringLiteral("exclamationmark.triangle.fill"), ui::Palette::warn, 14, block));
        QStringList labels;
        for (const std::string& label : conflict.labels) {
            labels.append(q(label));
        }
        // The labels are joined with ", " on a single line and elided at the right, so a long list
        // cannot push the detail text out of the header.
        auto* names = new ui::TokenLabel(labels.join(QStringLiteral(", ")), ui::Typo::bodySemibold(), ui::Palette::ink,
                                         block);
        names->setElideMode(Qt::ElideRight);
        header->addWidget(names, 1);
        header->addSpacing(8);
        header->addWidget(
            new ui::TokenLabel(conflictDetail(conflict, now), ui::Typo::caption(), ui::Palette::muted, block));
        column->addLayout(header);
        // Builds one version's box on a field-coloured background, through the palette and
        // auto-fill. At most six lines are kept, split on '\n' only. For example, nine lines show
        // the first six, with "…" appended to the sixth; six or fewer show unchanged. The text is
        // selectable, so it can be copied.
        auto versionCard = [block](const QString& caption, const QString& text) {
            auto* card = new QWidget(block);
            card->setAutoFillBackground(true);
            QPalette ground = card->palette();
            ground.setColor(QPalette::Window, ui::tokenColor(*card, ui::Palette::field));
            card->setPalette(ground);
            auto* inner = new QVBoxLayout(card);
            inner->setContentsMargins(10, 10, 10, 10);
            inner->setSpacing(4);
            inner->addWidget(new ui::TokenLabel(caption.toUpper(), ui::Typo::labelTyped(), ui::Palette::muted, card));
            QStringList lines = text.split(u'\n');
            if (lines.size() > 6) {
                lines = lines.mid(0, 6);
                lines.last() += QStringLiteral("…");
            }
            auto* body = new ui::TokenLabel(lines.join(u'\n'), ui::Typo::monoSmall(), ui::Palette::ink, card);
            body->setWordWrap(true);
            body->setTextInteractionFlags(Qt::TextSelectableByMouse);
            inner->addWidget(body);
            inner->addStretch(1);
            return card;
        };
        for (const SyncStatus::Conflict::Pair& pair : conflict.pairs) {
            auto* row = new QHBoxLayout;
            row->setSpacing(12);
            // When the in-use version has no text, the snippet is gone from the library, and the
            // card says so in place of text.
            row->addWidget(versionCard(QStringLiteral("In use"),
                                       pair.current ? q(*pair.current)
                                                    : QStringLiteral("Not in the library any "
                                                                     "more.")),
                           1);
            row->addWidget(versionCard(QStringLiteral("From your other computer"), q(pair.other)), 1);
            column->addLayout(row);
        }
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(12);
        auto* keep = new ui::Button(QStringLiteral("Keep the One in Use"), ui::ButtonStyles::secondary, block);
        auto* other = new ui::Button(QStringLiteral("Keep the Other Computer's"), ui::ButtonStyles::secondary, block);
        // The conflict is captured by copy at build time. A failed retire reports its error
        // through the tellError hook or a warning box.
        connect(keep, &QAbstractButton::clicked, this, [this, conflict] {
            if (const auto retired = services().sync->retire(conflict); !retired) {
                if (services().tellError) {
                    services().tellError(this, retired.error());
                } else {
                    QMessageBox::warning(window(), QStringLiteral("Sync"), retired.error());
                }
            }
        });
        // useSetAside is called with the same captured copy.
        connect(other, &QAbstractButton::clicked, this, [this, conflict] { services().sync->useSetAside(conflict); });
        buttons->addWidget(keep, 1, Qt::AlignLeft);
        buttons->addWidget(other, 1, Qt::AlignLeft);
        column->addLayout(buttons);
        section->addLine(block);
    }
    m_content->layout()->addWidget(section);
}

// The key joins, as text, every input the pane draws: mode, folder path, m_couchAsked, the last
// sync as seconds or -1, and, with sync, its state kind and text, working, couchReady,
// notReadyNote and each conflict's file path. An equal key means the shown widgets are kept.
void SyncPane::refresh()
{
    // Rebuilt only when something shown changed, so a click does not lose
    // its button.
    const core::SyncSettings& settings = services().store->settings().sync;
    QString key = QString::number(int(settings.mode)) + q(settings.folderPath) + QString::number(m_couchAsked)
        + QString::number(settings.lastSync ? core::secondsSinceEpoch(*settings.lastSync) : -1);
    if (SyncStatus* sync = services().sync) {
        const auto state = sync->state();
        key += QString::number(int(state.kind)) + q(state.text) + QString::number(sync->working())
            + QString::number(sync->couchReady()) + QString::number(sync->notReadyNote());
        for (const auto& c : sync->conflicts()) {
            key += q(c.file.string());
        }
    }
    if (key == m_shownKey) {
        return;
    }
    m_shownKey = key;
    // Everything is cleared before rebuilding; the old widgets are deleted later, so the button
    // whose click led here outlives this call.
    clear(m_content->layout());
    SyncStatus* sync = services().sync;

    auto* modes = new SettingsSection(QString(),
                                      QStringLiteral("Typlark has no server of its own and no account. Your snippets "
                                                     "stay on this computer, or travel through your own CouchDB "
                                                     "server or a folder service you already use."),
                                      services().links, m_content);
    modes->setObjectName(QStringLiteral("modes"));
    auto* cards = new QWidget;
    auto* cardRow = new QHBoxLayout(cards);
    cardRow->setContentsMargins(0, 0, 0, 0);
    cardRow->setSpacing(12);
    const bool couch = sync && sync->couchReady();
    const bool notReady = sync && sync->notReadyNote();
    QString couchDetail = QStringLiteral("Your own CouchDB server. Set its address below first.");
    // The detail has three cases: "not ready" wins over couchReady, and a server not yet set up
    // falls back to the "set its address" text.
    if (notReady) {
        couchDetail = QStringLiteral("Not ready on your server yet. A sync folder works today.");
    } else if (couch) {
        couchDetail = QStringLiteral("Your own CouchDB server. Choose it here and on your other computers.");
    }
    // All three cards are built enabled only when sync exists; without it they are shown but
    // ignore clicks.
    cardRow->addWidget(modeCard(Mode::iCloud, QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("CouchDB"),
                                couchDetail, sync != nullptr),
                       1);
    cardRow->addWidget(modeCard(Mode::folder, QStringLiteral("folder"), QStringLiteral("A Sync Folder"),
                                QStringLiteral("Dropbox, Google Drive, Nextcloud, a NAS: any folder another service "
                                               "keeps in step."),
                                sync != nullptr),
                       1);
    cardRow->addWidget(modeCard(Mode::off, QStringLiteral("lock"), QStringLiteral("Off"),
                                QStringLiteral("Snippets stay on this computer only, backed up daily."),
                                sync != nullptr),
                       1);
    modes->addLine(cards);
    if (notReady) {
        modes->addLine(notReadyLine());
    }
    // The status row is added only while sync's state is something other than off.
    if (sync && sync->state().kind != SyncStatus::Kind::off) {
        modes->addLine(statusRow());
    }
    m_content->layout()->addWidget(modes);
    // Without sync, only the mode cards are shown, and the layout is refreshed before returning.
    if (!sync) {
        relayout();
        return;
    }
    // The CouchDB section is shown in CouchDB mode, or after its card was clicked while the server
    // was not ready. Nothing in this file sets m_couchAsked back to false.
    if (settings.mode == Mode::iCloud || m_couchAsked) {
        buildCouchSection();
    }
    if (settings.mode == Mode::folder) {
        buildFolderSection();
    }
    // Conflicts are listed in every mode, including off, as long as sync reports any.
    buildConflicts();
    relayout();
}

} // namespace typlark::app
