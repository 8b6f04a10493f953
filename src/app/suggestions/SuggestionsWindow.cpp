// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/suggestions/SuggestionsWindow.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "app/suggestions/SuggestionEngine.h"
#include "core/SnippetStore.h"
#include "core/TriggerResolver.h"
#include "core/Unicode.h"
#include "ui/Button.h"
#include "ui/DeckSelect.h"
#include "ui/DeckSwitch.h"
#include "ui/Masthead.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/Panel.h"
#include "ui/RoleTint.h"
#include "ui/ScrollFade.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"
#include "ui/WindowMover.h"

namespace typlark::app {

using namespace typlark::ui;

struct CardData {
    SuggestionEngine::Suggestion suggestion;
    bool ready = false;
    bool primary = false;
};

namespace {

constexpr int columnWidth = 760;

// The utility column: at most `width` wide, padded 22 on both sides, centred.
QWidget* utilityColumn(QWidget* content, QWidget* parent, int top = 0, int bottom = 0)
{
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(22, top, 22, bottom);
    row->addStretch(0);
    content->setParent(holder);
    content->setMaximumWidth(columnWidth - 44);
    row->addWidget(content, 1);
    row->addStretch(0);
    return holder;
}

// A field box: the prefix and the abbreviation field on the field colour.
class AbbreviationBox : public QWidget {
public:
    AbbreviationBox(const QString& prefix, QWidget* parent)
        : QWidget(parent)
    {
        const QString placeholder = QStringLiteral("Abbreviation");
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 0, 8, 0);
        row->setSpacing(4);
        if (!prefix.isEmpty())
            row->addWidget(new TokenLabel(prefix, Typo::mono(), Palette::muted, this));
        field = new QLineEdit(this);
        field->setFrame(false);
        field->setFont(Typo::mono());
        field->setPlaceholderText(placeholder);
        clearGround(*field);
        row->addWidget(field, 1);
        // Wide enough for the prefix and the whole placeholder (the line
        // edit keeps a few pixels of its own around its text).
        const QFontMetrics mono(Typo::mono());
        const int prefixWidth = prefix.isEmpty() ? 0 : mono.horizontalAdvance(prefix) + row->spacing();
        setFixedSize(std::max(120, 16 + prefixWidth + mono.horizontalAdvance(placeholder) + 10), 28);
    }
    QLineEdit* field;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        fillRounded(p, QRectF(rect()), 6, tokenColor(*this, Palette::field));
        strokeInside(p, QRectF(rect()), 6, tokenColor(*this, Palette::control));
    }
};

} // namespace

SuggestionsWindow::SuggestionsWindow(SuggestionEngine& engine, core::SnippetStore& store, Hooks hooks, QWidget* parent)
    : EscapableWindow(parent, Qt::Window)
    , m_engine(engine)
    , m_store(store)
    , m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("suggestions"));
    setWindowTitle(QStringLiteral("Suggestions"));
    // The kit's palette has the paper as its window colour.
    setAutoFillBackground(true);
    ui::movesWindowFromBackground(*this);
    setMinimumSize(520, 400);
    resize(620, 520);

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    auto* trailing = new QWidget(this);
    auto* trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    trailingRow->setSpacing(8);
    trailingRow->addWidget(
        new TokenLabel(QStringLiteral("Watch what I type"), Typo::small(), Palette::muted, trailing));
    m_switch = brandSwitch(QStringLiteral("Watch what I type"), trailing);
    trailingRow->addWidget(m_switch);
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) {
        m_store.editSettings([on](core::Settings& s) { s.suggestions.enabled = on; });
        m_engine.apply();
        refresh();
    });
    // The title bar is the window manager's, outside the content.
    auto* masthead = new Masthead(QStringLiteral("Worth An Abbreviation"), QStringLiteral("Suggestions"), trailing);
    m_layout->addWidget(utilityColumn(masthead, this, 42));

    auto queue = [this] {
        if (m_refreshQueued)
            return;
        m_refreshQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_refreshQueued = false;
            refresh();
        });
    };
    m_engineObserver = m_engine.changed.connect(queue);
    m_storeObserver = m_store.changed.connect([queue](core::StoreChange) { queue(); });
    refresh();
}

SuggestionsWindow::~SuggestionsWindow()
{
    m_engine.changed.disconnect(m_engineObserver);
    m_store.changed.disconnect(m_storeObserver);
}

