// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/ExpansionPane.h"

#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/common/SettingsRow.h"
#include "app/common/SettingsSection.h"
#include "app/settings/ExampleLine.h"
#include "app/settings/ExpansionLogSection.h"
#include "app/settings/SavedToast.h"
#include "app/settings/SettingsSymbol.h"
#include "core/SnippetStore.h"
#include "core/TriggerResolver.h"
#include "ui/Button.h"
#include "ui/DeckLineEdit.h"
#include "ui/DeckNumberField.h"
#include "ui/DeckSelect.h"
#include "ui/DeckSwitch.h"
#include "ui/Palette.h"
#include "ui/Panel.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"

namespace typlark::app {

namespace {

// Undo window bounds in seconds, used both to clamp steps and to enable the − and + buttons.
constexpr int fewestUndoSeconds = 1;
constexpr int mostUndoSeconds = 15;
// Paste threshold bounds in characters; they bound the number field and clamp whatever value is
// stored.
constexpr int shortestPaste = 50;
constexpr int longestPaste = 5000;

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Trims surrounding whitespace before conversion, so " ;; " becomes ";;".
std::string trimmed(const QString& text)
{
    return text.trimmed().toStdString();
}

// Monospaced line edit of a fixed pixel width, whose name doubles as its accessible name.
ui::DeckLineEdit* field(int width, const QString& name)
{
    auto* edit = new ui::DeckLineEdit;
    edit->setFont(ui::Typo::mono());
    edit->setFixedWidth(width);
    edit->setAccessibleName(name);
    return edit;
}

// Blocks the control's signals while setting it, so refresh() can mirror the settings without the
// toggled handlers writing them back.
void setChecked(QAbstractButton* control, bool on)
{
    const QSignalBlocker quiet(control);
    control->setChecked(on);
}

} // namespace

// Sections are built and added in display order, the log card last; the build functions create the
// members that refresh() uses, so refresh() must come after them.
ExpansionPane::ExpansionPane(SettingsServices& services, SavedToast& toast, QWidget* parent)
    : SettingsPage(services, toast, parent)
{
    buildSwitch();
    buildPrefix();
    buildKeys();
    buildInlineSearch();
    buildDefaults();
    buildLongSnippets();
    buildUndo();
    m_log = new ExpansionLogSection(services, toast, this);
    addPart(m_log);

    // The fields start from the settings; their saves find nothing to store.
    const core::Settings& settings = services.store->settings();
    m_prefix->setText(q(settings.globalPrefix));
    m_custom->setText(q(settings.terminators.custom));
    m_inline->setText(q(settings.inlineSearchTrigger));
    // The handlers are connected only after the fields are filled, so the initial setText calls
    // reach none of the save functions.
    connect(m_prefix, &QLineEdit::textChanged, this, [this](const QString& text) { savePrefix(text); });
    connect(m_custom, &QLineEdit::textChanged, this, [this](const QString& text) { saveCustomKeys(text); });
    connect(m_inline, &QLineEdit::textChanged, this, [this](const QString& text) { saveInlineTrigger(text); });

    // When the service exists, each expansion change re-reads the last near miss; the subscription
    // is held in m_expansionChanged.
    if (services.expansionChanged) {
        m_expansionChanged = services.expansionChanged->subscribe([this] { showNearMiss(); });
    }
    refresh();
}

ExpansionPane::~ExpansionPane() = default;

// Shared save path for most controls: store the change, show the saved toast, then call
// rebuildMatcher when that service is set.
void ExpansionPane::write(const std::function<void(core::Settings&)>& change)
{
    services().store->editSettings(change);
    toast().show();
    if (services().rebuildMatcher) {
        services().rebuildMatcher();
    }
}

void ExpansionPane::buildSwitch()
{
    // Untitled section with no footnote, holding only the master switch.
    auto* section = new SettingsSection(QString(), std::nullopt, services().links, this);
    section->setObjectName(QStringLiteral("expand"));
    auto* row = new SettingsRow(
        QStringLiteral("Expand snippets"),
        QStringLiteral("Off pauses every abbreviation everywhere. Search Snippets still works."), false,
        services().links);
    m_enabled = ui::brandSwitch(QStringLiteral("Expand snippets"));
    row->addControl(m_enabled);
    // Through the application, which also records it and updates the tray.
    connect(m_enabled, &QAbstractButton::toggled, this, [this](bool on) {
        // Prefers the setExpansionEnabled service and otherwise edits the flag directly; neither
        // path goes through write(), so no matcher rebuild is requested here.
        if (services().setExpansionEnabled) {
            services().setExpansionEnabled(on);
        } else {
            services().store->editSettings([on](core::Settings& s) { s.expansionEnabled = on; });
        }
        toast().show();
    });
    section->addLine(row);
    addPart(section);
}

void ExpansionPane::buildPrefix()
{
    m_prefixSection = new SettingsSection(
        QStringLiteral("Abbreviation prefix"),
        QStringLiteral("Snippets are stored without it, so nothing repeats the prefix. A snippet, a group, or an "
                       "imported library can opt out in [the editor](typlark://editor)."),
        services().links, this);
    m_prefixSection->setObjectName(QStringLiteral("prefix"));
    auto* row = new SettingsRow(QStringLiteral("Type this before every abbreviation"),
                                QStringLiteral("Leave it empty for no prefix at all."), false, services().links);
    // Filled in the constructor and saved through savePrefix().
    m_prefix = field(100, QStringLiteral("Abbreviation prefix"));
    row->addControl(m_prefix);
    m_prefixSection->addLine(row);
    // Empty holder whose layout showExample() refills whenever the example changes.
    m_exampleLine = new QWidget;
    auto* holder = new QHBoxLayout(m_exampleLine);
    holder->setContentsMargins(0, 0, 0, 0);
    m_prefixSection->addLine(m_exampleLine);
    addPart(m_prefixSection);
}

void ExpansionPane::buildKeys()
{
    m_keys = new SettingsSection(QStringLiteral("Expansion keys"),
                                 QStringLiteral("[[Tab]] never fires a snippet by accident and is never left in the "
                                                "text. Any other key stays in the text unless the group drops it."),
                                 services().links, this);
    m_keys->setObjectName(QStringLiteral("keys"));
    auto* boxes = new QWidget;
    auto* boxRow = new QHBoxLayout(boxes);
    boxRow->setContentsMargins(0, 0, 0, 0);
    boxRow->setSpacing(14);
    // Makes one checkbox bound to a bool member of core::Terminators through a pointer to member;
    // the handler writes only when the box and the stored flag differ, so a toggle that matches
    // the settings stores nothing.
    auto box = [&](const QString& title, bool core::Terminators::*flag) {
        auto* check = new QCheckBox(title, boxes);
        check->setFont(ui::Typo::body());
        connect(check, &QAbstractButton::toggled, this, [this, flag](bool on) {
            if (services().store->settings().terminators.*flag != on) {
                write([flag, on](core::Settings& s) { s.terminators.*flag = on; });
            }
        });
        boxRow->addWidget(check, 0, Qt::AlignVCenter);
        return check;
    };
    m_tab = box(QStringLiteral("Tab"), &core::Terminators::tab);
    m_space = box(QStringLiteral("Space"), &core::Terminators::space);
    m_return = box(QStringLiteral("Return"), &core::Terminators::newline);
    m_punctuation = box(QStringLiteral("Punctuation"), &core::Terminators::punctuation);
    boxRow->addStretch(1);
    m_keys->addLine(boxes);

    auto* other = new SettingsRow(
        QStringLiteral("Other characters"),
        QStringLiteral("One character each. The prefix above never fires an expansion, whatever is listed here."),
        false, services().links);
    // Whitespace typed here is dropped by saveCustomKeys() before it is stored.
    m_custom = field(260, QStringLiteral("Other characters"));
    other->addControl(m_custom);
    m_keys->addLine(other);

    // Warning line that refresh() shows only when the terminators yield no characters.
    m_noKeys = new QWidget;
    auto* warning = new QHBoxLayout(m_noKeys);
    warning->setContentsMargins(0, 0, 0, 0);
    warning->setSpacing(6);
    warning->addWidget(new SettingsSymbol(QStringLiteral("exclamationmark.triangle.fill"), ui::Palette::danger));
    warning->addWidget(new ui::TokenLabel(QStringLiteral("Nothing fires an expansion right now. Turn on at least one "
                                                         "key."),
                                          ui::Typo::small(), ui::Palette::danger));
    warning->addStretch(1);
    m_noKeys->setObjectName(QStringLiteral("no-keys"));
    m_keys->addLine(m_noKeys);

    // Holder filled by showNearMiss() and hidden whenever there is no near miss.
    m_nearMiss = new QWidget;
    m_nearMiss->setObjectName(QStringLiteral("near-miss"));
    auto* nearMissLayout = new QVBoxLayout(m_nearMiss);
    nearMissLayout->setContentsMargins(0, 0, 0, 0);
    m_keys->addLine(m_nearMiss);
    addPart(m_keys);
}

void ExpansionPane::buildInlineSearch()
{
    auto* section = new SettingsSection(QStringLiteral("Inline search"),
                                        QStringLiteral("Type it anywhere and the snippet list opens under the caret. "
                                                       "Leave it empty to turn it off; Search Snippets still works."),
                                        services().links, this);
    section->setObjectName(QStringLiteral("inline-search"));
    auto* row = new SettingsRow(QStringLiteral("Open the list when I type"),
                                QStringLiteral("Fires the moment it is typed, with no expansion key."), false,
                                services().links);
    m_inline = field(100, QStringLiteral("Open the list when I type"));
    row->addControl(m_inline);
    section->addLine(row);
    addPart(section);
}

void ExpansionPane::buildDefaults()
{
    auto* section = new SettingsSection(QStringLiteral("Defaults for new groups"),
                                        QStringLiteral("Every group carries its own timing and case mode; these seed "
                                                       "a new one."),
                                        services().links, this);
    section->setObjectName(QStringLiteral("defaults"));
    using Timing = core::ExpansionTiming;
    using Case = core::CaseMode;
    auto* timing = new SettingsRow(QStringLiteral("Expand"), std::nullopt, false, services().links);
    // No selection at first; refresh() sets it from the stored default, and each choice carries
    // the enum's integer value.
    m_timing = new ui::DeckSelect(QVariant(),
                                  {{int(Timing::delimiter), QStringLiteral("On an expansion key")},
                                   {int(Timing::dropDelimiter), QStringLiteral("On an expansion key, dropping it")},
                                   {int(Timing::immediately), QStringLiteral("As soon as it is typed")}},
                                  260);
    timing->addControl(m_timing);
    connect(m_timing, &ui::DeckSelect::selectionChanged, this, [this](const QVariant& value) {
        // Turns the integer back into the enum; the three options are the only values the select
        // offers.
        const auto chosen = static_cast<Timing>(value.toInt());
        write([chosen](core::Settings& s) { s.defaultTiming = chosen; });
    });
    section->addLine(timing);
    auto* caseRow = new SettingsRow(QStringLiteral("Case"), std::nullopt, false, services().links);
    m_caseMode = new ui::DeckSelect(QVariant(),
                                    {{int(Case::ignore), QStringLiteral("Any case fires it")},
                                     {int(Case::sensitive), QStringLiteral("Only the exact case fires it")},
                                     {int(Case::adapt), QStringLiteral("Any case, and capitals carry over")}},
                                    260);
    caseRow->addControl(m_caseMode);
    connect(m_caseMode, &ui::DeckSelect::selectionChanged, this, [this](const QVariant& value) {
        const auto chosen = static_cast<Case>(value.toInt());
        write([chosen](core::Settings& s) { s.defaultCaseMode = chosen; });
    });
    section->addLine(caseRow);
    addPart(section);
}

void ExpansionPane::buildLongSnippets()
{
    auto* section = new SettingsSection(QStringLiteral("Long snippets"),
                                        QStringLiteral("Shorter snippets are typed in place. Longer ones are pasted, "
                                                       "and your clipboard is put back afterward."),
                                        services().links, this);
    section->setObjectName(QStringLiteral("long-snippets"));
    auto* row = new SettingsRow(QStringLiteral("Paste snippets longer than"), std::nullopt, false, services().links);
    // A stored value outside 50–5000 is shown clamped (10 shows as 50), but nothing is written
    // back until the user changes the field.
    const auto stored = services().store->settings().pasteboardThreshold;
    m_threshold = new ui::DeckNumberField(
        static_cast<int>(std::clamp<std::int64_t>(stored, shortestPaste, longestPaste)), shortestPaste, longestPaste,
        QStringLiteral("characters"));
    row->addControl(m_threshold);
    connect(m_threshold, &ui::DeckNumberField::valueChanged, this,
            [this](int value) { write([value](core::Settings& s) { s.pasteboardThreshold = value; }); });
    section->addLine(row);
    addPart(section);
}

void ExpansionPane::buildUndo()
{
    auto* section = new SettingsSection(QStringLiteral("Undo"), std::nullopt, services().links, this);
    section->setObjectName(QStringLiteral("undo"));
    auto* row = new SettingsRow(QStringLiteral("Undo an expansion for"),
                                QStringLiteral("After an expansion, before your next keystroke, [[Ctrl+Z]] puts the "
                                               "abbreviation back."),
                                false, services().links);
    // A label with − and + buttons instead of a number field: stepUndo() moves by one second, and
    // refresh() updates the label and which buttons are enabled.
    m_undoValue = new ui::TokenLabel(QString(), ui::Typo::mono(), ui::Palette::ink);
    m_undoValue->setFixedWidth(30);
    m_undoValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_undoLess = new ui::Button(QStringLiteral("−"), ui::ButtonStyles::toolbar);
    m_undoLess->setAccessibleName(QStringLiteral("Shorter"));
    m_undoMore = new ui::Button(QStringLiteral("+"), ui::ButtonStyles::toolbar);
    m_undoMore->setAccessibleName(QStringLiteral("Longer"));
    connect(m_undoLess, &QAbstractButton::clicked, this, [this] { stepUndo(-1); });
    connect(m_undoMore, &QAbstractButton::clicked, this, [this] { stepUndo(+1); });
    auto* unit = new ui::TokenLabel(QStringLiteral("seconds"), ui::Typo::small(), ui::Palette::muted);
    unit->setFixedWidth(72);
    row->addControl(m_undoValue);
    row->addControl(m_undoLess);
    row->addControl(m_undoMore);
    row->addControl(unit);
    section->addLine(row);
    addPart(section);
}

void ExpansionPane::savePrefix(const QString& text)
{
    // Writes only on a real change, so a keystroke that only adds surrounding whitespace stores
    // nothing.
    const std::string value = trimmed(text);
    if (value != services().store->settings().globalPrefix) {
        write([&](core::Settings& s) { s.globalPrefix = value; });
    }
}

void ExpansionPane::saveCustomKeys(const QString& text)
{
    // Every whitespace character is removed, so ", ;" is stored as ",;"; the other characters keep
    // their order, repeats included.
    QString kept;
    for (const QChar c : text) {
        if (!c.isSpace()) {
            kept.append(c);
        }
    }
    const std::string value = kept.toStdString();
    if (value != services().store->settings().terminators.custom) {
        write([&](core::Settings& s) { s.terminators.custom = value; });
    }
}

void ExpansionPane::saveInlineTrigger(const QString& text)
{
    // Same trim-and-compare rule as savePrefix(); an empty value is written like any other and is
    // how the field turns inline search off.
    const std::string value = trimmed(text);
    if (value != services().store->settings().inlineSearchTrigger) {
        write([&](core::Settings& s) { s.inlineSearchTrigger = value; });
    }
}

void ExpansionPane::stepUndo(int by)
{
    // Steps from the shown, clamped value rather than the stored one: with 20 stored, 15 is shown,
    // + gives clamp(16) = 15, and since that differs from 20 it is written.
    const int now = undoShown(services().store->settings().undoSeconds);
    const int next = std::clamp(now + by, fewestUndoSeconds, mostUndoSeconds);
    if (next != services().store->settings().undoSeconds) {
        write([next](core::Settings& s) { s.undoSeconds = next; });
    }
}

// Truncates toward zero after clamping into 1–15, so 2.7 shows as 2 and 0.5 as 1; NaN or infinity
// fall back to Settings::defaultUndoSeconds.
int ExpansionPane::undoShown(double seconds)
{
    if (!std::isfinite(seconds)) {
        return static_cast<int>(core::Settings::defaultUndoSeconds);
    }
    return static_cast<int>(std::clamp(seconds, double(fewestUndoSeconds), double(mostUndoSeconds)));
}

ExpansionPane::Example ExpansionPane::example(const core::SnippetStore& store)
{
    // The resolver is built from the current settings and turns the chosen snippet into the
    // trigger shown.
    const core::TriggerResolver resolver(store.settings());
    // Runs on every settings change (each key typed into the prefix): the
    // groups are read in place, never copied.
    for (const std::size_t index : store.orderedGroupIndices()) {
        const core::SnippetGroup& group = store.groups()[index];
        // Only groups using the global prefix are considered, in the store's group order, and
        // within them the first snippet with an abbreviation that does not opt out of the prefix.
        if (group.prefixMode != core::PrefixMode::global) {
            continue;
        }
        for (const core::Snippet& snippet : group.snippets) {
            if (snippet.abbreviation.empty() || snippet.prefixMode == core::PrefixMode::none) {
                continue;
            }
            return {resolver.trigger(snippet, group), snippet.abbreviation, snippet.displayLabel()};
        }
    }
    // With no such snippet the example is built from "sig": prefix ";" gives trigger ";sig",
    // stored "sig", label "Signature", and an empty prefix gives "sig" for both.
    return {store.settings().globalPrefix + "sig", "sig", "Signature"};
}

// Picks the key named in the example by fixed priority: Tab, Space, Return, the first custom
// character, then punctuation, and with none on, a generic phrase.
QString ExpansionPane::firstKeyName(const core::Terminators& keys)
{
    if (keys.tab) {
        return QStringLiteral("Tab");
    }
    if (keys.space) {
        return QStringLiteral("Space");
    }
    if (keys.newline) {
        return QStringLiteral("Return");
    }
    if (!keys.custom.empty()) {
        const QString custom = q(keys.custom);
        // One user-perceived character, surrogate pairs kept whole.
        return custom.left(custom.at(0).isHighSurrogate() && custom.size() > 1 ? 2 : 1);
    }
    if (keys.punctuation) {
        return QStringLiteral("a punctuation mark");
    }
    return QStringLiteral("an expansion key");
}

QString ExpansionPane::relative(core::Date at, core::Date now)
{
    // A negative elapsed time, with the event after now, also reads as a moment ago.
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - at).count();
    if (elapsed < 60) {
        return QStringLiteral("a moment ago");
    }
    // Whole minutes rounded down: 150 seconds gives "2 min ago", and 3599 gives "59 min ago".
    if (elapsed < 3600) {
        return QString::number(elapsed / 60) + QStringLiteral(" min ago");
    }
    // From an hour on, the event's local clock time is shown in the locale's short format, with no
    // date.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
    const QTime time = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().time();
    return QStringLiteral("at ") + QLocale().toString(time, QLocale::ShortFormat);
}

