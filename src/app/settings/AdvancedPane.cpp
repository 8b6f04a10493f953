// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/AdvancedPane.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "app/common/SettingsRow.h"
#include "app/common/SettingsSection.h"
#include "app/settings/ProviderKeyStore.h"
#include "app/settings/SavedToast.h"
#include "core/Scheduler.h"
#include "core/SnippetStore.h"
#include "ui/Button.h"
#include "ui/Deck.h"
#include "ui/DeckLineEdit.h"
#include "ui/DeckSelect.h"
#include "ui/DeckSwitch.h"
#include "ui/Palette.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"

namespace typlark::app {

namespace {

// Row details for the three states of a stored key: known present, known absent, and not yet
// answered by the keyring.
const QString kStored = QStringLiteral("Stored in your keyring.");
const QString kNoKey = QStringLiteral("No key saved.");
const QString kAsking = QStringLiteral("Looking in your keyring…");

} // namespace

// A two-way choice: every provider other than the first case gets the second label.
QString AdvancedPane::providerName(Provider provider)
{
    return provider == Provider::anthropic ? QStringLiteral("Anthropic") : QStringLiteral("OpenAI");
}

QString AdvancedPane::keyPage(Provider provider)
{
    return provider == Provider::anthropic ? QStringLiteral("https://console.anthropic.com/settings/keys")
                                           : QStringLiteral("https://platform.openai.com/api-keys");
}

// Counts every script snippet but keeps the labels of only the first four. Six scripts give "6
// snippets in your library are scripts: a, b, c, d…", one gives "1 snippet in your library is a
// script: a", and none gives an empty string, which refresh uses to hide the line.
QString AdvancedPane::scriptList(const std::vector<core::Snippet>& snippets)
{
    QStringList labels;
    int n = 0;
    for (const core::Snippet& snippet : snippets) {
        if (!snippet.script()) {
            continue;
        }
        // The increment happens for every script, so n is the full count even after the label list
        // stops growing at four.
        if (++n <= 4) {
            labels << QString::fromStdString(snippet.displayLabel());
        }
    }
    if (n == 0) {
        return {};
    }
    QString text = QString::number(n) + (n == 1 ? QStringLiteral(" snippet") : QStringLiteral(" snippets"))
        + QStringLiteral(" in your library ") + (n == 1 ? QStringLiteral("is a script") : QStringLiteral("are scripts"))
        + QStringLiteral(": ") + labels.join(QStringLiteral(", "));
    if (n >= 5) {
        text += QStringLiteral("…");
    }
    return text;
}

// Builds the Scripts section and the AI section, fills their controls from the stored settings
// through refresh, and then starts a read-only keyring query for each provider. Until each query
// answers, its key row shows the "looking" text.
AdvancedPane::AdvancedPane(SettingsServices& services, SavedToast& toast, QWidget* parent)
    : SettingsPage(services, toast, parent)
{
    m_scriptSection = new SettingsSection(
        QStringLiteral("Scripts"),
        QStringLiteral("A script snippet runs a shell command and expands whatever it prints. AppleScript and "
                       "JavaScript snippets cannot run on Linux. Off until you turn it on, because an imported "
                       "library can carry one without anyone noticing."),
        services.links, this);
    m_scriptSection->setObjectName(QStringLiteral("scripts"));
    auto* run = new SettingsRow(QStringLiteral("Let script snippets run"), std::nullopt, false, services.links);
    m_scripts = ui::brandSwitch(QStringLiteral("Let script snippets run"));
    run->addControl(m_scripts);
    // Each toggle is written to the settings at once and confirmed by the saved toast. refresh
    // sets the switch with its signals blocked so that loading the setting does not count as a
    // change.
    connect(m_scripts, &QAbstractButton::toggled, this, [this](bool on) {
        this->services().store->editSettings([on](core::Settings& s) { s.scriptsEnabled = on; });
        this->toast().show();
    });
    m_scriptSection->addLine(run);
    m_scriptList = new ui::TokenLabel(QString(), ui::Typo::caption(), ui::Palette::muted);
    m_scriptList->setWordWrap(true);
    m_scriptSection->addLine(m_scriptList);
    addPart(m_scriptSection);

    auto* ai = new SettingsSection(QStringLiteral("AI snippets"),
                                   QStringLiteral("Your key, your account, your bill. Only the snippet's instruction "
                                                  "and what it references go to the provider, and only while it "
                                                  "expands."),
                                   services.links, this);
    ai->setObjectName(QStringLiteral("ai"));
    auto* provider = new SettingsRow(QStringLiteral("Default provider"), std::nullopt, false, services.links);
    std::vector<ui::DeckSelect::Option> options;
    // Each option's value is the raw string form of its provider. The selection handler parses it
    // back and ignores a value that does not parse.
    for (const Provider p : core::EnumTraits<Provider>::cases) {
        options.emplace_back(QString::fromUtf8(core::toRaw(p)), providerName(p));
    }
    // Starts with no selection; refresh selects the stored provider.
    m_provider = new ui::DeckSelect(QVariant(), std::move(options), ui::Deck::fieldWidth);
    provider->addControl(m_provider);
    connect(m_provider, &ui::DeckSelect::selectionChanged, this, [this](const QVariant& value) {
        const auto chosen = core::fromRaw<Provider>(value.toString().toStdString());
        if (!chosen) {
            return;
        }
        // Captures chosen by reference, which works only if editSettings calls the lambda before
        // this handler returns.
        this->services().store->editSettings([&](core::Settings& s) { s.aiProvider = *chosen; });
        this->toast().show();
    });
    ai->addLine(provider);
    for (const Provider p : core::EnumTraits<Provider>::cases) {
        buildKeyRow(ai, p);
    }
    ai->addLine(
        new ui::TokenLabel(QStringLiteral("Keys are kept in your keyring, never in your library, a backup, or sync."),
                           ui::Typo::caption(), ui::Palette::muted));
    addPart(ai);

    refresh();
    // A nullopt write means only ask whether a key is stored.
    for (const Provider p : core::EnumTraits<Provider>::cases) {
        ask(p, std::nullopt);
    }
}

// operator[] creates the provider's entry with an unknown stored state, so the row starts on the
// "looking" detail. The entry lives in a std::map, so the returned reference stays valid when
// later providers are added. The final showKeyRow applies the initial enabled and visible states.
AdvancedPane::KeyRow& AdvancedPane::buildKeyRow(SettingsSection* section, Provider provider)
{
    KeyRow& key = m_keys[provider];
    const QString name = providerName(provider);
    key.row = new SettingsRow(name + QStringLiteral(" key"), kAsking, true, services().links);

    auto* fieldRow = new QHBoxLayout;
    fieldRow->setSpacing(8);
    key.field = new ui::DeckLineEdit(key.row);
    // Password echo keeps a pasted key from showing on screen.
    key.field->setEchoMode(QLineEdit::Password);
    key.field->setAccessibleName(name + QStringLiteral(" API key"));
    key.field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    fieldRow->addWidget(key.field, 1);
    key.save = new ui::Button(QStringLiteral("Save"), ui::ButtonStyles::secondary, key.row);
    fieldRow->addWidget(key.save);
    key.remove = new ui::Button(QStringLiteral("Remove Key"), ui::ButtonStyles::secondary, key.row);
    fieldRow->addWidget(key.remove);
    key.row->addControlLayout(fieldRow);

    key.note = new ui::TokenLabel(QString(), ui::Typo::caption(), ui::Palette::muted, key.row);
    key.note->setWordWrap(true);
    key.row->addControl(key.note);
    key.link = new ui::Button(QStringLiteral("Get an ") + name + QStringLiteral(" key"), ui::LinkButtonStyle{true},
                              key.row);
    key.link->setFont(ui::Typo::caption());
    auto* linkRow = new QHBoxLayout;
    linkRow->addWidget(key.link);
    linkRow->addStretch(1);
    key.row->addControlLayout(linkRow);

    // Re-evaluated on every edit, because Save is enabled only while the field holds non-blank
    // text.
    connect(key.field, &QLineEdit::textChanged, this, [this, provider] { showKeyRow(provider); });
    connect(key.save, &QAbstractButton::clicked, this,
            [this, provider] { saveKey(provider, m_keys[provider].field->text()); });
    connect(key.remove, &QAbstractButton::clicked, this, [this, provider] { removeKey(provider); });
    connect(key.link, &QAbstractButton::clicked, this, [this, provider] {
        if (services().openWeb) {
            services().openWeb(QUrl(keyPage(provider)));
        }
    });
    section->addLine(key.row);
    showKeyRow(provider);
    return key;
}

// Gives nullopt both for a provider without a row and for one whose keyring answer has not arrived
// yet.
std::optional<bool> AdvancedPane::hasKey(Provider provider) const
{
    const auto it = m_keys.find(provider);
    return it == m_keys.end() ? std::nullopt : it->second.stored;
}

std::optional<QString> AdvancedPane::keyNote(Provider provider) const
{
    const auto it = m_keys.find(provider);
    return it == m_keys.end() ? std::nullopt : it->second.noteText;
}

ui::DeckLineEdit* AdvancedPane::keyField(Provider provider) const
{
    const auto it = m_keys.find(provider);
    return it == m_keys.end() ? nullptr : it->second.field;
}

// Leading and trailing whitespace is trimmed. Blank or whitespace-only input is ignored without
// touching the keyring.
void AdvancedPane::saveKey(Provider provider, const QString& typed)
{
    const QString key = typed.trimmed();
    if (key.isEmpty()) {
        return;
    }
    ask(provider, key.toStdString());
}

// An empty string is the write value this pane treats as a removal. The answer handler checks for
// it to pick the "removed" messages.
void AdvancedPane::removeKey(Provider provider)
{
    ask(provider, std::string());
}

// A write of nullopt only reads, a non-empty write saves, and an empty write removes. Without a
// key store it returns before marking the row busy, so the row stays on the "looking" detail.
// Otherwise the row is busy (Save disabled, Remove Key disabled) until the posted answer clears
// it.
void AdvancedPane::ask(Provider provider, std::optional<std::string> write)
{
    const std::shared_ptr<ProviderKeyStore> keys = services().keys;
    if (!keys) {
        return;
    }
    KeyRow& row = m_keys[provider];
    row.busy = true;
    showKeyRow(provider);
    struct Answer {
        bool stored = false;
        std::optional<core::Result<void, platform::KeychainError>> written;
    };
    // Only the GUI thread looks through this pointer.
    QPointer<AdvancedPane> self(this);
    auto job = [keys, provider, write = std::move(write), self, scheduler = services().scheduler]() mutable {
        Answer answer;
        if (write) {
            answer.written = keys->write(provider, *write);
        }
        // has() is asked after any write, so stored reflects the keyring after the attempt,
        // whether or not the write succeeded.
        answer.stored = keys->has(provider);
        const bool removing = write && write->empty();
        scheduler->post([self, provider, answer = std::move(answer), removing] {
            if (!self) {
                return;
            }
            KeyRow& row = self->m_keys[provider];
            row.busy = false;
            row.stored = answer.stored;
            const QString name = providerName(provider);
            // Read-only queries leave noteText as it was. After a successful save the field is
            // cleared, which fires textChanged and refreshes the row again. After a failed save
            // the typed key stays in the field for another try.
            if (answer.written) {
                const bool ok = answer.written->ok();
                if (removing) {
                    row.noteText = ok
                        ? name + QStringLiteral(" key removed.")
                        : QStringLiteral("Could not remove the ") + name + QStringLiteral(" key. Try again.");
                } else if (ok) {
                    row.noteText = name + QStringLiteral(" key saved to your keyring.");
                    row.field->clear();
                } else {
                    row.noteText = QStringLiteral("Could not save the ") + name
                        + QStringLiteral(" key. Your previous key is unchanged. ")
                        + QString::fromStdString(answer.written->error().message());
                }
            }
            self->showKeyRow(provider);
        });
    };
    // Without a background runner the job runs right here and blocks on the keyring, but its
    // outcome still arrives through scheduler->post.
    if (services().runInBackground) {
        services().runInBackground(std::move(job));
    } else {
        job();
    }
}

// Returns early for an entry whose widgets are not built yet. Remove Key is shown only when a key
// is known to be stored. The "get a key" link is shown only once the keyring has answered that no
// key is stored.
void AdvancedPane::showKeyRow(Provider provider)
{
    KeyRow& key = m_keys[provider];
    if (!key.field) {
        return;
    }
    const QString name = providerName(provider);
    const bool stored = key.stored.value_or(false);
    // Three states: no answer yet, then stored, then not stored.
    key.row->setDetail(!key.stored ? kAsking : stored ? kStored : kNoKey);
    key.field->setPlaceholderText(stored ? QStringLiteral("Paste a new key to replace it")
                                         : QStringLiteral("Paste your ") + name + QStringLiteral(" API key"));
    key.save->setEnabled(!key.busy && !key.field->text().trimmed().isEmpty());
    key.remove->setVisible(stored);
    key.remove->setEnabled(!key.busy);
    key.note->setFullText(key.noteText.value_or(QString()));
    key.note->setVisible(key.noteText.has_value());
    key.link->setVisible(key.stored.has_value() && !stored);
}

// The signal blocker keeps setChecked from writing the setting back and showing the toast. The
// script list line is hidden whenever scriptList returns empty.
void AdvancedPane::refresh()
{
    const core::Settings& settings = services().store->settings();
    {
        const QSignalBlocker quiet(m_scripts);
        m_scripts->setChecked(settings.scriptsEnabled);
    }
    m_provider->setSelection(QString::fromUtf8(core::toRaw(settings.aiProvider)));
    const QString list = scriptList(services().store->allSnippets());
    m_scriptList->setFullText(list);
    m_scriptSection->setLineVisible(m_scriptList, !list.isEmpty());
}

} // namespace typlark::app
