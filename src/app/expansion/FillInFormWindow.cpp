// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/expansion/FillInFormWindow.h"

#include <algorithm>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "app/expansion/FillInFormControls.h"
#include "ui/Appearance.h"
#include "ui/Button.h"
#include "ui/DeckLineEdit.h"
#include "ui/Hairline.h"
#include "ui/KeySentence.h"
#include "ui/Palette.h"
#include "ui/ScrollFade.h"
#include "ui/SymbolIcons.h"
#include "ui/Typo.h"
#include "ui/WindowMover.h"

namespace typlark::app {

namespace {

using Kind = core::FormField::Kind;

// Fixed panel width; fitFields also measures the field rows at this width.
constexpr int panelWidth = 460;
// Highest the field list grows; taller content scrolls inside it.
constexpr int fieldListCap = 320;
// Most preview lines shown; it also sets the preview label's maximum height.
constexpr int previewLines = 5;

QColor token(const QWidget& widget, const ui::DynamicColor& color)
{
    // Resolves the colour against the appearance that ui::appearanceOf reports for this widget at
    // the moment of the call.
    return ui::resolve(color, ui::appearanceOf(widget));
}

void colour(QWidget& widget, const ui::DynamicColor& color, QPalette::ColorRole role = QPalette::WindowText)
{
    // Works on a copy of the palette, so every role but the one set keeps its value.
    QPalette palette = widget.palette();
    palette.setColor(role, token(widget, color));
    widget.setPalette(palette);
}

void ground(QWidget& widget, const ui::DynamicColor& color)
{
    // Without auto-fill the Window role would not be painted, and the colour would not show as a
    // background.
    widget.setAutoFillBackground(true);
    colour(widget, color, QPalette::Window);
}

// The "square.and.pencil" mark of the header.
class SymbolMark final : public QWidget {
public:
    explicit SymbolMark(QWidget* parent)
        : QWidget(parent)
    {
        // The 16 by 16 size matches the 0 to 16 coordinates the fallback drawing uses.
        setFixedSize(16, 16);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink = token(*this, ui::Palette::accent);
        const QString symbol = QStringLiteral("square.and.pencil");
        // A null icon means the named symbol is not available, so the hand-drawn mark below is
        // used.
        if (!ui::SymbolIcons::icon(symbol).isNull()) {
            ui::SymbolIcons::paint(painter, symbol, rect(), ink);
            return;
        }
        // Neither the theme nor the kit has it: a square open at the top
        // right with a pencil across the gap.
        QPen pen(ink, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        QPainterPath box;
        // The outline starts at x 8.5 on the top edge, runs left, down, right and up with rounded
        // corners, and stops at y 7.5 on the right, leaving the top-right corner open.
        box.moveTo(8.5, 2.5);
        box.lineTo(4, 2.5);
        box.quadTo(2.5, 2.5, 2.5, 4);
        box.lineTo(2.5, 12);
        box.quadTo(2.5, 13.5, 4, 13.5);
        box.lineTo(12, 13.5);
        box.quadTo(13.5, 13.5, 13.5, 12);
        box.lineTo(13.5, 7.5);
        painter.drawPath(box);
        QPainterPath pencil;
        // A closed slanted strip from a tip at (6.5, 9.5) up to (14, 3.5), lying across the open
        // corner of the square.
        pencil.moveTo(6.5, 9.5);
        pencil.lineTo(7, 7.5);
        pencil.lineTo(12.5, 2);
        pencil.lineTo(14, 3.5);
        pencil.lineTo(8.5, 9);
        pencil.closeSubpath();
        painter.drawPath(pencil);
    }
};

// The multi-line editor: Tab moves on instead of inserting a tab.
class AreaEditor final : public QPlainTextEdit {
public:
    explicit AreaEditor(QWidget* parent)
        : QPlainTextEdit(parent)
    {
        // With this set, Tab leaves the editor through the focus chain, where the panel's
        // focusNextPrevChild picks the next field.
        setTabChangesFocus(true);
        // The same size as the one-line fields and choices beside it.
        setFont(ui::Typo::body());
        // Fixed height: the row does not grow with the text; longer text scrolls inside the
        // editor.
        setFixedHeight(76);
        setFrameShape(QFrame::NoFrame);
        // Keeps the text 4 px inside the rounded border that AreaFrame draws, on top of the frame
        // layout's 1 px margin.
        setViewportMargins(4, 4, 4, 4);
        // Both backgrounds are left unfilled so that AreaFrame's rounded ground shows through
        // behind the text.
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
    }

protected:
    void paintEvent(QPaintEvent* event) override { QPlainTextEdit::paintEvent(event); }
};

// The rounded field ground with its inside border behind the editor.
class AreaFrame final : public QWidget {
public:
    explicit AreaFrame(QWidget* parent)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A half-pixel inset lays the 1 px antialiased pen on whole pixels inside the widget
        // instead of half outside it.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(token(*this, ui::Palette::control), 1));
        painter.setBrush(token(*this, ui::Palette::field));
        painter.drawRoundedRect(box, 6, 6);
    }
};

QLabel* fieldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    ui::Typo::labelType(*label);
    colour(*label, ui::Palette::muted);
    return label;
}

// Checkboxes and pop-ups count as toggles; focusFirstField skips them in favour of the first field
// that takes typing.
bool isToggle(const QWidget* widget)
{
    return dynamic_cast<const FormCheckbox*>(widget) || dynamic_cast<const FormPopUp*>(widget);
}

} // namespace

