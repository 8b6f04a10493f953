// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/SuggestionsPane.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

#include <algorithm>

#include "app/common/AppCatalogue.h"
#include "app/common/SettingsRow.h"
#include "app/common/SettingsSection.h"
#include "app/common/SuggestionCapture.h"
#include "app/settings/SavedToast.h"
#include "core/FlightRecorder.h"
#include "core/SnippetStore.h"
#include "ui/Button.h"
#include "ui/DeckNumberField.h"
#include "ui/DeckSwitch.h"
#include "ui/Palette.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"

namespace typlark::app {

namespace {

// The bounds for the − and + steps. refresh disables each button at its end of the range.
constexpr int fewestTimes = 2;
constexpr int mostTimes = 20;

} // namespace

SuggestionsPane::SuggestionsPane(SettingsServices& services, SavedToast& toast, QWidget* parent)
    : SettingsPage(services, toast, parent)
{
    auto* suggested = new SettingsSection(QStringLiteral("Suggested snippets"),
                                          QStringLiteral("Nothing captured is written to disk, backed up, or synced. "
                                                         "It lives in memory while Typlark runs and is gone when it "
                                                         "quits."),
                                          services.links, this);
    suggested->setObjectName(QStringLiteral("suggested"));

    auto* watch = new SettingsRow(QStringLiteral("Watch what I type"),
                                  QStringLiteral("A phrase you type again and again is worth an abbreviation."), false,
                                  services.links);
    m_watch = ui::brandSwitch(QStringLiteral("Watch what I type"));
    watch->addControl(m_watch);
    // A user toggle writes `enabled` through edit. refresh sets the switch with its signals
    // blocked, so showing the stored value writes nothing back.
    connect(m_watch, &QAbstractButton::toggled, this,
            [this](bool on) { edit([on](core::SuggestionSettings& s) { s.enabled = on; }); });
    suggested->addLine(watch);

    m_threshold = new SettingsRow(QStringLiteral("Suggest after"), std::nullopt, false, services.links);
    m_thresholdValue = new ui::TokenLabel(QString(), ui::Typo::mono(), ui::Palette::ink);
    m_thresholdValue->setFixedWidth(30);
    m_thresholdValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_fewer = new ui::Button(QStringLiteral("−"), ui::ButtonStyles::toolbar);
    m_fewer->setAccessibleName(QStringLiteral("Fewer times"));
    m_more = new ui::Button(QStringLiteral("+"), ui::ButtonStyles::toolbar);
    m_more->setAccessibleName(QStringLiteral("More times"));
    // Reads the stored threshold, not the label, and clamps in 64 bits. At 20, +1 clamps back to
    // 20, so nothing is written and no toast shows. A stored 25 with −1 clamps to 20 and is
    // written.
    auto step = [this](int by) {
        const auto now = this->services().store->settings().suggestions.threshold;
        const auto next = std::clamp<std::int64_t>(now + by, fewestTimes, mostTimes);
        if (next != now) {
            edit([next](core::SuggestionSettings& s) { s.threshold = next; });
        }
    };
    connect(m_fewer, &QAbstractButton::clicked, this, [step] { step(-1); });
    connect(m_more, &QAbstractButton::clicked, this, [step] { step(+1); });
    m_threshold->addControl(m_thresholdValue);
    m_threshold->addControl(m_fewer);
    m_threshold->addControl(m_more);
    m_threshold->addControl(new ui::TokenLabel(QStringLiteral("times"), ui::Typo::small(), ui::Palette::muted));
    suggested->addLine(m_threshold);

    m_length = new SettingsRow(QStringLiteral("Shortest phrase worth suggesting"), std::nullopt, false, services.links);
    // The field is seeded from the stored minimum length, cast to int, with 8 to 200 as its range.
    m_lengthField = new ui::DeckNumberField(static_cast<int>(services.store->settings().suggestions.minimumLength), 8,
                                            200, QStringLiteral("characters"));
    m_length->addControl(m_lengthField);
    connect(m_lengthField, &ui::DeckNumberField::valueChanged, this,
            [this](int value) { edit([value](core::SuggestionSettings& s) { s.minimumLength = value; }); });
    suggested->addLine(m_length);

    auto* captured = new QWidget;
    auto* capturedRow = new QHBoxLayout(captured);
    capturedRow->setContentsMargins(0, 0, 0, 0);
    capturedRow->setSpacing(8);
    auto* open = new ui::Button(QStringLiteral("Open Suggestions"), ui::ButtonStyles::textLink, captured);
    // showSuggestions is an optional callback. The button does nothing when it is unset.
    connect(open, &QAbstractButton::clicked, this, [this] {
        if (this->services().showSuggestions) {
            this->services().showSuggestions();
        }
    });
    capturedRow->addWidget(open);
    capturedRow->addStretch(1);
    m_captured = new ui::TokenLabel(QString(), ui::Typo::caption(), ui::Palette::muted, captured);
    capturedRow->addWidget(m_captured);
    m_forget = new ui::Button(QStringLiteral("Forget Everything Captured"), ui::ButtonStyles::secondary, captured);
    connect(m_forget, &QAbstractButton::clicked, this, [this] { forgetCaptured(); });
    capturedRow->addWidget(m_forget);
    suggested->addLine(captured);
    addPart(suggested);

    m_never = new SettingsSection(
        QStringLiteral("Never watched"),
        QStringLiteral("On top of these, Typlark never watches terminals, password managers, the lock screen, [apps "
                       "where expansion is off](typlark://settings/apps), or anything typed while another app has a "
                       "password field open."),
        services.links, this);
    m_never->setObjectName(QStringLiteral("never-watched"));
    m_noApps = new ui::TokenLabel(QStringLiteral("No extra apps."), ui::Typo::small(), ui::Palette::muted);
    m_never->addLine(m_noApps);
    auto* addHolder = new QWidget;
    auto* addRow = new QHBoxLayout(addHolder);
    addRow->setContentsMargins(0, 0, 0, 0);
    auto* add = new ui::Button(QStringLiteral("Add Running App…"), ui::ButtonStyles::secondary, addHolder);
    addRow->addWidget(add);
    addRow->addStretch(1);
    // The button is passed as the picker's anchor, together with the currently excluded apps.
    // Without an app catalogue the click does nothing.
    connect(add, &QAbstractButton::clicked, this, [this, add] {
        if (!this->services().apps) {
            return;
        }
        this->services().apps->pickRunning(add, this->services().store->settings().suggestions.excludedApps,
                                           [self = QPointer<SuggestionsPane>(this)](const std::string& id) {
                                               if (self) {
                                                   self->addApp(id);
                                               }
                                           });
    });
    m_never->addLine(addHolder);
    addPart(m_never);

    if (services.suggestions) {
        // The connection id is kept so the destructor can disconnect under the same condition.
        m_captureObserver = services.suggestions->changed.connect([this] { showCaptured(); });
    }
    refresh();
}

SuggestionsPane::~SuggestionsPane()
{
    if (services().suggestions) {
        services().suggestions->changed.disconnect(m_captureObserver);
    }
}

// Every change follows the same order: write the settings, show the saved toast, then ask the
// suggestion engine, if any, to apply them.
void SuggestionsPane::edit(const std::function<void(core::SuggestionSettings&)>& change)
{
    services().store->editSettings([&](core::Settings& s) { change(s.suggestions); });
    toast().show();
    if (services().suggestions) {
        services().suggestions->apply();
    }
}

void SuggestionsPane::forgetCaptured()
{
    // The engine records the clearing itself.
    if (services().suggestions) {
        // Clears the engine's captured phrases, then refreshes the count even when there is no
        // engine.
        services().suggestions->forget();
    }
    showCaptured();
}

void SuggestionsPane::removeApp(const std::string& appID)
{
    // std::erase removes every copy of the id. The settings are still written, and the toast
    // shown, when the id was not listed.
    edit([&](core::SuggestionSettings& s) { std::erase(s.excludedApps, appID); });
}

void SuggestionsPane::addApp(const std::string& appID)
{
    // Written back (and confirmed) even when the app was already listed.
    edit([&](core::SuggestionSettings& s) {
        // Adds the id only when it is absent, so a repeated pick never duplicates an entry.
        if (std::find(s.excludedApps.begin(), s.excludedApps.end(), appID) == s.excludedApps.end()) {
            s.excludedApps.push_back(appID);
        }
    });
}

void SuggestionsPane::showCaptured()
{
    // With no engine the count is 0, and "Forget Everything Captured" stays disabled until
    // something is captured.
    const std::int64_t n = services().suggestions ? services().suggestions->captured() : 0;
    m_captured->setFullText(QString::number(n) + QStringLiteral(" captured this session"));
    m_forget->setEnabled(n != 0);
}

void SuggestionsPane::showApps(const std::vector<std::string>& apps)
{
    // The lines are left alone when the list is unchanged and every app still has its line.
    if (apps == m_appsShown && m_appLines.size() == apps.size()) {
        return;
    }
    for (QWidget* line : m_appLines) {
        m_never->removeLine(line);
    }
    m_appLines.clear();
    m_appsShown = apps;
    // Index 0 of the section holds "No extra apps.", so the apps [a, b] go in at positions 1 and
    // 2.
    int position = 1; // after "No extra apps."
    for (const std::string& id : apps) {
        auto* line = new QWidget;
        line->setObjectName(QString::fromStdString(id));
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        auto* icon = new QLabel(line);
        // Without an app catalogue, the row shows an empty icon and the raw id as its name.
        const QIcon image = services().apps ? services().apps->icon(id) : QIcon();
        icon->setPixmap(image.pixmap(18, 18));
        icon->setFixedSize(18, 18);
        row->addWidget(icon);
        const QString name = services().apps ? services().apps->name(id) : QString::fromStdString(id);
        row->addWidget(new ui::TokenLabel(name, ui::Typo::body(), ui::Palette::ink, line));
        row->addStretch(1);
        auto* remove = new ui::Button(QString(), ui::ButtonStyles::textLink, line);
        remove->setSymbol(QStringLiteral("minus.circle"));
        remove->setAccessibleName(QStringLiteral("Remove ") + name);
        // The id is captured by value, so the button removes the right app even after m_appsShown
        // is replaced.
        connect(remove, &QAbstractButton::clicked, this, [this, id] { removeApp(id); });
        row->addWidget(remove);
        m_never->insertLine(position++, line);
        m_appLines.push_back(line);
    }
    // The placeholder shows only when no app is excluded.
    m_never->setLineVisible(m_noApps, apps.empty());
}

void SuggestionsPane::refresh()
{
    const core::SuggestionSettings& s = services().store->settings().suggestions;
    {
        // Blocking signals stops setChecked from firing toggled, which would call edit and write
        // the same value back.
        const QSignalBlocker quiet(m_watch);
        m_watch->setChecked(s.enabled);
    }
    // While watching is off, both dependent rows show the dependsOnSwitch note. Turning it on
    // clears the note.
    const std::optional<QString> detail = s.enabled ? std::nullopt : std::optional<QString>(dependsOnSwitch);
    m_threshold->setDetail(detail);
    m_length->setDetail(detail);
    m_thresholdValue->setFullText(QString::number(s.threshold));
    // A threshold of 2 disables −, and 20 disables +. Both are disabled while watching is off.
    m_fewer->setEnabled(s.enabled && s.threshold > fewestTimes);
    m_more->setEnabled(s.enabled && s.threshold < mostTimes);
    m_thresholdValue->setEnabled(s.enabled);
    m_lengthField->setValue(static_cast<int>(s.minimumLength));
    m_lengthField->setEnabled(s.enabled);
    showCaptured();
    showApps(s.excludedApps);
}

} // namespace typlark::app
