// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/palette/PaletteWindow.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/palette/PaletteModel.h"
#include "app/palette/PaletteRow.h"
#include "ui/Hairline.h"
#include "ui/KeyCap.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/RoleTint.h"
#include "ui/ScrollFade.h"
#include "ui/SymbolIcons.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"
#include "ui/WindowMover.h"

namespace typlark::app {

using namespace typlark::ui;

namespace {

// A fixed 20×20 widget that paints the magnifying-glass symbol in the muted token colour, inset by
// one pixel so the 18×18 glyph sits in the middle.
class Magnifier : public QWidget {
public:
    explicit Magnifier(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(20, 20);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        SymbolIcons::paint(p, QStringLiteral("magnifyingglass"), QRectF(1, 1, 18, 18),
                           tokenColor(*this, Palette::muted));
    }
};

// Builds a row of key caps followed by caption text. When `label` is non-null it receives the
// caption, so the caller can change the words later, as refresh does for the Return hint.
QWidget* keyHint(const QString& combo, const QString& text, TokenLabel** label, QWidget* parent)
{
    auto* hint = new QWidget(parent);
    auto* row = new QHBoxLayout(hint);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    row->addWidget(new KeyCaps(combo, false, hint));
    auto* words = new TokenLabel(text, Typo::caption(), Palette::muted, hint);
    row->addWidget(words);
    if (label)
        *label = words;
    return hint;
}

} // namespace

// Builds one column from top to bottom: the 52 px query row, a hairline, the scrolling list,
// another hairline and the footer. The list is built empty, and refresh fills it. The query is
// connected to the model through textEdited, which Qt emits only for user edits, so the setText
// call in refresh does not loop back into setQuery.
PaletteWindow::PaletteWindow(PaletteModel& model, std::function<std::size_t()> librarySize, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_model(model)
    , m_librarySize(std::move(librarySize))
{
    setObjectName(QStringLiteral("palette"));
    setWindowTitle(QStringLiteral("Search Snippets"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(600, 420);
    // No title bar: its background is the only place to move it by.
    ui::movesWindowFromBackground(*this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* queryRow = new QWidget(this);
    queryRow->setFixedHeight(52);
    auto* queryLayout = new QHBoxLayout(queryRow);
    queryLayout->setContentsMargins(16, 0, 16, 0);
    queryLayout->setSpacing(10);
    queryLayout->addWidget(new Magnifier(queryRow));
    m_query = new QLineEdit(queryRow);
    m_query->setFrame(false);
    m_query->setPlaceholderText(QStringLiteral("Search snippets"));
    m_query->setFont(Typo::font(20));
    m_query->setAttribute(Qt::WA_MacShowFocusRect, false);
    clearGround(*m_query);
    // The filter lets handleKey see arrows, Return, Escape and the Ctrl shortcuts before the line
    // edit uses them for editing.
    m_query->installEventFilter(this);
    queryLayout->addWidget(m_query, 1);
    column->addWidget(queryRow);
    column->addWidget(new Hairline(false, this));

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_list = new QWidget(m_scroll);
    m_list->setAutoFillBackground(false);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 6, 0, 6);
    m_listLayout->setSpacing(0);
    auto* emptyBox = new QWidget(m_list);
    auto* emptyLayout = new QVBoxLayout(emptyBox);
    emptyLayout->setContentsMargins(20, 20, 20, 20);
    m_empty = new TokenLabel({}, Typo::small(), Palette::muted, emptyBox);
    m_empty->setWordWrap(true);
    emptyLayout->addWidget(m_empty);
    m_emptyBox = emptyBox;
    // The empty box and the stretch after it stay last; refresh inserts the rows above them by
    // index.
    m_listLayout->addWidget(emptyBox);
    m_listLayout->addStretch(1);
    m_scroll->setWidget(m_list);
    // The rounded ground shows through: setWidget turned filling on.
    m_list->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    scrollFade(*m_scroll, Palette::surface, 28);
    column->addWidget(m_scroll, 1);
    column->addWidget(new Hairline(false, this));

    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("paletteFooter"));
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(16, 7, 16, 7);
    footerLayout->setSpacing(14);
    // The Return hint starts without words; refresh sets them to name the frontmost application.
    footerLayout->addWidget(keyHint(QStringLiteral("\u21A9"), QString(), &m_expandHint, footer));
    footerLayout->addWidget(keyHint(QStringLiteral("Ctrl+\u21A9"), QStringLiteral("Copy"), nullptr, footer));
    footerLayout->addWidget(keyHint(QStringLiteral("Ctrl+E"), QStringLiteral("Edit"), nullptr, footer));
    footerLayout->addStretch(1);
    footerLayout->addSpacing(8);
    m_status = new TokenLabel({}, Typo::caption(), Palette::muted, footer);
    footerLayout->addWidget(m_status);
    column->addWidget(footer);

    applyColors();
    connect(m_query, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model.setQuery(text.toStdString()); });
}

// A hidden box yields an empty string, even though the label keeps the text it was last given.
QString PaletteWindow::emptyText() const
{
    return m_emptyBox->isHidden() ? QString() : m_empty->fullText();
}

QString PaletteWindow::footerStatus() const
{
    return m_status->fullText();
}

// Brings every part up to date with the model in this order: the query text, the expand hint, the
// rows, the empty message, the footer status, the scroll position and the focus.
void PaletteWindow::refresh()
{
    const QString query = QString::fromStdString(m_model.query());
    // Compared first because setText moves the cursor to the end, which would break typing in the
    // middle of the query.
    if (m_query->text() != query)
        m_query->setText(query);
    m_expandHint->setFullText(QStringLiteral("Expand into ") + QString::fromStdString(m_model.frontmostAppName()));

    const auto& results = m_model.results();
    // Rebuild the rows when the hits changed; a move of the selection only
    // repaints.
    bool same = results.size() == m_rows.size();
    // Ids are compared first, then whole snippets, so an edited snippet that keeps its id still
    // gets a fresh row.
    for (std::size_t i = 0; same && i < results.size(); ++i)
        same = m_rows[i]->hit().snippet.id == results[i].snippet.id && m_rows[i]->hit().snippet == results[i].snippet;
    if (!same) {
        for (auto* row : m_rows)
            delete row;
        m_rows.clear();
        for (std::size_t i = 0; i < results.size(); ++i) {
            // Each row knows its index and forwards a pick of that index to the model.
            auto* row = new PaletteRow(results[i], i, i == m_model.selected(), m_list);
            row->onPick = [this](std::size_t index) { m_model.pick(index); };
            // Inserting at index i keeps the rows in result order, ahead of the empty box and the
            // trailing stretch.
            m_listLayout->insertWidget(static_cast<int>(i), row);
            m_rows.push_back(row);
        }
    }
    // Runs both after a rebuild and when only the selection moved, so exactly the model's selected
    // index is highlighted.
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setSelected(i == m_model.selected());

    m_emptyBox->setVisible(results.empty());
    if (results.empty()) {
        m_empty->setFullText(m_model.query().empty() ? QStringLiteral("No snippets yet.")
                                                     : QStringLiteral("Nothing matches \"%1\".").arg(query));
    }
    // A status message from the model replaces the count. Otherwise the footer reads, for example,
    // "3 of 40": the result count against librarySize, or against 0 when no librarySize was given.
    if (const auto& status = m_model.status())
        m_status->setFullText(QString::fromStdString(*status));
    else
        m_status->setFullText(QStringLiteral("%1 of %2").arg(results.size()).arg(m_librarySize ? m_librarySize() : 0));

    // The old selection is passed so the scroll can look ahead in the direction of travel; it is
    // recorded only afterwards.
    if (m_model.selected() != m_shownSelection)
        scrollToSelection(m_shownSelection);
    m_shownSelection = m_model.selected();
    // m_shownGeneration starts at -1, so the first refresh always counts as a new generation. Each
    // new generation scrolls back to the top and puts the keyboard in the query.
    if (m_model.generation() != m_shownGeneration) {
        m_shownGeneration = m_model.generation();
        m_scroll->verticalScrollBar()->setValue(0);
        focusQuery();
    }
}

// Worked example with 5 rows. Moving from row 2 to row 3 targets row 4. Moving from 3 to 4 targets
// min(5, 4) = 4. Moving up to 2 targets 1. Reaching row 0 targets 0. A selection past the rows
// does nothing.
void PaletteWindow::scrollToSelection(std::size_t previous)
{
    const std::size_t now = m_model.selected();
    if (now >= m_rows.size())
        return;
    // One row of look-ahead in the direction of travel.
    std::size_t target = now;
    if (previous < now)
        target = std::min(now + 1, m_rows.size() - 1);
    else if (now > 0)
        target = now - 1;
    // The layout is activated first so newly inserted rows have their geometry before
    // ensureWidgetVisible measures them. Zero margins bring the row just to the edge of the view.
    m_list->layout()->activate();
    m_scroll->ensureWidgetVisible(m_rows[target], 0, 0);
}

void PaletteWindow::focusQuery()
{
    m_query->setFocus(Qt::OtherFocusReason);
}

// Returns true when the key was consumed. The toggle shortcut is checked first so its combination
// cannot also act as a Ctrl+digit pick or Ctrl+E. Its press only records the key; the action waits
// for the release.
bool PaletteWindow::handleKey(QKeyEvent* event)
{
    if (isToggleShortcut && isToggleShortcut(*event)) {
        if (!event->isAutoRepeat()) {
            m_toggleKey = event->key();
        }
        return true;
    }
    // The mask keeps only the four modifiers, so flags such as the keypad one do not spoil the
    // exact Ctrl match. `ctrl` reads the unmasked state, so Ctrl+Shift+Return still copies.
    const auto mods = event->modifiers()
        & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Up:
        m_model.moveSelection(-1);
        return true;
    case Qt::Key_Down:
        m_model.moveSelection(1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A held Return does not submit again and again.
        if (event->isAutoRepeat())
            return true;
        if (ctrl)
            m_model.copySelected();
        else
            m_model.submit();
        return true;
    case Qt::Key_Escape:
        if (onEscape)
            onEscape();
        return true;
    case Qt::Key_E:
        if (mods == Qt::ControlModifier) {
            if (!event->isAutoRepeat())
                m_model.editSelected();
            return true;
        }
        // E without exactly Ctrl reaches the line edit as typed text.
        return false;
    default:
        break;
    }
    // Ctrl+1 to Ctrl+9 pick a row; Ctrl+0 and Ctrl+Shift+digit fall through.
    if (mods == Qt::ControlModifier && event->key() >= Qt::Key_1 && event->key() <= Qt::Key_9) {
        if (!event->isAutoRepeat())
            m_model.pick(static_cast<std::size_t>(event->key() - Qt::Key_1));
        return true;
    }
    return false;
}

// Acts only on the release of the key recorded at press time. Auto-repeat releases are ignored.
// The key is cleared before the callback, so a toggle that hides the window cannot fire twice.
bool PaletteWindow::handleKeyRelease(QKeyEvent* event)
{
    if (!m_toggleKey || event->key() != *m_toggleKey || event->isAutoRepeat())
        return false;
    m_toggleKey.reset();
    if (onToggleShortcut)
        onToggleShortcut();
    return true;
}

// Only the query field's own presses and releases are routed to the handlers; everything else
// takes Qt's default path.
bool PaletteWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_query && event->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent*>(event)))
        return true;
    if (watched == m_query && event->type() == QEvent::KeyRelease && handleKeyRelease(static_cast<QKeyEvent*>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

// Covers keys that arrive while focus is outside the query field.
void PaletteWindow::keyPressEvent(QKeyEvent* event)
{
    if (!handleKey(event))
        QWidget::keyPressEvent(event);
}

void PaletteWindow::keyReleaseEvent(QKeyEvent* event)
{
    if (!handleKeyRelease(event))
        QWidget::keyReleaseEvent(event);
}

// Runs at construction and on every palette change, so the query text tracks light and dark
// tokens.
void PaletteWindow::applyColors()
{
    // The query field is a plain line edit: its text follows the kit's ink.
    QPalette colors = m_query->palette();
    colors.setColor(QPalette::Text, tokenColor(*this, Palette::ink));
    colors.setColor(QPalette::PlaceholderText, tokenColor(*this, Palette::muted));
    m_query->setPalette(colors);
}

void PaletteWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColors();
    // Visibility is checked so that the deactivation caused by hiding the palette does not report
    // a lost focus.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow() && onLostFocus)
        onLostFocus();
}

// Clips to a rounded rectangle of radius 14 and fills the surface colour at 0.97 opacity and the
// footer at 0.6. Clipping is turned off before the border is stroked inside the same shape.
void PaletteWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect());
    QPainterPath clip;
    clip.addRoundedRect(shape, 14, 14);
    p.setClipPath(clip);
    p.fillRect(shape, withOpacity(tokenColor(*this, Palette::surface), 0.97));
    // The footer's ground.
    if (auto* footer = findChild<QWidget*>(QStringLiteral("paletteFooter")))
        p.fillRect(footer->geometry(), withOpacity(tokenColor(*this, Palette::sidebar), 0.6));
    p.setClipping(false);
    strokeInside(p, shape, 14, tokenColor(*this, Palette::rule), 0.5);
}

} // namespace typlark::app