FormPanel::FormPanel(FormModel& model, std::function<void()> submit, std::function<void()> cancel)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_model(model)
    , m_submit(std::move(submit))
    , m_cancel(std::move(cancel))
{
    setWindowTitle(QStringLiteral("Fill In: ") + QString::fromStdString(model.snippet().displayLabel()));
    // The controller owns the panel through a unique_ptr; deleting it on close would leave that
    // pointer dangling, so a close only hides it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    ui::applyAppearance(*this, ui::appearanceOf(QApplication::palette()));
    ground(*this, ui::Palette::paper);
    setFixedWidth(panelWidth);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // Header, fields, preview and footer, in that order, separated by hairlines.
    stack->addWidget(buildHeader());
    stack->addWidget(new ui::Hairline(false, this));
    stack->addWidget(buildFields());
    stack->addWidget(new ui::Hairline(false, this));
    stack->addWidget(buildPreview());
    stack->addWidget(new ui::Hairline(false, this));
    stack->addWidget(buildFooter());
    // 460 wide; present() makes it as tall as the content asks.
    stack->setSizeConstraint(QLayout::SetNoConstraint);

    ui::movesWindowFromBackground(*this);

    // Every model change refreshes the preview label; the panel is the model's one observer.
    m_model.changed = [this] { m_preview->setText(shownPreview(m_model.preview())); };
}

FormPanel::~FormPanel()
{
    // The window is destroyed before the model it points to, so the hook is cleared to keep the
    // model from calling into a deleted panel.
    m_model.changed = nullptr;
}

QWidget* FormPanel::buildHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 11, 16, 11);
    row->setSpacing(8);
    row->addWidget(new SymbolMark(header));
    // The snippet's abbreviation, in the mono face.
    auto* abbreviation = new QLabel(QString::fromStdString(m_model.snippet().abbreviation), header);
    abbreviation->setFont(ui::Typo::mono());
    colour(*abbreviation, ui::Palette::muted);
    row->addWidget(abbreviation);
    row->addStretch(1);
    return header;
}

QWidget* FormPanel::buildFields()
{
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget(scroll);
    ground(*content, ui::Palette::paper);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    // One row per field name: a later field of the same name shares the
    // entry, so it gets no row of its own.
    std::vector<std::string> shown;
    // With fields named a, b, a, only two rows are built, a and b; the first field of a name
    // decides its kind and its hint.
    for (const auto& field : m_model.fields()) {
        if (std::find(shown.begin(), shown.end(), field.name) != shown.end()) {
            continue;
        }
        shown.push_back(field.name);
        column->addWidget(buildRow(field));
    }
    column->addStretch(1);
    scroll->setWidget(content);
    // m_fields must be set before fitFields, which reads it.
    m_fields = scroll;
    fitFields();
    ui::scrollFade(*scroll, ui::Palette::paper, 84);
    return scroll;
}

void FormPanel::fitFields()
{
    // As tall as the rows at the panel's width, up to the cap.
    QWidget* content = m_fields->widget();
    // Polishing and re-activating the layout makes fonts and styles count before the rows are
    // measured.
    content->ensurePolished();
    content->layout()->invalidate();
    content->layout()->activate();
    QLayout* rows = content->layout();
    // Height for width counts wrapped hints; rows wanting 500 px get 320 and scroll, rows wanting
    // 200 get 200.
    const int wanted = rows->hasHeightForWidth() ? rows->totalHeightForWidth(panelWidth)
                                                 : rows->totalSizeHint().height();
    m_fields->setFixedHeight(std::min(wanted, fieldListCap));
}

