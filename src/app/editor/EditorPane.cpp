// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editor/EditorPane.h"

#include "core/SnippetStore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QStackedLayout>
#include <QTimeZone>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

#include "app/editor/EditorModel.h"
#include "app/editor/PaneRules.h"
#include "app/editor/TokenPalette.h"
#include "tokens/FillInFields.h"
#include "tokens/TokenRenderer.h"
#include "ui/Button.h"
#include "ui/DeckSelect.h"
#include "ui/FieldFrame.h"
#include "ui/FirstThatFits.h"
#include "ui/Hairline.h"
#include "ui/KeySentence.h"
#include "ui/LabeledField.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/RoleTint.h"
#include "ui/SymbolIcons.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"

namespace typlark::app {

namespace {

// A widget painted on one ground colour.
class Ground : public QWidget {
public:
    // The colour is resolved against this widget on every paint, so a change of appearance shows
    // at the next repaint.
    explicit Ground(const ui::DynamicColor& color, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_color(color)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), ui::tokenColor(*this, m_color));
    }

private:
    ui::DynamicColor m_color;
};

// A symbol of a given size and colour, taking no clicks.
class Symbol : public QWidget {
public:
    Symbol(const QString& name, int size, const ui::DynamicColor& color, qreal opacity = 1.0)
        : m_name(name)
        , m_color(color)
        , m_opacity(opacity)
    {
        // A fixed square; mouse events pass through to the widget beneath.
        setFixedSize(size, size);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The opacity is halved when disabled, on top of the given opacity: 0.6 disabled paints at
        // 0.3.
        p.setOpacity(m_opacity * (isEnabled() ? 1.0 : 0.5));
        ui::SymbolIcons::paint(p, m_name, QRectF(rect()), ui::tokenColor(*this, m_color));
    }

private:
    QString m_name;
    ui::DynamicColor m_color;
    qreal m_opacity;
};

// The strip's Group field: the group's name and an up-down chevron filling
// the field box; a click opens the writable groups.
class GroupMenuButton : public QAbstractButton {
public:
    explicit GroupMenuButton(const QString& name)
    {
        setText(name);
        setAccessibleName(QStringLiteral("Group"));
        // The accessible name stays "Group" while the description carries the current group's
        // name.
        setAccessibleDescription(name);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Reached by Tab only; a click does not move the focus to it.
        setFocusPolicy(Qt::TabFocus);
    }
    QSize sizeHint() const override { return {150, 28}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(isEnabled() ? 1.0 : 0.5);
        // An 8 px inset on each side. The 9 px chevron sits at the right, centred vertically. The
        // text gets the rest less a 4 px gap, never negative. A 150 px button gives a 134 px inner
        // width and 121 px of text.
        const QRectF r = rect().adjusted(8, 0, -8, 0);
        const qreal chevron = 9;
        ui::SymbolIcons::paint(p, QStringLiteral("chevron.up.chevron.down"),
                               QRectF(r.right() - chevron, r.center().y() - chevron / 2, chevron, chevron),
                               ui::tokenColor(*this, ui::Palette::muted));
        p.setFont(ui::Typo::body());
        p.setPen(ui::tokenColor(*this, ui::Palette::ink));
        const QRectF textRect(r.left(), 0, std::max<qreal>(0, r.width() - chevron - 4), height());
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(ui::Typo::body()).elidedText(text(), Qt::ElideRight, textRect.width()));
    }
};

QVariant choiceValue(const std::optional<int>& value)
{
    // A missing value is carried as -1, which fromChoice maps back to none, so enum values used
    // here must be non-negative.
    return value ? QVariant(*value) : QVariant(-1);
}

template <typename T> std::vector<ui::DeckSelect::Option> deckOptions(const Choices<T>& choices)
{
    std::vector<ui::DeckSelect::Option> out;
    for (const auto& [value, label] : choices) {
        // Each choice's optional enum becomes its integer, or -1 for none, paired with its label.
        out.emplace_back(choiceValue(value ? std::optional<int>(static_cast<int>(*value)) : std::nullopt),
                         QString::fromStdString(label));
    }
    return out;
}

template <typename T> std::optional<T> fromChoice(const QVariant& value)
{
    const int raw = value.toInt();
    // Any negative value gives none: -1 gives none, 2 gives T(2).
    return raw < 0 ? std::nullopt : std::optional<T>(static_cast<T>(raw));
}

template <typename T> std::vector<std::string> labelsOf(const Choices<T>& choices)
{
    std::vector<std::string> out;
    for (const auto& choice : choices) {
        out.push_back(choice.second);
    }
    return out;
}

int measuredSelectWidth(const std::vector<std::string>& labels)
{
    // The width comes from selectWidth, fed with each label's width in the body font.
    return selectWidth(labels, [](const std::string& label) {
        return ui::textWidth(ui::Typo::body(), QString::fromStdString(label));
    });
}