void ExpansionPane::showExample()
{
    const Example e = example(*services().store);
    const QString key = firstKeyName(services().store->settings().terminators);
    // The parts are joined with NUL separators so different splits cannot compare equal, such as
    // trigger "ab" with key "c" against "a" with "bc"; an unchanged example leaves the line as it
    // is.
    const QString shown = q(e.trigger) + QChar(0) + key + QChar(0) + q(e.stored) + QChar(0) + q(e.label);
    if (shown == m_exampleShown) {
        return;
    }
    m_exampleShown = shown;
    QLayout* layout = m_exampleLine->layout();
    // Old widgets are hidden at once so they vanish before their deferred deletion, and each
    // layout item is freed here.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (item->widget()) {
            item->widget()->hide();
            item->widget()->deleteLater();
        }
        delete item;
    }
    layout->addWidget(new ExampleLine(q(e.trigger), key, q(e.stored), q(e.label), m_exampleLine));
}

void ExpansionPane::showNearMiss()
{
    // Without the lastNearMiss service there is no near miss; without a clock, now is the default
    // Date, so any later event reads as a moment ago.
    std::optional<SettingsNearMiss> miss = services().lastNearMiss ? services().lastNearMiss() : std::nullopt;
    const core::Date now = services().clock ? services().clock->now() : core::Date{};
    QString heading;
    QString body;
    if (miss) {
        heading = q(miss->trigger) + QStringLiteral(" did not expand ") + relative(miss->at, now);
        // The pressed key is wrapped in [[ ]], the same key markup that the section texts use.
        body = QStringLiteral("You pressed [[") + q(miss->key) + QStringLiteral("]], and ") + q(miss->label)
            + QStringLiteral(" fires on ") + q(services().store->settings().terminators.keysMarkup())
            + QStringLiteral(". Turn [[") + q(miss->key) + QStringLiteral("]] on above if that is what you meant.");
    }
    const QString shown = heading + QChar(0) + body;
    // The panel is rebuilt only when the heading or body changes, so repeated signals with the
    // same miss leave it alone; visibility is still set every time.
    if (shown != m_nearMissShown) {
        m_nearMissShown = shown;
        QLayout* layout = m_nearMiss->layout();
        while (QLayoutItem* item = layout->takeAt(0)) {
            if (item->widget()) {
                item->widget()->hide();
                item->widget()->deleteLater();
            }
            delete item;
        }
        if (miss) {
            auto* panel = new ui::Panel(ui::Palette::amberSoft, 10, m_nearMiss);
            panel->contentLayout()->setSpacing(3);
            auto* title = new ui::TokenLabel(heading, ui::Typo::smallMedium(), ui::Palette::ink);
            title->setObjectName(QStringLiteral("near-miss-heading"));
            panel->addWidget(title);
            // The body goes to LinkedText with the links service, and the same text is its
            // accessible name.
            auto* text = new LinkedText(body, ui::Typo::caption(), ui::Palette::ink, services().links);
            text->setAccessibleName(body);
            panel->addWidget(text, {});
            layout->addWidget(panel);
        }
    }
    m_keys->setLineVisible(m_nearMiss, miss.has_value());
}