QWidget* FormPanel::buildRow(const core::FormField& field)
{
    auto* row = new QWidget(this);
    auto* stack = new QVBoxLayout(row);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    const QString name = QString::fromStdString(field.name);
    // The lambdas below capture this copy of the name by value.
    const std::string key = field.name;

    switch (field.kind) {
    case Kind::toggle:
    case Kind::section: {
        auto* box = new FormCheckbox(name, row);
        colour(*box, ui::Palette::ink);
        // The initial state comes from the model, where a missing entry reads as on.
        box->setChecked(m_model.section(key));
        // Connected after setChecked, so setting the initial state does not call setSection.
        connect(box, &QCheckBox::toggled, this, [this, key](bool on) { m_model.setSection(key, on); });
        stack->addWidget(box, 0, Qt::AlignLeft);
        break;
    }
    case Kind::area: {
        stack->addWidget(fieldLabel(name, row));
        auto* frame = new AreaFrame(row);
        auto* inside = new QVBoxLayout(frame);
        inside->setContentsMargins(1, 1, 1, 1);
        auto* editor = new AreaEditor(frame);
        // Named after its label, for a screen reader.
        editor->setAccessibleName(name);
        // The text is set before textChanged is connected, so filling the editor does not
        // re-render; after that, each keystroke re-renders the preview.
        editor->setPlainText(QString::fromStdString(m_model.value(key)));
        connect(editor, &QPlainTextEdit::textChanged, this,
                [this, key, editor] { m_model.setValue(key, editor->toPlainText().toStdString()); });
        inside->addWidget(editor);
        stack->addWidget(frame);
        break;
    }
    case Kind::text:
    case Kind::date: {
        stack->addWidget(fieldLabel(name, row));
        auto* edit = new ui::DeckLineEdit(row);
        edit->setAccessibleName(name);
        // textEdited fires only on user edits, never for this setText.
        edit->setText(QString::fromStdString(m_model.value(key)));
        connect(edit, &QLineEdit::textEdited, this,
                [this, key](const QString& text) { m_model.setValue(key, text.toStdString()); });
        stack->addWidget(edit);
        break;
    }
    case Kind::popup: {
        stack->addWidget(fieldLabel(name, row));
        // The pop-up starts on the model's current value for the field.
        auto* popup = new FormPopUp(field.choices, m_model.value(key), row);
        popup->setAccessibleName(name);
        connect(popup, &ui::DeckSelect::selectionChanged, this,
                [this, key](const QVariant& value) { m_model.setValue(key, value.toString().toStdString()); });
        stack->addWidget(popup, 0, Qt::AlignLeft);
        break;
    }
    }

    // A hint, when present, sits below the control as a wrapping caption.
    if (!field.hint.empty()) {
        auto* hint = new QLabel(QString::fromStdString(field.hint), row);
        hint->setFont(ui::Typo::caption());
        hint->setWordWrap(true);
        colour(*hint, ui::Palette::muted);
        stack->addWidget(hint);
    }
    return row;
}

QWidget* FormPanel::buildPreview()
{
    auto* box = new QWidget(this);
    ground(*box, ui::Palette::sidebar);
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(16, 10, 16, 10);
    stack->setSpacing(4);
    auto* title = new QLabel(QStringLiteral("Preview"), box);
    ui::Typo::labelType(*title);
    colour(*title, ui::Palette::muted);
    stack->addWidget(title);
    m_preview = new QLabel(shownPreview(m_model.preview()), box);
    m_preview->setFont(ui::Typo::small());
    m_preview->setWordWrap(true);
    // Plain text, so markup in the rendered snippet shows as typed.
    m_preview->setTextFormat(Qt::PlainText);
    m_preview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Line spacing times the line count plus 6; with a spacing of 15 px the label stops at 81 px.
    m_preview->setMaximumHeight(m_preview->fontMetrics().lineSpacing() * previewLines + 6);
    colour(*m_preview, ui::Palette::ink);
    stack->addWidget(m_preview);
    return box;
}