std::vector<std::pair<core::Uuid, QString>> SuggestionsWindow::writableGroups() const
{
    // A pack group is read-only: it is never offered as a home.
    std::vector<std::pair<core::Uuid, QString>> out;
    for (const auto& group : m_store.orderedGroups()) {
        if (!group.readOnly)
            out.emplace_back(group.id, QString::fromStdString(group.name));
    }
    return out;
}

QString SuggestionsWindow::prefix() const
{
    if (!m_groupID)
        return {};
    const auto group = m_store.group(*m_groupID);
    if (!group)
        return {};
    const core::TriggerResolver resolver(m_store.settings());
    return QString::fromStdString(resolver.prefix(core::Snippet{}, *group));
}

QWidget* SuggestionsWindow::privacyBlock(QWidget* parent)
{
    auto* block = new QWidget(parent);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* panel = new Panel(Palette::tint, 10, block);
    auto* disk = new TokenLabel(QStringLiteral("Nothing here is written to disk. It is gone when Typlark quits."),
                                Typo::caption(), Palette::ink, panel);
    disk->setWordWrap(true);
    panel->addWidget(disk, {});
    column->addWidget(panel);
    column->addWidget(new LinkedText(
        QStringLiteral("Never watched: terminals, password managers, the lock screen, apps you have turned expansion "
                       "off in, anything typed while another app has a password field open, and the apps you add in "
                       "[Settings \u203A Suggestions](typlark://settings/suggestions)."),
        Typo::caption(), Palette::muted, m_hooks.openLink, block));
    return block;
}

QWidget* SuggestionsWindow::card(const CardData& data, QWidget* parent)
{
    const auto& s = data.suggestion;
    auto* panel = new Panel(data.primary ? Palette::surface : Palette::field, 12, parent);
    auto* content = new QWidget(panel);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    header->addWidget(new TokenLabel(QStringLiteral("Typed %1\u00D7").arg(s.count), Typo::smallMedium(),
                                     data.ready ? Palette::accent : Palette::muted, content));
    header->addWidget(new TokenLabel(QStringLiteral("%1 characters").arg(core::unicode::graphemeCount(s.text)),
                                     Typo::caption(), Palette::muted, content));
    header->addSpacing(8);
    QStringList apps;
    for (const auto& id : s.apps) {
        const auto name = m_hooks.appName ? m_hooks.appName(id) : std::nullopt;
        apps << QString::fromStdString(name ? *name : id);
    }
    std::sort(apps.begin(), apps.end());
    auto* appsLabel = new TokenLabel(apps.join(QStringLiteral(", ")), Typo::caption(), Palette::muted, content);
    appsLabel->setElideMode(Qt::ElideRight);
    appsLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    appsLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(appsLabel, 1);
    column->addLayout(header);

    auto* text = new TokenLabel(QString::fromStdString(s.text), Typo::small(), Palette::ink, content);
    text->setWordWrap(true);
    text->setMaximumHeight(QFontMetrics(Typo::small()).lineSpacing() * 3 + 2);
    column->addWidget(text);

    if (data.ready) {
        const QString key = QString::fromStdString(s.id());
        auto* row = new QHBoxLayout();
        row->setSpacing(8);
        auto* box = new AbbreviationBox(prefix(), content);
        box->field->setText(m_abbreviations.value(key));
        row->addWidget(box);
        std::vector<DeckSelect::Option> options;
        for (const auto& [id, name] : writableGroups())
            options.emplace_back(QString::fromStdString(id.toString()), name);
        auto* select = new DeckSelect(m_groupID ? QVariant(QString::fromStdString(m_groupID->toString())) : QVariant(),
                                      options, 160, content);
        connect(select, &DeckSelect::selectionChanged, this, [this](const QVariant& value) {
            m_groupID = core::Uuid::fromString(value.toString().toStdString());
            QTimer::singleShot(0, this, [this] { refresh(); });
        });
        row->addWidget(select);
        row->addStretch(1);
        auto* make = new Button(QStringLiteral("Make a Snippet"),
                                data.primary ? ButtonStyles::primary : ButtonStyles::secondary, content);
        make->setEnabled(!m_abbreviations.value(key).isEmpty() && m_groupID);
        auto* noThanks = new Button(QStringLiteral("No Thanks"), ButtonStyles::secondary, content);
        row->addWidget(make);
        row->addWidget(noThanks);
        connect(box->field, &QLineEdit::textEdited, this, [this, key, make](const QString& typed) {
            m_abbreviations[key] = typed;
            make->setEnabled(!typed.isEmpty() && m_groupID);
        });
        connect(make, &QAbstractButton::clicked, this, [this, key] { accept(key); });
        const auto suggestion = s;
        connect(noThanks, &QAbstractButton::clicked, this, [this, suggestion] { m_engine.dismiss(suggestion); });
        column->addLayout(row);
    }
    panel->addWidget(content, {});
    return panel;
}

