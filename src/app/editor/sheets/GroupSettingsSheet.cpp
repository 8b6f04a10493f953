// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/SnippetStore.h"

#include "app/editor/sheets/GroupSettingsSheet.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/common/AppCatalogue.h"
#include "app/common/SettingsRow.h"
#include "app/common/SettingsSection.h"
#include "app/editor/sheets/SheetParts.h"
#include "ui/Button.h"
#include "ui/DeckLineEdit.h"
#include "ui/DeckSelect.h"
#include "ui/DeckSwitch.h"
#include "ui/Hairline.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/ScrollFade.h"
#include "ui/SymbolIcons.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"

namespace typlark::app {

namespace {

// With a custom prefix the mode select narrows to 234, and 234 + 6 spacing + 60 for the prefix
// field fills this width.
constexpr int controlWidth = 300;

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// The control column of a row: 300 wide, its content at the trailing edge.
QWidget* controlColumn(QWidget* parent, std::initializer_list<QWidget*> controls, int spacing = 8)
{
    // The leading stretch pushes the controls to the trailing edge; each control is reparented to
    // the box.
    auto* box = new QWidget(parent);
    box->setFixedWidth(controlWidth);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    row->addStretch(1);
    for (QWidget* control : controls) {
        control->setParent(box);
        row->addWidget(control);
    }
    return box;
}

// The group's own prefix: a small monospaced field on the field ground.
class PrefixField : public QLineEdit {
public:
    explicit PrefixField(QWidget* parent)
        : QLineEdit(parent)
    {
        // Frameless, monospaced, 60 by 28, with 8 px of text inset on each side.
        setFrame(false);
        setFont(ui::Typo::mono());
        setTextMargins(8, 0, 8, 0);
        setFixedSize(60, 28);
        setAccessibleName(QStringLiteral("Its own prefix"));
        // The ground is drawn below; the line edit adds none.
        QPalette clear = palette();
        // A transparent base, so the rounded ground painted below shows through.
        clear.setColor(QPalette::Base, Qt::transparent);
        setPalette(clear);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            // The painter lives in its own scope so it has ended before the line edit paints the
            // same widget with a painter of its own.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            ui::fillRounded(painter, rect(), 6, ui::tokenColor(*this, ui::Palette::field));
            ui::strokeInside(painter, rect(), 6, ui::tokenColor(*this, ui::Palette::control));
        }
        QLineEdit::paintEvent(event);
    }
};

// An excluded application: its icon, its name, and the button that takes
// it off the list.
QWidget* excludedRow(const QString& name, const QIcon& icon, std::function<void()> remove, QWidget* parent)
{
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // Without an icon a symbol mark of the same size takes its place.
    if (icon.isNull()) {
        row->addWidget(new sheets::SymbolMark(QStringLiteral("app.badge"), ui::Palette::muted, 18, line));
    } else {
        auto* image = new QLabel(line);
        image->setPixmap(icon.pixmap(18, 18));
        image->setFixedSize(18, 18);
        row->addWidget(image);
    }
    auto* label = sheets::text(name, ui::Typo::body(), ui::Palette::ink, line);
    label->setObjectName(QStringLiteral("appName"));
    row->addWidget(label);
    row->addStretch(1);
    auto* minus = new QToolButton(line);
    minus->setObjectName(QStringLiteral("removeApp"));
    minus->setAutoRaise(true);
    minus->setIcon(ui::SymbolIcons::icon(QStringLiteral("minus.circle")));
    minus->setToolTip(QStringLiteral("Remove"));
    // The row is the connection's context, so the connection goes when the row is deleted.
    QObject::connect(minus, &QToolButton::clicked, line, std::move(remove));
    row->addWidget(minus);
    return line;
}

std::vector<ui::DeckSelect::Option> prefixOptions(const core::Settings& settings)
{
    // Option values are the `PrefixMode` numbers; the selection handler casts them back.
    return {{int(core::PrefixMode::global), qs(globalPrefixTitle(settings))},
            {int(core::PrefixMode::none), QStringLiteral("None")},
            {int(core::PrefixMode::custom), QStringLiteral("Its own")}};
}

std::vector<ui::DeckSelect::Option> keysOptions(const core::Settings& settings)
{
    // `true` selects the library's keys and `false` the group's own, matching
    // `setUsesLibraryKeys`.
    return {{true, qs(libraryKeysTitle(settings))}, {false, QStringLiteral("Its own")}};
}

} // namespace