QWidget* FormPanel::buildFooter()
{
    auto* footer = new QWidget(this);
    auto* column = new QVBoxLayout(footer);
    column->setContentsMargins(16, 9, 16, 11);
    column->setSpacing(8);
    // The key names are words on Linux, wider than symbols: the sentence has
    // the footer's whole width to itself, so it stays on one line.
    auto* sentence = new ui::KeySentence(QStringLiteral("[[Tab]] moves on, [[Return]] expands, [[Esc]] cancels"), 3,
                                         footer);
    sentence->setFont(ui::Typo::caption());
    sentence->setTextColor(ui::Palette::muted);
    column->addWidget(sentence);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addStretch(1);
    column->addLayout(row);
    auto* cancel = new ui::Button(QStringLiteral("Cancel"), ui::ButtonStyles::secondary, footer);
    auto* expand = new ui::Button(QStringLiteral("Expand"), ui::ButtonStyles::primary, footer);
    // Return and Escape reach the buttons from anywhere; Tab does not.
    cancel->setFocusPolicy(Qt::NoFocus);
    expand->setFocusPolicy(Qt::NoFocus);
    // The buttons call the same callbacks as Return and Escape in keyPressEvent.
    connect(cancel, &QAbstractButton::clicked, this, [this] { m_cancel(); });
    connect(expand, &QAbstractButton::clicked, this, [this] { m_submit(); });
    row->addWidget(cancel);
    row->addWidget(expand);
    return footer;
}

QString FormPanel::shownPreview(const std::string& preview)
{
    // An empty preview shows a single space, so the label never holds empty text.
    if (preview.empty()) {
        return QStringLiteral(" ");
    }
    QStringList lines = QString::fromStdString(preview).split(QLatin1Char('\n'));
    // Only whole lines are cut: 7 lines keep the first 5, with no ellipsis added. A long single
    // line is not cut here; wrapping and the maximum height bound it.
    if (lines.size() > previewLines) {
        lines = lines.mid(0, previewLines);
    }
    return lines.join(QLatin1Char('\n'));
}

QList<QWidget*> FormPanel::formFields() const
{
    QList<QWidget*> found;
    // A depth-first walk that stops at each field, so widgets inside a field are not listed on
    // their own; hidden widgets, separate windows and read-only editors are skipped.
    std::function<void(QWidget*)> walk = [&](QWidget* widget) {
        for (QObject* child : widget->children()) {
            auto* view = qobject_cast<QWidget*>(child);
            if (!view || view->isWindow() || view->isHidden()) {
                continue;
            }
            if (dynamic_cast<FormPopUp*>(view) || dynamic_cast<FormCheckbox*>(view)
                || (qobject_cast<QPlainTextEdit*>(view) && !static_cast<QPlainTextEdit*>(view)->isReadOnly())
                || (qobject_cast<QLineEdit*>(view) && !static_cast<QLineEdit*>(view)->isReadOnly())) {
                found.push_back(view);
                continue;
            }
            walk(view);
        }
    };
    walk(const_cast<FormPanel*>(this));
    // The frame is in panel coordinates, so widgets in different rows and containers compare on
    // one scale.
    const auto frameOf = [this](QWidget* widget) { return QRect(widget->mapTo(this, QPoint(0, 0)), widget->size()); };
    std::stable_sort(found.begin(), found.end(), [&](QWidget* a, QWidget* b) {
        const QRect first = frameOf(a);
        const QRect second = frameOf(b);
        // Tops within 2 px count as one line and sort left to right; tops at 40 and 41 compare by
        // left edge. stable_sort keeps tree order for exact ties.
        if (std::abs(first.top() - second.top()) > 2) {
            return first.top() < second.top();
        }
        return first.left() < second.left();
    });
    return found;
}

QWidget* FormPanel::currentField() const
{
    // When the application reports no focused widget, the panel's own focus widget is used
    // instead.
    QWidget* focus = QApplication::focusWidget();
    if (!focus) {
        focus = focusWidget();
    }
    if (!focus) {
        return nullptr;
    }
    for (QWidget* field : formFields()) {
        // isAncestorOf maps a focused child inside a field to the field that holds it.
        if (field == focus || field->isAncestorOf(focus)) {
            return field;
        }
    }
    return nullptr;
}

void FormPanel::moveFocus(bool forward)
{
    const QList<QWidget*> fields = formFields();
    if (fields.isEmpty()) {
        return;
    }
    const int count = int(fields.size());
    const int at = int(fields.indexOf(currentField()));
    // Wraps both ways: with 3 fields, forward from 2 goes to 0 and backward from 0 goes to 2; with
    // no current field, forward starts at 0 and backward at 2.
    const int next = at < 0 ? (forward ? 0 : count - 1) : (forward ? (at + 1) % count : (at + count - 1) % count);
    QWidget* target = fields.at(next);
    target->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    for (QWidget* up = target->parentWidget(); up; up = up->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
            // Scrolls the field list so the target shows with 16 px of room above and below.
            scroll->ensureWidgetVisible(target, 0, 16);
            break;
        }
    }
}