void SuggestionsWindow::setAbbreviation(const QString& phrase, const QString& abbreviation)
{
    m_abbreviations[QString::fromStdString(core::unicode::lowercased(phrase.toStdString()))] = abbreviation;
    refresh();
}

bool SuggestionsWindow::accept(const QString& phraseKey)
{
    if (!m_groupID)
        return false;
    const QString abbreviation = m_abbreviations.value(phraseKey);
    if (abbreviation.isEmpty())
        return false;
    for (const auto& s : m_engine.pending()) {
        if (QString::fromStdString(s.id()) != phraseKey)
            continue;
        const auto snippet = m_engine.accept(s, abbreviation.toStdString(), {}, *m_groupID);
        if (!snippet)
            return false;
        if (m_hooks.showEditor)
            m_hooks.showEditor(snippet->id);
        return true;
    }
    return false;
}

void SuggestionsWindow::refresh()
{
    const auto& settings = m_store.settings();
    m_switch->setChecked(settings.suggestions.enabled);
    const auto writable = writableGroups();
    if (m_groupID
        && std::none_of(writable.begin(), writable.end(), [&](const auto& g) { return g.first == *m_groupID; }))
        m_groupID.reset();
    if (!m_groupID && !writable.empty())
        m_groupID = writable.front().first;

    if (m_body) {
        // Later: this may run inside a signal of one of its buttons.
        m_layout->removeWidget(m_body);
        m_body->hide();
        m_body->setParent(nullptr);
        m_body->deleteLater();
    }
    const auto everything = m_engine.everything();
    if (settings.suggestions.enabled && !everything.empty()) {
        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        auto* list = new QWidget(scroll);
        auto* column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(14);
        column->addWidget(privacyBlock(list));
        for (const auto& s : m_engine.pending())
            column->addWidget(card({s, true, true}, list));
        std::vector<SuggestionEngine::Suggestion> low;
        for (const auto& s : everything) {
            if (s.count < settings.suggestions.threshold && low.size() < 8)
                low.push_back(s);
        }
        if (!low.empty()) {
            auto* heading = new TokenLabel(QStringLiteral("SEEN ONCE OR TWICE"), Typo::labelTyped(), Palette::muted,
                                           list);
            column->addWidget(heading);
            for (const auto& s : low)
                column->addWidget(card({s, false, false}, list));
        }
        if (m_engine.captured() >= 1) {
            auto* forget = new Button(QStringLiteral("Forget Everything Captured"), ButtonStyles::secondary, list);
            connect(forget, &QAbstractButton::clicked, this, [this] { m_engine.forgetEverything(); });
            column->addWidget(forget, 0, Qt::AlignLeft);
        }
        column->addStretch(1);
        scroll->setWidget(utilityColumn(list, scroll, 20, 20));
        scrollFade(*scroll, Palette::paper, 84);
        m_body = scroll;
    } else {
        auto* body = new QWidget(this);
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(utilityColumn(privacyBlock(body), body, 20));
        column->addStretch(1);
        auto* empty = new QWidget(body);
        auto* emptyColumn = new QVBoxLayout(empty);
        emptyColumn->setSpacing(6);
        const bool on = settings.suggestions.enabled;
        auto* title = new TokenLabel(on ? QStringLiteral("Nothing repeated yet.")
                                        : QStringLiteral("Suggestions are off."),
                                     Typo::body(), Palette::ink, empty);
        title->setObjectName(QStringLiteral("emptyTitle"));
        title->setAlignment(Qt::AlignCenter);
        emptyColumn->addWidget(title);
        for (const QString& line :
             {on ? QStringLiteral("Watching what you type in this session.")
                 : QStringLiteral("Turn the switch on and carry on typing."),
              QStringLiteral("A phrase repeated %1 times shows up here.").arg(settings.suggestions.threshold)}) {
            auto* detail = new TokenLabel(line, Typo::small(), Palette::muted, empty);
            detail->setAlignment(Qt::AlignCenter);
            detail->setWordWrap(true);
            emptyColumn->addWidget(detail);
        }
        empty->setFixedWidth(420);
        column->addWidget(empty, 0, Qt::AlignHCenter);
        column->addStretch(1);
        m_body = body;
    }
    m_layout->addWidget(m_body, 1);
}

} // namespace typlark::app