ui::TokenLabel* caption(const QString& text)
{
    // A muted caption-font label; the layout it is added to takes it over.
    return new ui::TokenLabel(text, ui::Typo::caption(), ui::Palette::muted);
}

} // namespace

// The empty-state page is built once and kept in the stack; a snippet view is built and replaced
// by rebuild().
EditorPane::EditorPane(EditorModel& model, SpellChecker* spelling, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_spelling(spelling)
{
    setObjectName(QStringLiteral("editorPane"));
    m_stack = new QStackedLayout(this);

    m_empty = new Ground(ui::Palette::surface);
    auto* emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setSpacing(6);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(new Symbol(QStringLiteral("text.cursor"), 28, ui::Palette::muted, 0.6), 0, Qt::AlignHCenter);
    m_emptyText = new ui::TokenLabel(QString(), ui::Typo::body(), ui::Palette::muted);
    emptyColumn->addWidget(m_emptyText, 0, Qt::AlignHCenter);
    m_emptyButton = new ui::Button(QStringLiteral("New Snippet"), ui::ButtonStyles::primary);
    connect(m_emptyButton, &QAbstractButton::clicked, this, [this] { m_model.newSnippet(); });
    emptyColumn->addWidget(m_emptyButton, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    m_stack->addWidget(m_empty);

    // A new shown snippet or a changed library rebuilds the view. A draft change only refreshes
    // values, and a pending change only the footer.
    connect(&m_model, &EditorModel::snippetIDChanged, this, &EditorPane::rebuild);
    connect(&m_model, &EditorModel::draftChanged, this, &EditorPane::refresh);
    connect(&m_model, &EditorModel::pendingChanged, this, &EditorPane::refreshFooter);
    connect(&m_model, &EditorModel::libraryChanged, this, &EditorPane::rebuild);
    // A list change matters only while no view is shown, because the empty page's text and button
    // depend on the list's size.
    connect(&m_model, &EditorModel::snippetsChanged, this, [this] {
        if (!m_view) {
            rebuild();
        }
    });
    rebuild();
}

EditorPane::~EditorPane() = default;

void EditorPane::setSpelling(SpellChecker* spelling)
{
    // The current text view gets the checker now; views made later get it in rebuild().
    m_spelling = spelling;
    if (m_text) {
        m_text->setSpelling(spelling);
    }
}

void EditorPane::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ui::tokenColor(*this, ui::Palette::surface));
}