GroupSettingsSheet::GroupSettingsSheet(SheetServices services, core::Uuid groupID, AppCatalogue* apps,
                                       InAppLinkHandler links, std::function<void()> dismiss, QWidget* editorWindow)
    : SheetDialog(width, std::move(dismiss), editorWindow)
    , m_services(services)
    , m_binding(services, groupID)
    , m_apps(apps)
    , m_links(std::move(links))
{
    setObjectName(QStringLiteral("groupSettingsSheet"));
    // The widgets exist before the subscription, and the first redraw fills them.
    build();
    m_storeSubscription = services.store.changed.subscribe([this](core::StoreChange change) {
        // Every store change other than `state` queues one redraw for the next event-loop turn;
        // `m_redrawQueued` folds a burst of changes, such as one write per keystroke in the name
        // field, into a single redraw.
        if (change != core::StoreChange::state && !m_redrawQueued) {
            m_redrawQueued = true;
            QTimer::singleShot(0, this, &GroupSettingsSheet::redraw);
        }
    });
    redraw();
}

int GroupSettingsSheet::maximumHeightFor(std::optional<int> editorHeight)
{
    // 48 px less than the editor window, or 632 when its height is not known.
    return editorHeight ? *editorHeight - 48 : 632;
}

void GroupSettingsSheet::build()
{
    // Can be a group of defaults if the group has gone; the first redraw then dismisses the sheet.
    const core::SnippetGroup group = m_binding.read();
    const core::Settings& settings = m_binding.settings();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* heading = new QVBoxLayout;
    heading->setContentsMargins(22, 22, 22, 14);
    heading->addWidget(title(QStringLiteral("Group Settings"), this));
    column->addLayout(heading);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Created without a parent; `setWidget` below adopts it.
    m_content = new QWidget;
    auto* sections = new QVBoxLayout(m_content);
    sections->setContentsMargins(22, 0, 22, 6);
    sections->setSpacing(16);

    // Name.
    auto* nameSection = new SettingsSection(QStringLiteral("Name"), std::nullopt, m_links, m_content);
    m_name = new ui::DeckLineEdit(nameSection);
    m_name->setObjectName(QStringLiteral("name"));
    m_name->setAccessibleName(QStringLiteral("Group name"));
    m_name->setFont(ui::Typo::body());
    m_name->setText(qs(group.name));
    nameSection->addLine(m_name);
    // `textEdited`, not `textChanged`: the `setText` calls in redraw do not write back into the
    // store.
    connect(m_name, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_binding.setName(text.toStdString()); });
    sections->addWidget(nameSection);

    // Abbreviations.
    m_abbreviations = new SettingsSection(QStringLiteral("Abbreviations"),
                                          QStringLiteral("A snippet can still override any of these for itself."),
                                          m_links, m_content);
    m_prefixMode = new ui::DeckSelect(int(group.prefixMode), prefixOptions(settings), controlWidth);
    m_prefixMode->setObjectName(QStringLiteral("prefixMode"));
    // Parentless until `controlColumn` reparents it into the row's column.
    m_prefix = new PrefixField(nullptr);
    m_prefix->setObjectName(QStringLiteral("prefix"));
    m_prefixRow = new SettingsRow(QStringLiteral("Prefix"), qs(app::prefixDetail(group, settings)), false, m_links);
    m_prefixRow->addControl(controlColumn(m_prefixRow, {m_prefixMode, m_prefix}, 6));
    m_abbreviations->addLine(m_prefixRow);
    connect(m_prefixMode, &ui::DeckSelect::selectionChanged, this,
            [this](const QVariant& value) { m_binding.setPrefixMode(static_cast<core::PrefixMode>(value.toInt())); });
    connect(m_prefix, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_binding.setPrefix(text.toStdString()); });

    m_timing = new ui::DeckSelect(
        int(group.timing),
        {{int(core::ExpansionTiming::delimiter), QStringLiteral("On an expansion key")},
         {int(core::ExpansionTiming::dropDelimiter), QStringLiteral("On an expansion key, dropping it")},
         {int(core::ExpansionTiming::immediately), QStringLiteral("As soon as it is typed")}},
        controlWidth);
    m_timing->setObjectName(QStringLiteral("timing"));
    auto* expandRow = new SettingsRow(QStringLiteral("Expand"),
                                      QStringLiteral("When an abbreviation in this group fires."), false, m_links);
    expandRow->addControl(controlColumn(expandRow, {m_timing}));
    m_abbreviations->addLine(expandRow);
    connect(m_timing, &ui::DeckSelect::selectionChanged, this,
            [this](const QVariant& value) { m_binding.setTiming(static_cast<core::ExpansionTiming>(value.toInt())); });

    m_case = new ui::DeckSelect(int(group.caseMode),
                                {{int(core::CaseMode::ignore), QStringLiteral("Any case fires it")},
                                 {int(core::CaseMode::sensitive), QStringLiteral("Only the exact case fires it")},
                                 {int(core::CaseMode::adapt), QStringLiteral("Any case, and capitals carry over")}},
                                controlWidth);
    m_case->setObjectName(QStringLiteral("caseMode"));
    auto* caseRow = new SettingsRow(QStringLiteral("Case"), std::nullopt, false, m_links);
    caseRow->addControl(controlColumn(caseRow, {m_case}));
    m_abbreviations->addLine(caseRow);
    connect(m_case, &ui::DeckSelect::selectionChanged, this,
            [this](const QVariant& value) { m_binding.setCaseMode(static_cast<core::CaseMode>(value.toInt())); });

    // The select's value is whether the group uses the library's keys, that is, holds no keys of
    // its own.
    m_keys = new ui::DeckSelect(!group.terminators.has_value(), keysOptions(settings), controlWidth);
    m_keys->setObjectName(QStringLiteral("keys"));
    m_keysRow = new SettingsRow(QStringLiteral("Expansion keys"), qs(libraryKeysDetail(settings)), false, m_links);
    m_keysRow->addControl(controlColumn(m_keysRow, {m_keys}));
    m_abbreviations->addLine(m_keysRow);
    connect(m_keys, &ui::DeckSelect::selectionChanged, this,
            [this](const QVariant& value) { m_binding.setUsesLibraryKeys(value.toBool()); });

    m_ownKeys = new QWidget;
    auto* boxes = new QHBoxLayout(m_ownKeys);
    boxes->setContentsMargins(0, 0, 0, 0);
    boxes->setSpacing(14);
    for (std::size_t i = 0; i < groupKeyToggles().size(); ++i) {
        const KeyToggle toggle = groupKeyToggles()[i];
        auto* box = new QCheckBox(QString::fromUtf8(toggle.name.data(), int(toggle.name.size())), m_ownKeys);
        box->setObjectName(QStringLiteral("key:") + box->text());
        box->setFont(ui::Typo::body());
        boxes->addWidget(box);
        m_keyBoxes[i] = box;
        // The toggle is copied into the lambda, so its flag pointer stays valid after the loop.
        connect(box, &QCheckBox::toggled, this, [this, toggle](bool on) {
            // The keys as drawn, custom characters included.
            const auto drawn = m_binding.read().terminators;
            m_binding.setOwnKey(drawn.value_or(m_binding.settings().terminators), toggle.flag, on);
        });
    }
    boxes->addStretch(1);
    m_abbreviations->addLine(m_ownKeys);
    sections->addWidget(m_abbreviations);

    // Formatting.
    auto* formatting = new SettingsSection(
        QStringLiteral("Formatting"),
        QStringLiteral("Plain text is what nearly everyone wants: the expansion takes on the style of whatever you are "
                       "typing into. Turn it off for a group whose snippets carry their own bold, color or images, and "
                       "those expand through the clipboard so the formatting survives."),
        m_links, m_content);
    m_plainText = ui::brandSwitch(QStringLiteral("Plain text only"));
    m_plainText->setObjectName(QStringLiteral("plainText"));
    m_plainText->setChecked(group.plainTextOnly);
    m_plainTextRow = new SettingsRow(QStringLiteral("Plain text only"), qs(app::richTextDetail(group)), false, m_links);
    m_plainTextRow->addControl(controlColumn(m_plainTextRow, {m_plainText}));
    formatting->addLine(m_plainTextRow);
    connect(m_plainText, &QAbstractButton::toggled, this, [this](bool on) { m_binding.setPlainTextOnly(on); });
    sections->addWidget(formatting);

    // Where it expands.
    m_where = new SettingsSection(
        QStringLiteral("Where it expands"),
        QStringLiteral(
            "Nothing in this group expands in an app listed here, even when expansion is on everywhere else."),
        m_links, m_content);
    m_everyApp = sheets::text(QStringLiteral("Every app."), ui::Typo::small(), ui::Palette::muted, nullptr);
    m_everyApp->setObjectName(QStringLiteral("everyApp"));
    m_where->addLine(m_everyApp);
    m_addApp = new ui::Button(QStringLiteral("Add Running App\u2026"), ui::ButtonStyles::secondary);
    m_addApp->setObjectName(QStringLiteral("addApp"));
    auto* addLine = new QWidget;
    auto* addRow = new QHBoxLayout(addLine);
    addRow->setContentsMargins(0, 0, 0, 0);
    addRow->addWidget(m_addApp);
    addRow->addStretch(1);
    m_where->addLine(addLine);
    // Without a catalogue the button stays visible but disabled, and `pickRunningApp` returns
    // early as well.
    if (!m_apps) {
        m_addApp->setEnabled(false);
        m_addApp->setToolTip(QStringLiteral("The list of running applications is not available."));
    }
    connect(m_addApp, &QAbstractButton::clicked, this, &GroupSettingsSheet::pickRunningApp);
    sections->addWidget(m_where);
    sections->addStretch(1);
    // A section caps its height at its hint, which is taken for one width;
    // a row that wraps at the sheet's width needs more.
    for (int i = 0; i < sections->count(); ++i) {
        if (QWidget* section = sections->itemAt(i)->widget()) {
            section->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        }
    }

    m_scroll->setWidget(m_content);
    // setWidget() turns the ground on; the sections lie on the sheet.
    m_content->setAutoFillBackground(false);
    ui::scrollFade(*m_scroll, ui::Palette::paper, 84);
    column->addWidget(m_scroll, 1);
    column->addWidget(new ui::Hairline(false, this));

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(22, 16, 22, 16);
    auto* remove = new ui::Button(QStringLiteral("Delete Group\u2026"), ui::ButtonStyles::secondary, this);
    remove->setObjectName(QStringLiteral("deleteGroup"));
    auto* done = new ui::Button(QStringLiteral("Done"), ui::ButtonStyles::primary, this);
    done->setObjectName(QStringLiteral("done"));
    buttons->addWidget(remove);
    buttons->addStretch(1);
    buttons->addWidget(done);
    column->addLayout(buttons);
    connect(remove, &QAbstractButton::clicked, this, &GroupSettingsSheet::deleteGroup);
    connect(done, &QAbstractButton::clicked, this, &SheetDialog::dismiss);
    // Return acts like Done: it only dismisses, since every change has already been written.
    setDefaultAction([this] { SheetDialog::dismiss(); });
    setFirstFocus(m_name);
}