void FormPanel::focusFirstField()
{
    // Activating the layout first gives the fields real positions for the reading-order sort in
    // formFields.
    if (layout()) {
        layout()->activate();
    }
    const QList<QWidget*> fields = formFields();
    if (fields.isEmpty()) {
        return;
    }
    const auto text = std::find_if(fields.begin(), fields.end(), [](QWidget* field) { return !isToggle(field); });
    // The first non-toggle field is preferred; when every field is a toggle, the first field is
    // used.
    QWidget* target = text != fields.end() ? *text : fields.front();
    target->setFocus(Qt::OtherFocusReason);
    for (QWidget* up = target->parentWidget(); up; up = up->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
            scroll->ensureWidgetVisible(target, 0, 16);
            break;
        }
    }
}

bool FormPanel::focusNextPrevChild(bool next)
{
    // Every Tab and Shift-Tab in the panel ends here: the fields only, in
    // reading order, wrapping round.
    moveFocus(next);
    // Returning true reports the move as done, so Qt's default focus chain is not consulted.
    return true;
}

void FormPanel::keyPressEvent(QKeyEvent* event)
{
    // The keypad flag is dropped so that keypad Enter counts as plain; Shift+Return or any other
    // modifier falls through to QWidget.
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
        m_submit();
        return;
    }
    if (event->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
        m_cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FormPanel::closeEvent(QCloseEvent* event)
{
    // m_dismissed marks a close asked for by the code, which goes through.
    if (m_dismissed) {
        event->accept();
        return;
    }
    // The close button counts as Cancel; the caller closes the panel.
    event->ignore();
    // Cancel runs the presenter's finish, which closes the panel through dismiss().
    m_cancel();
}

void FormPanel::dismiss()
{
    // The flag is set before close(), so closeEvent accepts instead of calling cancel again.
    m_dismissed = true;
    close();
}

FormWindowController::FormWindowController(FormModel& model, std::function<void()> submit, std::function<void()> cancel)
    : m_panel(std::make_unique<FormPanel>(model, std::move(submit), std::move(cancel)))
{
}

FormWindowController::~FormWindowController()
{
    // The panel is closed through dismiss() before the unique_ptr deletes it.
    close();
}

QPoint FormWindowController::placement(const QRect& caret, const QSize& size, const QRect& screen)
{
    constexpr int gap = 6;
    int x = caret.left();
    // Below the caret by 6 px; if it would overflow the screen, it goes above. A caret at y 900,
    // 18 high, with a 300 px panel on a 1080 px screen: 924 + 300 > 1080, so y becomes 900 - 6 -
    // 300 = 594.
    int y = caret.bottom() + 1 + gap;
    if (y + size.height() > screen.bottom() + 1) {
        y = caret.top() - gap - size.height();
    }
    // The max keeps the range valid when the panel is wider than the screen; it then sits at the
    // screen's left edge.
    x = std::clamp(x, screen.left(), std::max(screen.left(), screen.right() + 1 - size.width()));
    y = std::clamp(y, screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height()));
    return {x, y};
}

void FormWindowController::present(std::optional<QRect> caret)
{
    m_panel->ensurePolished();
    m_panel->fitFields();
    QLayout* layout = m_panel->layout();
    layout->invalidate();
    // The panel is sized to its content at its fixed width, after fitFields has set the field
    // list's height.
    const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(m_panel->width())
                                                   : layout->totalSizeHint().height();
    m_panel->resize(m_panel->width(), height);
    const QSize size = m_panel->size();
    // The screen of the caret, else of the mouse pointer, else the primary one; with no screen at
    // all the panel is not moved.
    QScreen* screen = caret ? QGuiApplication::screenAt(caret->center()) : QGuiApplication::screenAt(QCursor::pos());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen) {
        const QRect area = screen->availableGeometry();
        if (caret) {
            m_panel->move(placement(*caret, size, area));
        } else {
            // With no caret, the panel is centred on the screen's available area.
            m_panel->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
        }
    }
    // The field has the focus before the panel shows: keys typed the moment
    // it takes the keyboard go into it, not to a panel without a focused
    // field, which drops them.
    m_panel->focusFirstField();
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
    // QPointer makes the delayed call skip a panel that was deleted in the meantime.
    QPointer<FormPanel> panel = m_panel.get();
    // Focus is set again after pending events have run, in case showing and activating the window
    // moved it.
    QTimer::singleShot(0, panel, [panel] {
        if (panel) {
            panel->focusFirstField();
        }
    });
}

void FormWindowController::close()
{
    if (m_panel) {
        m_panel->dismiss();
    }
}

} // namespace typlark::app