bool EditorPane::eventFilter(QObject* watched, QEvent* event)
{
    // The placeholder keeps a 19 px left and 12 px top margin, with width the text view's less 38,
    // at least 1. A 400 px view gives 362 px.
    if (watched == m_text && event->type() == QEvent::Resize && m_placeholder) {
        const int width = std::max(1, m_text->width() - 38);
        m_placeholder->setGeometry(19, 12, width, m_placeholder->heightForWidth(width));
    }
    // Escape in the pane's fields does nothing (the window would close).
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Consuming the key press stops it in every widget this filter is installed on.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void EditorPane::swallowEscape(QWidget* widget)
{
    widget->installEventFilter(this);
}

bool EditorPane::showsEmptyState() const
{
    // The empty page is current whenever no snippet view is shown.
    return m_stack->currentWidget() == m_empty;
}

QString EditorPane::emptyStateText() const
{
    return m_emptyText->fullText();
}

void EditorPane::rebuild()
{
    const auto snippet = m_model.snippet();
    const auto* group = m_model.snippetGroupInStore();
    // Without a shown snippet or its group, the view is dropped and the empty page shows. It reads
    // "Nothing here yet", with a New Snippet button, when the list has no rows, else "Select a
    // snippet".
    if (!snippet || !group) {
        if (m_view) {
            m_stack->removeWidget(m_view);
            // deleteLater defers destruction to the event loop, so a child whose signal led here
            // is not destroyed inside its own handler.
            m_view->deleteLater();
            m_view = nullptr;
            m_viewOf.reset();
            // The caret loses its text view, so palette insertions have no target until a new view
            // exists.
            m_caret.setTextView(nullptr);
        }
        const bool none = m_model.listSize() == 0;
        m_emptyText->setFullText(none ? QStringLiteral("Nothing here yet") : QStringLiteral("Select a snippet"));
        m_emptyButton->setVisible(none);
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    // The same snippet in the same group: only its values change.
    if (m_view && m_viewOf == snippet->id && m_groupButton
        && m_groupButton->text() == QString::fromStdString(group->name) && m_strip->isEnabled() == !group->readOnly) {
        refresh();
        return;
    }
    // The focus is read before the old view goes. It is used only to put the focus back in the
    // text when the same snippet is rebuilt.
    QWidget* focus = m_view && m_view->isAncestorOf(QApplication::focusWidget()) ? QApplication::focusWidget()
                                                                                 : nullptr;
    const bool sameSnippet = m_viewOf == snippet->id;
    if (m_view) {
        m_stack->removeWidget(m_view);
        // The old view is hidden at once, so it neither paints nor keeps focus until its deferred
        // deletion.
        m_view->hide();
        m_view->deleteLater();
    }
    // -2 is a value no snippet field takes (fields give -1 or more), so the next refreshControls
    // builds the controls afresh.
    m_controlsState = {-2, -2, -2, {}};
    const bool readOnly = group->readOnly;
    m_view = new Ground(ui::Palette::surface);
    m_viewOf = snippet->id;
    auto* column = new QVBoxLayout(m_view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    column->addWidget(makeStrip());
    column->addWidget(new ui::Hairline);

    auto* controlsBlock = new QWidget;
    m_controlsHost = new QVBoxLayout(controlsBlock);
    m_controlsHost->setContentsMargins(16, 8, 16, 8);
    m_controls = nullptr;
    column->addWidget(controlsBlock);
    column->addWidget(new ui::Hairline);

    // Palette tokens go in through the caret, at the text view's cursor.
    m_palette = new TokenPalette([this](const QString& text) { m_caret.insert(text); });
    m_palette->setEnabled(!readOnly);
    column->addWidget(m_palette);
    column->addWidget(new ui::Hairline);

    const auto& appearance = m_model.store().settings().appearance;
    m_text = new SnippetTextView(
        QString::fromStdString(snippet->content),
        {appearance.editorFontSize, appearance.editorMonospaced, appearance.highlightTokens, !readOnly}, m_spelling);
    connect(m_text, &SnippetTextView::contentEdited, this, [this](const QString& text) {
        // Each content change goes through the model's edit, restarting the debounced commit like
        // every other field.
        m_model.edit([content = text.toStdString()](core::Snippet& s) { s.content = content; });
    });
    m_caret.setTextView(m_text);
    // The placeholder is a child of the text view. It ignores the mouse so clicks reach the text,
    // and eventFilter and refresh() keep it placed.
    m_placeholder = new QLabel(
        QStringLiteral("What Typlark types in its place. Tokens like {date} and {cursor} are in Insert, above."),
        m_text);
    m_placeholder->setFont(ui::Typo::font(appearance.editorFontSize));
    m_placeholder->setWordWrap(true);
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_placeholder->setTextFormat(Qt::PlainText);
    ui::tintRole(*m_placeholder, QPalette::WindowText, ui::Palette::muted);
    m_text->installEventFilter(this);
    column->addWidget(m_text, 1);
    column->addWidget(new ui::Hairline);
    column->addWidget(makePreview());
    column->addWidget(new ui::Hairline);

    m_footer = new ui::FirstThatFits;
    column->addWidget(m_footer);

    // The strip is disabled for a read-only group; the reuse test above reads this state.
    m_strip->setEnabled(!readOnly);
    m_stack->addWidget(m_view);
    m_stack->setCurrentWidget(m_view);
    // Values are filled once the view is the current page.
    refresh();

    if (m_model.focusLabelOf() == snippet->id) {
        // Asked for once the view is built; the request stays until then, so
        // a view rebuilt before (the library saved meanwhile) takes it over.
        QTimer::singleShot(0, m_label, [this, label = QPointer<QLineEdit>(m_label), id = snippet->id] {
            if (!label || label != m_label || m_model.focusLabelOf() != id) {
                return;
            }
            m_model.setFocusLabelOf(std::nullopt);
            // Typing replaces "New Snippet".
            label->setFocus(Qt::OtherFocusReason);
            label->selectAll();
        });
    } else if (sameSnippet && focus) {
        // Rebuilt for a new group or a pack's state: keep the user where they were.
        m_text->setFocus(Qt::OtherFocusReason);
    }
}

QWidget* EditorPane::makeStrip()
{
    const auto* group = m_model.snippetGroupInStore();
    m_strip = new QWidget;
    auto* column = new QVBoxLayout(m_strip);
    column->setContentsMargins(16, 12, 16, 10);
    column->setSpacing(8);
    auto* fields = new QHBoxLayout;
    fields->setSpacing(10);

    m_label = new QLineEdit;
    m_label->setObjectName(QStringLiteral("snippetLabel"));
    m_label->setAccessibleName(QStringLiteral("Label"));
    m_label->setPlaceholderText(QStringLiteral("e.g. Home address"));
    m_label->setFont(ui::Typo::body());
    // textEdited fires only on user input, so refresh()'s setText does not loop back into an edit.
    connect(m_label, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_model.edit([label = text.toStdString()](core::Snippet& s) { s.label = label; });
    });
    swallowEscape(m_label);
    fields->addWidget(new ui::LabeledField(QStringLiteral("Label"), true, m_label), 1, Qt::AlignTop);

    m_abbreviation = new QLineEdit;
    m_abbreviation->setObjectName(QStringLiteral("snippetAbbreviation"));
    m_abbreviation->setAccessibleName(QStringLiteral("Abbreviation"));
    m_abbreviation->setPlaceholderText(QStringLiteral("e.g. home"));
    m_abbreviation->setFont(ui::Typo::mono());
    connect(m_abbreviation, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_model.edit([abbreviation = text.toStdString()](core::Snippet& s) { s.abbreviation = abbreviation; });
    });
    swallowEscape(m_abbreviation);
    auto* abbreviationField = new ui::LabeledField(QStringLiteral("Abbreviation"), true, m_abbreviation);
    abbreviationField->setMinimumWidth(110);
    abbreviationField->setMaximumWidth(150);
    fields->addWidget(abbreviationField, 0, Qt::AlignTop);

    // With no group found, the button shows an empty name.
    auto* groupButton = new GroupMenuButton(group ? QString::fromStdString(group->name) : QString());
    m_groupButton = groupButton;
    // The menu is rebuilt from the current move targets on each click and freed when it closes.
    // The snippet's own group carries a checkmark, and choosing it moves nothing.
    connect(groupButton, &QAbstractButton::clicked, this, [this, groupButton] {
        const auto* own = m_model.snippetGroupInStore();
        auto* menu = new QMenu(groupButton);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        for (const auto& target : m_model.moveTargets()) {
            const bool mine = own && own->id == target.id;
            QAction* item = menu->addAction(QString::fromStdString(target.name), this, [this, mine, id = target.id] {
                if (!mine) {
                    m_model.move(id);
                }
            });
            if (mine) {
                item->setIcon(ui::SymbolIcons::icon(QStringLiteral("checkmark")));
            }
        }
        // The menu opens just below the button's left edge.
        menu->popup(groupButton->mapToGlobal(QPoint(0, groupButton->height())));
    });
    auto* groupField = new ui::LabeledField(QStringLiteral("Group"), false, groupButton);
    groupField->setMinimumWidth(110);
    groupField->setMaximumWidth(150);
    fields->addWidget(groupField, 0, Qt::AlignTop);
    column->addLayout(fields);

    // The row stays empty here; refreshTriggerLine() fills it.
    m_triggerLine = new QWidget;
    m_triggerRow = new QHBoxLayout(m_triggerLine);
    m_triggerRow->setContentsMargins(0, 0, 0, 0);
    m_triggerRow->setSpacing(6);
    column->addWidget(m_triggerLine);
    return m_strip;
}

void EditorPane::refresh()
{
    if (!m_view) {
        return;
    }
    const auto snippet = m_model.snippet();
    const auto* group = m_model.snippetGroupInStore();
    // When the shown snippet is gone or differs from the one the view was built for, a full
    // rebuild replaces a refresh.
    if (!snippet || !group || snippet->id != m_viewOf) {
        rebuild();
        return;
    }
    // Set from outside (a new snippet, a commit): shown from its start.
    for (auto [edit, value] : {std::pair{m_label, QString::fromStdString(snippet->label)},
                               std::pair{m_abbreviation, QString::fromStdString(snippet->abbreviation)}}) {
        // Comparing first leaves a field the user is typing in alone, since its text already
        // equals the draft's.
        if (edit->text() != value) {
            edit->setText(value);
            if (!edit->hasFocus()) {
                edit->setCursorPosition(0);
            }
        }
    }
    // The appearance settings reach the snippet already shown.
    const auto& appearance = m_model.store().settings().appearance;
    m_text->setOptions(
        {appearance.editorFontSize, appearance.editorMonospaced, appearance.highlightTokens, !group->readOnly});
    m_placeholder->setFont(ui::Typo::font(appearance.editorFontSize));
    m_text->setContent(QString::fromStdString(snippet->content));
    // The placeholder shows only for empty content in a writable group.
    m_placeholder->setVisible(snippet->content.empty() && !group->readOnly);
    m_placeholder->setGeometry(19, 12, std::max(0, m_text->width() - 38),
                               m_placeholder->heightForWidth(std::max(1, m_text->width() - 38)));
    // The parts that depend on the snippet's values are brought up to date after the fields.
    refreshTriggerLine();
    refreshControls();
    refreshPreview();
    refreshFooter();
}

void EditorPane::refreshTriggerLine()
{
    const auto snippet = m_model.snippet();
    const auto* group = m_model.snippetGroupInStore();
    if (!snippet || !group || !m_triggerRow) {
        return;
    }
    // Every item is taken out: widgets are hidden and deleted later, and the layout items
    // themselves, the stretch and spacing included, are deleted now.
    while (QLayoutItem* item = m_triggerRow->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const auto& settings = m_model.store().settings();
    QString text;
    const QString trimmed = QString::fromStdString(snippet->abbreviation).trimmed();
    // An abbreviation of only whitespace counts as none.
    if (trimmed.isEmpty()) {
        text = QStringLiteral("Give it an abbreviation, then type it in any app.");
        m_triggerRow->addWidget(caption(text));
    } else {
        m_triggerRow->addWidget(caption(QStringLiteral("Type")));
        // The chip shows the trigger the snippet has with its group's and the settings' rules
        // applied, not the raw abbreviation.
        const QString trigger = QString::fromStdString(effectiveTrigger(*snippet, *group, settings));
        auto* chip = new ui::TokenLabel(trigger, ui::Typo::mono(), ui::Palette::ink);
        chip->setObjectName(QStringLiteral("triggerChip"));
        chip->setContentsMargins(6, 2, 6, 2);
        chip->setAutoFillBackground(true);
        ui::tintRole(*chip, QPalette::Window, ui::Palette::field);
        // Middle elision keeps both ends of a long trigger readable.
        chip->setElideMode(Qt::ElideMiddle);
        chip->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        m_triggerRow->addWidget(chip);
        text = QStringLiteral("Type ") + trigger + QLatin1Char(' ');
        if (effectiveTiming(*snippet, *group) == core::ExpansionTiming::immediately) {
            m_triggerRow->addWidget(caption(QStringLiteral("and it expands at once")));
            text += QStringLiteral("and it expands at once");
        } else {
            // The keys sentence comes from the effective keys' markup, and its spoken form goes
            // into the plain text.
            const QString markup = QStringLiteral("then ")
                + QString::fromStdString(effectiveKeys(*snippet, *group, settings).keysMarkup());
            auto* keys = new ui::KeySentence(markup, 3);
            keys->setFont(ui::Typo::caption());
            keys->setTextColor(ui::Palette::muted);
            m_triggerRow->addWidget(keys);
            text += ui::KeySentence::spoken(keys->pieces());
        }
    }
    const auto& conflicts = m_model.conflicts();
    // A warning shows only when the model has a conflict text for this snippet. The label elides,
    // so the full sentence is also its tooltip.
    if (const auto found = conflicts.find(snippet->id); found != conflicts.end()) {
        auto* mark = new Symbol(QStringLiteral("exclamationmark.triangle.fill"), 11, ui::Palette::warn);
        m_triggerRow->addWidget(mark);
        auto* warning = new ui::TokenLabel(QString::fromStdString(found->second), ui::Typo::caption(),
                                           ui::Palette::warnInk);
        warning->setToolTip(QString::fromStdString(found->second));
        warning->setElideMode(Qt::ElideRight);
        m_triggerRow->addWidget(warning);
        text += QLatin1Char(' ') + QString::fromStdString(found->second);
    }
    // The stretch pushes the tags button to the far right.
    m_triggerRow->addStretch(1);
    m_triggerRow->addSpacing(8);
    QString tagsText;
    for (const auto& tag : snippet->tags()) {
        // Tags are joined with a comma and a space, so work and home read "work, home". With no
        // tags the button reads "Tags" with a tag symbol.
        tagsText += (tagsText.isEmpty() ? QString() : QStringLiteral(", ")) + QString::fromStdString(tag);
    }
    m_tags = new ui::Button(tagsText.isEmpty() ? QStringLiteral("Tags") : tagsText, ui::ButtonStyles::toolbar);
    if (tagsText.isEmpty()) {
        m_tags->setSymbol(QStringLiteral("tag"));
    }
    m_tags->setToolTip(tagsText.isEmpty() ? QStringLiteral("Tags") : tagsText);
    connect(m_tags, &QAbstractButton::clicked, this,
            [this] { m_model.setSheet(EditorSheet{EditorSheet::Tags{m_model.orderedSelection()}}); });
    m_triggerRow->addWidget(m_tags);
    // The plain sentence of everything the row shows, kept for triggerLineText().
    m_triggerText = text;
}

QString EditorPane::triggerLineText() const
{
    return m_triggerText;
}

QWidget* EditorPane::makeControlsArrangement(int rows)
{
    // Only refreshControls calls this, after it has checked the snippet and its group.
    const auto snippet = m_model.snippet();
    const auto* group = m_model.snippetGroupInStore();
    const auto& settings = m_model.store().settings();
    const auto timing = timingChoices(*group);
    const auto cases = caseChoices(*group);
    const auto prefixes = prefixChoices(*group, settings);
    std::optional<int> shared;
    // Two or three rows give all three selects one width from every label, so they line up in the
    // grid. One row sizes each select to its own labels.
    if (rows > 1) {
        auto all = labelsOf(timing);
        for (const auto& l : labelsOf(cases)) {
            all.push_back(l);
        }
        for (const auto& l : labelsOf(prefixes)) {
            all.push_back(l);
        }
        shared = measuredSelectWidth(all);
    }
    const auto value = [](const auto& optional) {
        return choiceValue(optional ? std::optional<int>(static_cast<int>(*optional)) : std::nullopt);
    };
    auto* timingSelect = new ui::DeckSelect(value(snippet->timing), deckOptions(timing),
                                            shared ? shared : measuredSelectWidth(labelsOf(timing)));
    timingSelect->setAccessibleName(QStringLiteral("Expand"));
    connect(timingSelect, &ui::DeckSelect::selectionChanged, this, [this](const QVariant& v) {
        m_model.edit([choice = fromChoice<core::ExpansionTiming>(v)](core::Snippet& s) { s.timing = choice; });
    });
    auto* caseSelect = new ui::DeckSelect(value(snippet->caseMode), deckOptions(cases),
                                          shared ? shared : measuredSelectWidth(labelsOf(cases)));
    caseSelect->setAccessibleName(QStringLiteral("Case"));
    connect(caseSelect, &ui::DeckSelect::selectionChanged, this, [this](const QVariant& v) {
        m_model.edit([choice = fromChoice<core::CaseMode>(v)](core::Snippet& s) { s.caseMode = choice; });
    });
    auto* prefixSelect = new ui::DeckSelect(value(snippet->prefixMode), deckOptions(prefixes),
                                            shared ? shared : measuredSelectWidth(labelsOf(prefixes)));
    prefixSelect->setAccessibleName(QStringLiteral("Prefix"));
    connect(prefixSelect, &ui::DeckSelect::selectionChanged, this, [this](const QVariant& v) {
        m_model.edit([choice = fromChoice<core::PrefixMode>(v)](core::Snippet& s) { s.prefixMode = choice; });
    });

    auto* prefixBox = new QHBoxLayout;
    prefixBox->setSpacing(5);
    prefixBox->addWidget(prefixSelect);
    // The own-prefix field exists only in custom prefix mode; switching modes changes the control
    // state and so rebuilds the controls.
    if (snippet->prefixMode == core::PrefixMode::custom) {
        auto* own = new QLineEdit(QString::fromStdString(snippet->customPrefix()));
        own->setObjectName(QStringLiteral("ownPrefix"));
        own->setAccessibleName(QStringLiteral("Its own prefix"));
        own->setFont(ui::Typo::mono());
        own->setFixedSize(54, 28);
        own->setFrame(false);
        own->setTextMargins(6, 0, 6, 0);
        swallowEscape(own);
        connect(own, &QLineEdit::textEdited, this, [this](const QString& text) {
            m_model.edit([prefix = text.toStdString()](core::Snippet& s) { s.rare().customPrefix = prefix; });
        });
        prefixBox->addWidget(own);
    }
    // The badge is made on demand, so each arrangement gets its own widget; none is made for a
    // writable group.
    const auto badge = [&]() -> QWidget* {
        if (!group->readOnly) {
            return nullptr;
        }
        auto* b = new QWidget;
        auto* line = new QHBoxLayout(b);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);
        line->addWidget(new Symbol(QStringLiteral("lock"), 11, ui::Palette::muted));
        line->addWidget(caption(QStringLiteral("Read-only pack")));
        return b;
    };

    auto* arrangement = new QWidget;
    // One row: caption and control pairs side by side, the badge after them.
    if (rows == 1) {
        auto* line = new QHBoxLayout(arrangement);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        const auto pair = [&](const QString& title, QWidget* control, QLayout* extra = nullptr) {
            auto* p = new QHBoxLayout;
            p->setSpacing(5);
            p->addWidget(caption(title));
            if (control) {
                p->addWidget(control);
            }
            if (extra) {
                p->addLayout(extra);
            }
            line->addLayout(p);
        };
        pair(QStringLiteral("Expand"), timingSelect);
        pair(QStringLiteral("Case"), caseSelect);
        pair(QStringLiteral("Prefix"), nullptr, prefixBox);
        if (QWidget* b = badge()) {
            line->addSpacing(12);
            line->addWidget(b);
        }
        line->addStretch(1);
        return arrangement;
    }
    auto* grid = new QGridLayout(arrangement);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(5);
    grid->setVerticalSpacing(6);
    auto* prefixStack = new QHBoxLayout;
    prefixStack->setSpacing(12);
    prefixStack->addLayout(prefixBox);
    if (QWidget* b = badge()) {
        prefixStack->addWidget(b);
    }
    prefixStack->addStretch(1);
    // Two rows: Expand and Case share the first row, and Prefix with the badge spans the second.
    if (rows == 2) {
        grid->addWidget(caption(QStringLiteral("Expand")), 0, 0);
        grid->addWidget(timingSelect, 0, 1);
        auto* caseCaption = caption(QStringLiteral("Case"));
        // The 7 px indent separates the Case caption from the Expand select before it.
        caseCaption->setContentsMargins(7, 0, 0, 0);
        grid->addWidget(caseCaption, 0, 2);
        grid->addWidget(caseSelect, 0, 3);
        grid->addWidget(caption(QStringLiteral("Prefix")), 1, 0);
        grid->addLayout(prefixStack, 1, 1, 1, 3);
        grid->setColumnStretch(4, 1);
    } else {
        // Three rows: one caption and control per row.
        grid->addWidget(caption(QStringLiteral("Expand")), 0, 0);
        grid->addWidget(timingSelect, 0, 1);
        grid->addWidget(caption(QStringLiteral("Case")), 1, 0);
        grid->addWidget(caseSelect, 1, 1);
        grid->addWidget(caption(QStringLiteral("Prefix")), 2, 0);
        grid->addLayout(prefixStack, 2, 1);
        grid->setColumnStretch(2, 1);
    }
    return arrangement;
}

void EditorPane::refreshControls()
{
    const auto snippet = m_model.snippet();
    const auto* group = m_model.snippetGroupInStore();
    if (!snippet || !group || !m_controlsHost) {
        return;
    }
    // A missing value counts as -1, so a set value and none always differ.
    const auto raw = [](const auto& optional) { return optional ? static_cast<int>(*optional) : -1; };
    const auto& settings = m_model.store().settings();
    // The key changes with anything about the group that the choices or the shown defaults depend
    // on: its id, timing, case, prefix word, the global prefix and the read-only state.
    std::string groupKey = group->id.toString() + std::to_string(static_cast<int>(group->timing))
        + std::to_string(static_cast<int>(group->caseMode)) + groupPrefixWord(*group, settings) + settings.globalPrefix
        + (group->readOnly ? "r" : "w");
    const std::tuple<int, int, int, std::string> state{raw(snippet->timing), raw(snippet->caseMode),
                                                       raw(snippet->prefixMode), groupKey};
    // An unchanged state keeps the controls, so typing in the label or text does not rebuild the
    // selects.
    if (state == m_controlsState && m_controls) {
        return;
    }
    QWidget* focused = m_controls && m_controls->isAncestorOf(QApplication::focusWidget()) ? QApplication::focusWidget()
                                                                                           : nullptr;
    // The focus is remembered only for the own-prefix field; it is looked up again by name in the
    // new arrangement.
    const bool ownFocused = focused && focused->objectName() == QLatin1String("ownPrefix");
    m_controlsState = state;
    if (m_controls) {
        m_controls->hide();
        m_controls->deleteLater();
    }
    m_controls = new ui::FirstThatFits;
    // All three arrangements, one to three rows, are built and handed to FirstThatFits.
    for (int rows = 1; rows <= 3; ++rows) {
        m_controls->addArrangement(makeControlsArrangement(rows));
    }
    // The controls are disabled for a read-only group.
    m_controls->setEnabled(!group->readOnly);
    m_controlsHost->addWidget(m_controls);
    if (ownFocused) {
        if (QLineEdit* own = ownPrefixEdit()) {
            own->setFocus();
        }
    }
}

std::vector<ui::DeckSelect*> EditorPane::selects() const
{
    // With no arrangement chosen yet, there are no selects to return.
    if (!m_controls || m_controls->chosen() < 0) {
        return {};
    }
    // Only the chosen arrangement's selects are returned; the other arrangements hold their own
    // copies.
    const auto found = m_controls->arrangement(m_controls->chosen())->findChildren<ui::DeckSelect*>();
    return {found.begin(), found.end()};
}

QLineEdit* EditorPane::ownPrefixEdit() const
{
    if (!m_controls || m_controls->chosen() < 0) {
        return nullptr;
    }
    // The field is found by object name in the chosen arrangement only.
    return m_controls->arrangement(m_controls->chosen())->findChild<QLineEdit*>(QStringLiteral("ownPrefix"));
}

QWidget* EditorPane::makePreview()
{
    auto* preview = new Ground(ui::Palette::sidebar);
    auto* column = new QVBoxLayout(preview);
    column->setContentsMargins(18, 10, 18, 12);
    column->setSpacing(4);
    auto* header = new QHBoxLayout;
    header->addWidget(new ui::TokenLabel(QStringLiteral("Preview"), ui::Typo::labelTyped(), ui::Palette::muted));
    m_previewKeys = new ui::TokenLabel(QString(), ui::Typo::caption(), ui::Palette::accent);
    header->addWidget(m_previewKeys);
    header->addStretch(1);
    m_previewCount = new ui::TokenLabel(QString(), ui::Typo::caption(), ui::Palette::muted);
    header->addWidget(m_previewCount);
    column->addLayout(header);
    m_previewText = new ui::TokenLabel(QString(), ui::Typo::small(), ui::Palette::ink);
    m_previewText->setWordWrap(true);
    m_previewText->setObjectName(QStringLiteral("previewText"));
    const QFontMetrics metrics(ui::Typo::small());
    // At most four lines of the small font, plus 9 px.
    m_previewText->setMaximumHeight(metrics.lineSpacing() * 4 + 9);
    m_previewText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(m_previewText);
    return preview;
}

void EditorPane::refreshPreview()
{
    const auto snippet = m_model.snippet();
    if (!snippet || !m_previewText) {
        return;
    }
    // The preview never reads the clipboard, never expands other snippets
    // and switches no optional section on.
    tokens::RenderContext context = tokens::RenderContext::empty();
    context.now = std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
    // A fixed sample text stands in for the clipboard.
    context.clipboard = [] { return std::optional<std::string>("what you last copied"); };
    // Every other snippet resolves to nothing.
    context.snippet = [](const std::string&) { return std::optional<std::string>(); };
    std::map<std::string, bool> sectionsOff;
    for (const auto& field : tokens::fillInFields(*snippet, context)) {
        // A fill-in field shows its default, or its name in angle brackets: a field "city" without
        // a default shows "<city>".
        context.fillIns[field.name] = field.defaultValue.empty() ? "<" + field.name + ">" : field.defaultValue;
    }
    context.sections.clear();
    const auto rendered = tokens::TokenRenderer::render(snippet->content, context);
    QStringList keys;
    // Key segments are gathered for the header, for example "presses " then the key names joined
    // by commas.
    for (const auto& segment : rendered.segments()) {
        if (segment.isKey()) {
            keys << QString::fromStdString(segment.value());
        }
    }
    m_previewKeys->setFullText(keys.isEmpty() ? QString()
                                              : QStringLiteral("presses ") + keys.join(QStringLiteral(", ")));
    m_previewKeys->setVisible(!keys.isEmpty());
    // The count is of the raw content, not the rendered text, with the locale's digit grouping.
    m_previewCount->setFullText(QLocale().toString(static_cast<qlonglong>(characterCount(snippet->content)))
                                + QStringLiteral(" characters"));
    const QString text = QString::fromStdString(rendered.text());
    // An empty rendering is shown as one space.
    m_previewText->setFullText(text.isEmpty() ? QStringLiteral(" ") : text);
}

QString EditorPane::previewText() const
{
    return m_previewText ? m_previewText->fullText() : QString();
}

QString EditorPane::shortText(std::chrono::system_clock::time_point date)
{
    const auto cast = [](std::chrono::system_clock::time_point t) {
        return std::chrono::time_point_cast<std::chrono::microseconds>(t);
    };
    // Both times are cut to microseconds and formatted with the locale's name and the system time
    // zone.
    return QString::fromStdString(shortDate(cast(date), cast(std::chrono::system_clock::now()),
                                            QLocale().name().toStdString(),
                                            QTimeZone::systemTimeZoneId().toStdString()));
}

QWidget* EditorPane::makeFooterRow(bool showsLast)
{
    const auto snippet = m_model.snippet();
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(18, 7, 18, 7);
    line->setSpacing(16);
    const bool pending = m_model.pending();
    const auto grouped = [](std::int64_t n) { return QLocale().toString(static_cast<qlonglong>(n)).toStdString(); };
    // The use text is in the accent colour while an edit is pending.
    auto* use = new ui::TokenLabel(QString::fromStdString(useText(snippet->expansionCount(), pending, grouped)),
                                   ui::Typo::caption(), pending ? ui::Palette::accent : ui::Palette::muted);
    use->setObjectName(QStringLiteral("useText"));
    line->addWidget(use);
    // "Last" appears only in the long variant, when nothing is pending, the snippet was expanded
    // at least once and the time of that is known.
    if (!pending && showsLast && snippet->expansionCount() > 0 && snippet->lastExpandedAt()) {
        line->addWidget(caption(QStringLiteral("Last ") + shortText(*snippet->lastExpandedAt())));
    }
    line->addWidget(caption(QStringLiteral("Modified ") + shortText(snippet->modifiedAt)));
    line->addStretch(1);
    auto* history = new ui::Button(QStringLiteral("History"), ui::LinkButtonStyle{false});
    history->setFont(ui::Typo::caption());
    // The History sheet gets the id of the snippet this row was built for.
    connect(history, &QAbstractButton::clicked, this,
            [this, id = snippet->id] { m_model.setSheet(EditorSheet{EditorSheet::History{id}}); });
    line->addWidget(history);
    return row;
}

void EditorPane::refreshFooter()
{
    if (!m_view || !m_footer || !m_model.snippet()) {
        return;
    }
    // A fresh footer is built on each call, holding the long variant first and the one without
    // "Last" second.
    auto* fresh = new ui::FirstThatFits;
    fresh->addArrangement(makeFooterRow(true));
    fresh->addArrangement(makeFooterRow(false));
    // This is the column layout the view was built with in rebuild().
    auto* column = static_cast<QVBoxLayout*>(m_view->layout());
    // The layout hands back the old footer's item, which is ours to delete.
    const std::unique_ptr<QLayoutItem> replaced(column->replaceWidget(m_footer, fresh));
    // The old footer is hidden at once and deleted later.
    m_footer->hide();
    m_footer->deleteLater();
    m_footer = fresh;
}

QString EditorPane::footerText() const
{
    if (!m_footer || m_footer->chosen() < 0) {
        return {};
    }
    QStringList parts;
    // The chosen variant's labels are joined with " | ", for example the use text, then "Modified"
    // and the date.
    for (auto* label : m_footer->arrangement(m_footer->chosen())->findChildren<ui::TokenLabel*>()) {
        parts << label->fullText();
    }
    return parts.join(QStringLiteral(" | "));
}

bool EditorPane::showsPlaceholder() const
{
    // Visibility is checked relative to the text view, so the result does not depend on whether
    // the window itself is shown.
    return m_placeholder && m_placeholder->isVisibleTo(m_text);
}

} // namespace typlark::app