bool GroupSettingsSheet::ownKeysShown() const
{
    return m_abbreviations->isLineVisible(m_ownKeys);
}

QString GroupSettingsSheet::prefixDetail() const
{
    return m_prefixRow->detail().value_or(QString());
}

QString GroupSettingsSheet::richTextDetail() const
{
    return m_plainTextRow->detail().value_or(QString());
}

QStringList GroupSettingsSheet::excludedNames() const
{
    return m_excludedNames;
}

bool GroupSettingsSheet::showsEveryApp() const
{
    return m_where->isLineVisible(m_everyApp);
}

void GroupSettingsSheet::redraw()
{
    // Cleared first, so a store change that arrives during this redraw queues another one.
    m_redrawQueued = false;
    if (!m_binding.exists()) {
        // The group left the library (a sync, an undo): nothing to edit.
        SheetDialog::dismiss();
        return;
    }
    const core::SnippetGroup group = m_binding.read();
    const core::Settings& settings = m_binding.settings();

    // A field that already reads the stored text is left alone, so typing
    // in it goes on undisturbed.
    if (m_name->text() != qs(group.name)) {
        m_name->setText(qs(group.name));
    }
    // The options are rebuilt because their titles show the library's current global prefix.
    m_prefixMode->setOptions(prefixOptions(settings));
    m_prefixMode->setSelection(int(group.prefixMode));
    const bool custom = group.prefixMode == core::PrefixMode::custom;
    // 234 leaves room in the 300 column for the 60 px prefix field and 6 px spacing.
    m_prefixMode->setFixedWidth(custom ? 234 : controlWidth);
    m_prefix->setVisible(custom);
    if (m_prefix->text() != qs(group.prefix)) {
        m_prefix->setText(qs(group.prefix));
    }
    m_prefixRow->setDetail(qs(app::prefixDetail(group, settings)));
    m_timing->setSelection(int(group.timing));
    m_case->setSelection(int(group.caseMode));
    m_keys->setOptions(keysOptions(settings));
    m_keys->setSelection(!group.terminators.has_value());
    m_keysRow->setDetail(qs(libraryKeysDetail(settings)));
    // The key boxes show only when the group holds keys of its own.
    m_abbreviations->setLineVisible(m_ownKeys, group.terminators.has_value());
    if (group.terminators) {
        for (std::size_t i = 0; i < m_keyBoxes.size(); ++i) {
            // Blocked so that syncing a box does not fire `toggled`, which would write the store
            // and queue yet another redraw.
            const QSignalBlocker quiet(m_keyBoxes[i]);
            m_keyBoxes[i]->setChecked((*group.terminators).*(groupKeyToggles()[i].flag));
        }
    }
    {
        // Likewise, the switch's sync must not write the store back.
        const QSignalBlocker quiet(m_plainText);
        m_plainText->setChecked(group.plainTextOnly);
    }
    m_plainTextRow->setDetail(qs(app::richTextDetail(group)));
    // Rows are rebuilt only when the stored list differs from the one shown.
    if (group.excludedApps != m_shownExcluded) {
        rebuildExcluded(group.excludedApps);
    }

    // The height is fitted after every redraw, because hidden lines and changed rows alter the
    // content's height.
    fitHeight(*m_scroll, maximumHeightFor(editorHeight()));
}