void ExpansionPane::refresh()
{
    const core::Settings& settings = services().store->settings();
    // The checkboxes are set with signals blocked, so mirroring the settings does not call their
    // write handlers.
    setChecked(m_enabled, settings.expansionEnabled);
    setChecked(m_tab, settings.terminators.tab);
    setChecked(m_space, settings.terminators.space);
    setChecked(m_return, settings.terminators.newline);
    setChecked(m_punctuation, settings.terminators.punctuation);
    // The no-keys warning follows whether the terminators give any character at all.
    m_keys->setLineVisible(m_noKeys, settings.terminators.characters().empty());
    m_timing->setSelection(int(settings.defaultTiming));
    m_caseMode->setSelection(int(settings.defaultCaseMode));
    // Clamped as in buildLongSnippets(), so an out-of-range stored value still fits the field.
    m_threshold->setValue(
        static_cast<int>(std::clamp<std::int64_t>(settings.pasteboardThreshold, shortestPaste, longestPaste)));
    // The − and + buttons are disabled at 1 and 15 seconds, so a step never runs past the range.
    const int undo = undoShown(settings.undoSeconds);
    m_undoValue->setFullText(QString::number(undo));
    m_undoLess->setEnabled(undo > fewestUndoSeconds);
    m_undoMore->setEnabled(undo < mostUndoSeconds);
    showExample();
    showNearMiss();
    m_log->refresh();
    // Runs last, after every line's content and visibility has been set.
    relayout();
}

} // namespace typlark::app
