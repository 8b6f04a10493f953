// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/AppsPane.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

#include "app/common/AppCatalogue.h"
#include "app/common/SettingsSection.h"
#include "app/settings/SavedToast.h"
#include "app/settings/SettingsSymbol.h"
#include "core/SnippetStore.h"
#include "ui/Button.h"
#include "ui/DeckRadio.h"
#include "ui/DeckSelect.h"
#include "ui/DeckSwitch.h"
#include "ui/Palette.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"

namespace typlark::app {

using core::AppMode;
using core::InjectionChoice;

namespace {

// Code-point order with canonically equivalent names equal: compare the
// NFC forms' UTF-8 bytes.
std::string sortKey(const QString& name)
{
    // `toStdString` yields UTF-8, whose byte order equals code-point order; NFC makes a
    // precomposed "é" and "e" plus a combining accent give the same key.
    return name.normalized(QString::NormalizationForm_C).toStdString();
}

// A linear scan that keeps the first-seen order and drops later duplicates.
void addOnce(std::vector<std::string>& list, const std::string& id)
{
    if (std::find(list.begin(), list.end(), id) == list.end()) {
        list.push_back(id);
    }
}

// A union, each id once, sorted by its text.
std::vector<std::string> unionSorted(std::vector<std::string> a, const std::vector<std::string>& b)
{
    // Sorts by id bytes, not display name; `unique` only removes adjacent copies, so the sort must
    // come first. For example a = {"b","a"} and b = {"a","c"} give {"a","b","c"}, and duplicates
    // already inside `a` go too.
    a.insert(a.end(), b.begin(), b.end());
    std::sort(a.begin(), a.end());
    a.erase(std::unique(a.begin(), a.end()), a.end());
    return a;
}

} // namespace

// The radio buttons call `switchMode`, the Add button calls `pickApp`, and `refresh` at the end
// sets the radios and builds the rule rows.
AppsPane::AppsPane(SettingsServices& services, SavedToast& toast, QWidget* parent)
    : SettingsPage(services, toast, parent)
{
    m_where = new SettingsSection(QStringLiteral("Where Typlark expands"), std::nullopt, services.links, this);
    m_where->setObjectName(QStringLiteral("where"));
    auto* modes = new QWidget;
    auto* modeColumn = new QVBoxLayout(modes);
    modeColumn->setContentsMargins(0, 0, 0, 0);
    modeColumn->setSpacing(6);
    m_allExcept = new ui::DeckRadio(QStringLiteral("Every app except these"), modes);
    m_onlyThese = new ui::DeckRadio(QStringLiteral("Only these apps"), modes);
    // The group makes the two radios exclusive. They are connected on `clicked`, which fires only
    // on user action, so `refresh` checking one programmatically never switches the mode.
    auto* group = new QButtonGroup(modes);
    for (QRadioButton* b : {m_allExcept, m_onlyThese}) {
        b->setFont(ui::Typo::body());
        group->addButton(b);
        modeColumn->addWidget(b);
    }
    connect(m_allExcept, &QAbstractButton::clicked, this, [this] { switchMode(AppMode::allExcept); });
    connect(m_onlyThese, &QAbstractButton::clicked, this, [this] { switchMode(AppMode::onlyThese); });
    m_where->addLine(modes);

    // Built once; `refresh` shows it only in only-these mode with an empty included list.
    m_nothingWarning = new QWidget;
    m_nothingWarning->setObjectName(QStringLiteral("nothing-expands"));
    auto* warning = new QHBoxLayout(m_nothingWarning);
    warning->setContentsMargins(0, 0, 0, 0);
    warning->setSpacing(6);
    warning->addWidget(new SettingsSymbol(QStringLiteral("exclamationmark.triangle.fill"), ui::Palette::warnInk));
    warning->addWidget(
        new ui::TokenLabel(QStringLiteral("Nothing expands anywhere: no app on the list is switched on."),
                           ui::Typo::small(), ui::Palette::warnInk));
    warning->addStretch(1);
    m_where->addLine(m_nothingWarning);
    addPart(m_where);

    m_rules = new SettingsSection(QStringLiteral("Per-app rules"),
                                  QStringLiteral("Expand off means nothing expands in that app. How text goes in: "
                                                 "Automatic picks for each app; choose one by hand only if an app "
                                                 "misbehaves."),
                                  services.links, this);
    m_rules->setObjectName(QStringLiteral("rules"));
    m_rulesBody = new QWidget;
    auto* body = new QVBoxLayout(m_rulesBody);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(10);
    m_rules->addLine(m_rulesBody);
    auto* addHolder = new QWidget;
    auto* addRow = new QHBoxLayout(addHolder);
    addRow->setContentsMargins(0, 0, 0, 0);
    m_add = new ui::Button(QStringLiteral("Add an App…"), ui::ButtonStyles::primary, addHolder);
    connect(m_add, &QAbstractButton::clicked, this, [this] { pickApp(); });
    addRow->addWidget(m_add);
    addRow->addStretch(1);
    m_rules->addLine(addHolder);
    addPart(m_rules);
    refresh();
}

// Without an app catalogue the raw id is used as the name.
QString AppsPane::nameOf(const std::string& appID)
{
    return services().apps ? services().apps->name(appID) : QString::fromStdString(appID);
}

// Only the active mode's list is read, so ids on the other mode's list are not shown unless they
// have an override. For example, in all-except mode with excluded {"x"} and overrides for "y" and
// "x", ids becomes {"x","y"}; if both share one name, x stays first because `stable_sort` keeps
// joining order.
std::vector<std::string> AppsPane::listed(const core::Settings& settings,
                                          const std::function<QString(const std::string&)>& name)
{
    std::vector<std::string> ids;
    for (const std::string& id :
         settings.appMode == AppMode::onlyThese ? settings.includedApps : settings.excludedApps) {
        addOnce(ids, id);
    }
    for (const auto& [id, choice] : settings.injectionOverrides) {
        addOnce(ids, id);
    }
    std::vector<std::pair<std::string, std::string>> keyed;
    for (const std::string& id : ids) {
        // With no name function the id itself is the sort key.
        keyed.emplace_back(sortKey(name ? name(id) : QString::fromStdString(id)), id);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (auto& [key, id] : keyed) {
        out.push_back(std::move(id));
    }
    return out;
}

// Every listed app is classified with `expandsIn` while `appMode` still holds the old mode;
// setting the mode first would classify under the new one. If, in all-except mode, "a" reports off
// and "b" on, switching to only-these gives includedApps = old included ∪ {"b"}. The old mode's
// list stays stored untouched.
core::Settings AppsPane::switched(core::Settings settings, AppMode mode,
                                  const std::function<QString(const std::string&)>& name)
{
    // Same mode returns the copy unchanged.
    if (settings.appMode == mode) {
        return settings;
    }
    std::vector<std::string> on;
    std::vector<std::string> off;
    for (const std::string& id : listed(settings, name)) {
        (settings.expandsIn(id) ? on : off).push_back(id);
    }
    settings.appMode = mode;
    if (mode == AppMode::onlyThese) {
        settings.includedApps = unionSorted(settings.includedApps, on);
    } else {
        settings.excludedApps = unionSorted(settings.excludedApps, off);
    }
    return settings;
}

// Replaces the whole settings object, then confirms with the toast.
void AppsPane::write(const core::Settings& settings)
{
    services().store->setSettings(settings);
    toast().show();
}

// Returns before writing, so no toast shows when the already active radio is clicked again.
void AppsPane::switchMode(AppMode mode)
{
    const core::Settings& now = services().store->settings();
    if (now.appMode == mode) {
        return;
    }
    write(switched(now, mode, [this](const std::string& id) { return nameOf(id); }));
}

// In only-these mode "on" means being on the included list; in all-except mode it means being off
// the excluded list. Turning an app off in all-except mode therefore adds it to excludedApps.
// `std::erase` removes every copy of the id.
void AppsPane::setExpands(const std::string& appID, bool on)
{
    core::Settings s = services().store->settings();
    const bool addToList = s.appMode == AppMode::onlyThese ? on : !on;
    auto& list = s.appMode == AppMode::onlyThese ? s.includedApps : s.excludedApps;
    if (addToList) {
        addOnce(list, appID);
    } else {
        std::erase(list, appID);
    }
    write(s);
}

// Even `automatic` is stored explicitly, which keeps the app listed through its override entry.
void AppsPane::setChoice(const std::string& appID, InjectionChoice choice)
{
    core::Settings s = services().store->settings();
    s.injectionOverrides[appID] = choice;
    write(s);
}

// Removes the id from both mode lists and the overrides, so it leaves the rules whichever mode is
// active and will not come back on a mode switch.
void AppsPane::remove(const std::string& appID)
{
    core::Settings s = services().store->settings();
    std::erase(s.excludedApps, appID);
    std::erase(s.includedApps, appID);
    s.injectionOverrides.erase(appID);
    write(s);
}

// In all-except mode an override entry is the only thing that lists the app, and it is not
// excluded, so it expands there. An existing override is left as it is.
void AppsPane::add(const std::string& appID)
{
    core::Settings s = services().store->settings();
    if (s.appMode == AppMode::onlyThese) {
        addOnce(s.includedApps, appID);
    } else if (!s.injectionOverrides.contains(appID)) {
        // Listed with its switch on and "Automatic".
        s.injectionOverrides[appID] = InjectionChoice::automatic;
    }
    // Confirmed even when nothing changed.
    write(s);
}

// The callback may run after the pane is gone; the `QPointer` then reads null and the id is
// ignored.
void AppsPane::pickApp()
{
    if (!services().apps) {
        return;
    }
    services().apps->pickRunning(
        m_add, listed(services().store->settings(), [this](const std::string& id) { return nameOf(id); }),
        [self = QPointer<AppsPane>(this)](const std::string& id) {
            if (self) {
                self->add(id);
            }
        });
}

// Reads the store and brings the radios, the warning and the rows in line with it.
void AppsPane::refresh()
{
    const core::Settings& s = services().store->settings();
    {
        const QSignalBlocker quietA(m_allExcept);
        const QSignalBlocker quietB(m_onlyThese);
        (s.appMode == AppMode::onlyThese ? m_onlyThese : m_allExcept)->setChecked(true);
    }
    m_where->setLineVisible(m_nothingWarning, s.appMode == AppMode::onlyThese && s.includedApps.empty());
    rebuildRules();
}

// The key joins the mode with each app's id, name, expand state and choice. `QChar(0)` separates
// apps and `QChar(1)` separates fields, so adjacent values cannot run together into the same key.
void AppsPane::rebuildRules()
{
    const core::Settings& s = services().store->settings();
    const auto ids = listed(s, [this](const std::string& id) { return nameOf(id); });
    // Rebuilt only when something shown changed, so a click does not lose
    // its row.
    QString key = QString::number(int(s.appMode));
    for (const std::string& id : ids) {
        const auto choice = s.injectionOverrides.find(id);
        key += QChar(0) + QString::fromStdString(id) + QChar(1) + nameOf(id) + QChar(1)
            + QString::number(s.expandsIn(id)) + QChar(1)
            + QString::number(choice == s.injectionOverrides.end() ? 0 : int(choice->second));
    }
    // Unchanged key: the existing widgets stay, including the one being clicked.
    if (key == m_shownKey) {
        return;
    }
    m_shownKey = key;
    m_shown = ids;

    QLayout* body = m_rulesBody->layout();
    // Each widget is hidden and unparented at once, then deleted later rather than immediately.
    // The rebuild can be triggered from a signal of a widget in one of these rows, such as the
    // remove button's `clicked`, and that sender must still exist while its signal runs.
    while (QLayoutItem* item = body->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }

    // With nothing listed a single note replaces the header and rows. In only-these mode it uses
    // the warning colour, since nothing expands.
    if (ids.empty()) {
        const bool only = s.appMode == AppMode::onlyThese;
        auto* note = new ui::TokenLabel(
            only ? QStringLiteral("Add the apps you want Typlark in.")
                 : QStringLiteral("No app rules yet. Add an app to turn expansion off in it, or to choose how text "
                                  "goes in there."),
            ui::Typo::small(), only ? ui::Palette::warn : ui::Palette::muted);
        note->setWordWrap(true);
        note->setObjectName(QStringLiteral("rules-note"));
        body->addWidget(note);
        relayout();
        return;
    }

    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("rules-header"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(12);
    // A width of 0 means the column stretches; the App column takes the remaining room, while 56
    // and 150 match the expand cell and the select below.
    auto column = [&](const QString& title, int width, Qt::Alignment alignment) {
        auto* l = new ui::TokenLabel(title, ui::Typo::caption(), ui::Palette::muted);
        l->setAlignment(alignment | Qt::AlignVCenter);
        if (width > 0) {
            l->setFixedWidth(width);
            headerRow->addWidget(l);
        } else {
            headerRow->addWidget(l, 1);
        }
    };
    column(QStringLiteral("App"), 0, Qt::AlignLeft);
    column(QStringLiteral("Expand"), 56, Qt::AlignHCenter);
    column(QStringLiteral("How text goes in"), 150, Qt::AlignLeft);
    headerRow->addSpacing(16);
    body->addWidget(header);

    std::vector<ui::DeckSelect::Option> choices;
    // One option per `InjectionChoice` case, keyed by its integer value, so the select's value
    // converts straight back in `setChoice`.
    for (const InjectionChoice c : core::EnumTraits<InjectionChoice>::cases) {
        choices.emplace_back(int(c), QString::fromUtf8(core::word(c).data(), qsizetype(core::word(c).size())));
    }
    for (const std::string& id : ids) {
        auto* line = new QWidget;
        line->setObjectName(QString::fromStdString(id));
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        auto* icon = new QLabel(line);
        const QIcon image = services().apps ? services().apps->icon(id) : QIcon();
        icon->setPixmap(image.pixmap(QSize(20, 20), devicePixelRatioF()));
        icon->setFixedSize(20, 20);
        row->addWidget(icon);
        auto* name = new ui::TokenLabel(nameOf(id), ui::Typo::body(), ui::Palette::ink, line);
        name->setElideMode(Qt::ElideRight);
        name->setToolTip(QString::fromStdString(id));
        name->setObjectName(QStringLiteral("app-name"));
        row->addWidget(name, 1);
        auto* expandCell = new QWidget(line);
        expandCell->setFixedWidth(56);
        auto* expandRow = new QHBoxLayout(expandCell);
        expandRow->setContentsMargins(0, 0, 0, 0);
        auto* expand = ui::brandSwitch(QStringLiteral("Expand"), expandCell);
        // Checked before connecting, so the initial state does not call `setExpands`.
        expand->setChecked(s.expandsIn(id));
        // The id is captured by value, so each lambda keeps its own copy after `ids` is gone.
        connect(expand, &QAbstractButton::toggled, this, [this, id](bool on) { setExpands(id, on); });
        expandRow->addWidget(expand, 0, Qt::AlignCenter);
        row->addWidget(expandCell);
        const auto found = s.injectionOverrides.find(id);
        // Apps without an override show `automatic`, which is what `add` stores.
        auto* choice = new ui::DeckSelect(
            int(found == s.injectionOverrides.end() ? InjectionChoice::automatic : found->second), choices, 150, line);
        choice->setAccessibleName(QStringLiteral("How text goes in"));
        connect(choice, &ui::DeckSelect::selectionChanged, this,
                [this, id](const QVariant& value) { setChoice(id, static_cast<InjectionChoice>(value.toInt())); });
        row->addWidget(choice);
        auto* removeButton = new ui::Button(QString(), ui::ButtonStyles::toolbarIcon, line);
        removeButton->setSymbol(QStringLiteral("minus.circle"));
        removeButton->setToolTip(QStringLiteral("Remove this app's rules"));
        removeButton->setAccessibleName(QStringLiteral("Remove this app's rules"));
        removeButton->setFixedWidth(16 + 8);
        connect(removeButton, &QAbstractButton::clicked, this, [this, id] { remove(id); });
        row->addWidget(removeButton);
        body->addWidget(line);
    }
    relayout();
}

} // namespace typlark::app