void GroupSettingsSheet::rebuildExcluded(const std::vector<std::string>& ids)
{
    for (QWidget* row : m_excludedRows) {
        // Every row from the last rebuild leaves the section before the new ones go in.
        m_where->removeLine(row);
    }
    m_excludedRows.clear();
    m_excludedNames.clear();
    m_shownExcluded = ids;
    // Rows go in one after another, starting just after the "Every app." line.
    int position = 1; // after "Every app."
    for (const auto& id : ids) {
        // Without a catalogue the raw id is shown as the name, with an empty icon so the symbol
        // mark stands in.
        const QString name = m_apps ? m_apps->name(id) : qs(id);
        const QIcon icon = m_apps ? m_apps->icon(id) : QIcon();
        QWidget* row = excludedRow(
            name, icon, [this, id] { m_binding.removeExcluded(id); }, nullptr);
        m_where->insertLine(position++, row);
        m_excludedRows.push_back(row);
        m_excludedNames.push_back(name);
    }
    // "Every app." shows only when nothing is excluded.
    m_where->setLineVisible(m_everyApp, ids.empty());
}

void GroupSettingsSheet::deleteGroup()
{
    // The model and the id are copied into locals before the dismiss, so the call after it reads
    // no member of the sheet.
    EditorModel& model = m_services.model;
    const core::Uuid id = m_binding.groupID();
    SheetDialog::dismiss();
    // The delete confirmation takes over; nothing is deleted here.
    model.deleteGroup(id);
}

void GroupSettingsSheet::pickRunningApp()
{
    if (!m_apps) {
        return;
    }
    // Passes the ids already excluded; a pick is added through the binding, which skips one
    // already listed.
    m_apps->pickRunning(m_addApp, m_binding.read().excludedApps,
                        [this](const std::string& id) { m_binding.addExcluded(id); });
}

} // namespace typlark::app
