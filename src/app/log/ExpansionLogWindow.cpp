// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExpansionLogWindow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/common/LogRange.h"
#include "app/common/UtilityViews.h"
#include "app/log/LogListView.h"
#include "ui/DeckSegmented.h"
#include "ui/Hairline.h"
#include "ui/Masthead.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/RoleTint.h"
#include "ui/ScrollFade.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"
#include "ui/WindowMover.h"

namespace typlark::app {

namespace {

constexpr int kColumn = 960;
// The window's own title bar lies outside its content on Linux, so the
// masthead needs only the windows' usual margin above it.
constexpr int kTop = 22;

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

// The filter field's frame: the field colour in a rounded outline.
class SearchFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        ui::fillRounded(p, rect(), 6, ui::tokenColor(*this, ui::Palette::field));
        ui::strokeInside(p, rect(), 6, ui::tokenColor(*this, ui::Palette::control));
    }
};

// The borderless clear button inside the filter field.
class ClearButton : public QAbstractButton {
public:
    explicit ClearButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFixedSize(14, 14);
        setCursor(Qt::ArrowCursor);
        setAccessibleName(QStringLiteral("Clear"));
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintGlyph(p, Glyph::clear, rect(), ui::tokenColor(*this, ui::Palette::muted));
    }
};

} // namespace

ExpansionLogWindow::ExpansionLogWindow(Dependencies dependencies, QWidget* parent)
    : EscapableWindow(parent)
    , m_deps(std::move(dependencies))
    , m_log(m_deps.appName)
    , m_format(std::make_shared<LocaleFormat>())
{
    if (!m_deps.now) {
        m_deps.now = [] { return core::currentDate(); };
    }
    setWindowTitle(QStringLiteral("Expansion Log"));
    setObjectName(QStringLiteral("ExpansionLog"));
    resize(640, 520);
    setMinimumSize(520, 360);
    build();
    ui::movesWindowFromBackground(*this);
}

ExpansionLogWindow::~ExpansionLogWindow() = default;

void ExpansionLogWindow::build()
{
    setAutoFillBackground(true);
    auto* root = new QVBoxLayout(this);
    // The top margin is kTop alone, so the masthead's gap above it does not depend on the window's
    // own title bar.
    root->setContentsMargins(0, kTop, 0, 0);
    root->setSpacing(0);

    // The range picker and the reload button, as tall as each other.
    auto* trailing = new QWidget(this);
    auto* trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    trailingRow->setSpacing(8);
    // Each segment carries its day count as its value, and selectionChanged hands that value back
    // as a QVariant. The offered values are 1, 7 and 30.
    m_range = new ui::DeckSegmented(
        QStringLiteral("Range"),
        {{QStringLiteral("Today"), 1}, {QStringLiteral("7 Days"), 7}, {QStringLiteral("30 Days"), 30}}, 1, 210,
        trailing);
    // A click on the picker goes through setRange, the same path a caller uses, so both update the
    // model and the note alike.
    connect(m_range, &ui::DeckSegmented::selectionChanged, this, [this](const QVariant& v) { setRange(v.toInt()); });
    auto* reloadButton = new FlushIconButton(Glyph::reload, QStringLiteral("Reload the log"), QStringLiteral("Reload"),
                                             trailing);
    connect(reloadButton, &QAbstractButton::clicked, this, [this] { reload(); });
    trailingRow->addWidget(m_range);
    trailingRow->addWidget(reloadButton);
    auto* masthead = new ui::Masthead(QStringLiteral("What Expanded, Where"), QStringLiteral("Expansion Log"), trailing,
                                      this);
    root->addWidget(utilityColumn(masthead, kColumn, this));
    root->addSpacing(10);

    // The note row is rebuilt from the range and the retention setting by refreshNote, never here.
    m_note = new RetentionNoteRow(m_deps.inAppLinks, QMargins(0, 0, 0, 10), this);
    root->addWidget(utilityColumn(m_note, kColumn, this));

    // The filter bar.
    auto* bar = new QWidget(this);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(0, 0, 0, 10);
    barRow->setSpacing(10);
    auto* frame = new SearchFrame(bar);
    frame->setFixedHeight(28);
    frame->setMinimumWidth(200);
    auto* frameRow = new QHBoxLayout(frame);
    frameRow->setContentsMargins(8, 0, 8, 0);
    frameRow->setSpacing(6);
    frameRow->addWidget(new GlyphView(Glyph::magnifier, 11, ui::Palette::muted, frame));
    m_search = new QLineEdit(frame);
    m_search->setFrame(false);
    m_search->setFont(ui::Typo::small());
    m_search->setPlaceholderText(QStringLiteral("Filter by snippet, app, or reason"));
    m_search->setAttribute(Qt::WA_MacShowFocusRect, false);
    ui::clearGround(*m_search);
    frameRow->addWidget(m_search, 1);
    auto* clear = new ClearButton(frame);
    // Kept only as a QWidget pointer, because refresh needs nothing but its visibility.
    m_clear = clear;
    // Hidden until refresh sees text in the field.
    clear->hide();
    frameRow->addWidget(clear);
    // Clearing goes through setSearch, so the textChanged handler below stays the one place that
    // filters.
    connect(clear, &QAbstractButton::clicked, this, [this] { setSearch(QString()); });
    // Every edit, typed or set in code, copies the text into the model's filter and rebuilds the
    // list at once.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_log.search = text.toStdString();
        refresh();
    });
    barRow->addWidget(frame, 1);
    m_showSkipped = new QCheckBox(QStringLiteral("Show what did not expand"), bar);
    m_showSkipped->setFont(ui::Typo::small());
    // Checked before the toggled connection exists, so m_log.showSkipped is not written here and
    // keeps its own initial value.
    m_showSkipped->setChecked(true);
    connect(m_showSkipped, &QCheckBox::toggled, this, [this](bool on) {
        m_log.showSkipped = on;
        refresh();
    });
    barRow->addWidget(m_showSkipped);
    barRow->addStretch(0);
    m_count = new ui::TokenLabel(QString(), ui::Typo::caption(), ui::Palette::muted, bar);
    barRow->addWidget(m_count);
    root->addWidget(utilityColumn(bar, kColumn, this));
    root->addWidget(new ui::Hairline(false, this));

    m_stack = new QStackedWidget(this);
    m_list = new LogListView(m_stack);
    // The text for the display and accessible roles, built from the same pieces the row paints.
    // For example: time, then label, then " in " and the app name, an optional ", reason", an
    // optional ", 42 chars", and the outcome word last.
    m_list->rows().describe = [this](const LogListRow& row) {
        const core::Date now = m_deps.now();
        if (row.kind == LogListRow::Kind::heading) {
            return q(ExpansionLog::dayTitle(row.day, now, *m_format));
        }
        const LogEntry entry = m_log.entry(row.entry);
        std::string text = m_format->time(entry.at) + " " + entry.label + " in " + m_log.appName(entry.app);
        // The same test as showsReason in LogListView.cpp, so the spoken text and the painted row
        // agree on when a reason appears.
        if (entry.reason && entry.outcome != "inserted") {
            text += ", " + *entry.reason;
        }
        // A zero length, which is what a record without a number reads as, adds nothing.
        if (entry.length >= 1) {
            text += ", " + std::to_string(entry.length) + " chars";
        }
        return q(text + ", " + ExpansionLog::outcomeWord(entry));
    };
    // The snippet id may be empty, and it is passed on as is. The window only checks that an
    // editor callback exists.
    m_list->delegate().onLabel = [this](const std::optional<core::Uuid>& id) {
        if (m_deps.showEditor) {
            m_deps.showEditor(id);
        }
    };
    ui::scrollFade(*m_list, ui::Palette::paper, 84);
    m_empty = new UtilityEmptyState(m_stack);
    // The list is added first, so it is the stack's current page until refresh chooses.
    m_stack->addWidget(m_list);
    m_stack->addWidget(m_empty);
    root->addWidget(m_stack, 1);

    // This first refresh runs before any records are read, so it shows the empty state. The real
    // read happens in showEvent.
    refreshNote();
    refresh();
}

void ExpansionLogWindow::showEvent(QShowEvent* event)
{
    EscapableWindow::showEvent(event);
    // The log is read again on every showing, so a window that was only hidden catches up with new
    // records and settings.
    reload();
    // Nothing is focused at first: the window holds the keyboard itself, so
    // activation does not hand it to the range picker, and Tab or a click
    // chooses a control. Again once the window manager has activated it.
    setFocus(Qt::OtherFocusReason);
    // A zero-delay timer runs after the pending activation events, so focus is taken back if
    // activation handed it to a child.
    QTimer::singleShot(0, this, [this] {
        if (isVisible() && focusWidget() != this) {
            setFocus(Qt::OtherFocusReason);
        }
    });
}

void ExpansionLogWindow::reload()
{
    const core::Settings settings = m_deps.settings();
    const core::Date now = m_deps.now();
    // m_loadedDays is computed from the current range and retention before reading. Later
    // settingsChanged and setRange compare against it to decide whether the records must be read
    // again.
    m_loadedDays = m_log.days(settings.logRetentionDays);
    m_log.reload(m_deps.records, settings.logRetentionDays, now);
    refreshNote();
    refresh();
}

void ExpansionLogWindow::settingsChanged()
{
    // Only a change in the covered day span needs a new read. Any other settings change only
    // redraws.
    if (m_log.days(m_deps.settings().logRetentionDays) != m_loadedDays) {
        reload();
        return;
    }
    refreshNote();
    refresh();
}

void ExpansionLogWindow::setRange(int days)
{
    // The picker is moved before the equality check, so a call from code updates it even when the
    // range is the same.
    m_range->setSelection(days);
    if (m_log.range == days) {
        return;
    }
    m_log.range = days;
    // When the span is unchanged, only the note is redrawn and the list is not refreshed here.
    if (m_log.days(m_deps.settings().logRetentionDays) != m_loadedDays) {
        reload();
    } else {
        refreshNote();
    }
}

void ExpansionLogWindow::setSearch(const QString& text)
{
    m_search->setText(text); // textChanged refreshes
}

void ExpansionLogWindow::setShowSkipped(bool show)
{
    m_showSkipped->setChecked(show);
}

void ExpansionLogWindow::refreshNote()
{
    m_note->refresh(m_log.range, m_deps.settings().logRetentionDays);
}

// The single-key case is wrapped as "[[K]]". Otherwise the key set gives its own markup.
QWidget* ExpansionLogWindow::howToFill() const
{
    const core::Terminators keys = m_deps.settings().terminators;
    const auto single = ExpansionLog::singleKey(keys);
    const std::string markup = single ? "[[" + *single + "]]" : keys.keysMarkup();
    // A new widget is built on every call while the log is empty. Its Qt parent m_empty deletes it
    // at the latest.
    auto* detail = new QWidget(m_empty); // in the window, so it takes the window's appearance
    auto* column = new QVBoxLayout(detail);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new LinkedText(q("Type an abbreviation and press " + markup + " in any app."), ui::Typo::small(),
                                     ui::Palette::muted, m_deps.inAppLinks, detail),
                      0, Qt::AlignHCenter);
    auto* line = new ui::TokenLabel(QStringLiteral("It shows up here, whether or not it worked."), ui::Typo::small(),
                                    ui::Palette::muted, detail);
    column->addWidget(line, 0, Qt::AlignHCenter);
    return detail;
}

void ExpansionLogWindow::refresh()
{
    // The clear button is visible exactly when the field holds text.
    m_clear->setVisible(!m_search->text().isEmpty());
    auto visible = m_log.visible();
    // The label reads "shown of loaded". For example, 3 matches out of 12 entries read as "3 of
    // 12".
    m_count->setFullText(QStringLiteral("%1 of %2").arg(visible.size()).arg(m_log.size()));
    if (visible.empty()) {
        // An empty read and a filter that hides everything get different titles. Only the empty
        // read gets the how-to detail.
        const bool nothingLoaded = m_log.empty();
        const QString title = nothingLoaded
            ? q("Nothing expanded " + LogRange::phrase(m_log.days(m_deps.settings().logRetentionDays)) + ".")
            : QStringLiteral("Nothing matches that filter.");
        m_empty->set(title, nothingLoaded ? howToFill() : nullptr);
        // The rows are cleared too, so the hidden list keeps no indices into the old visible set.
        m_list->rows().set({}, {});
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    LogRowDelegate::Context context;
    context.log = &m_log;
    context.rows = &m_list->rows();
    context.format = m_format;
    context.now = m_deps.now();
    // The context goes to the delegate before rows().set resets the model. Any size or paint query
    // during the reset therefore already sees this log, clock and format.
    m_list->delegate().setContext(std::move(context));
    // The groups are taken from visible before it is moved into the rows on the next line.
    auto groups = m_log.groups(visible);
    m_list->rows().set(std::move(visible), std::move(groups));
    m_stack->setCurrentWidget(m_list);
}

QString ExpansionLogWindow::countText() const
{
    return m_count->fullText();
}

QString ExpansionLogWindow::emptyTitle() const
{
    // This is empty whenever the list page is showing, even if the empty widget still holds an old
    // title.
    return m_stack->currentWidget() == m_empty ? m_empty->title() : QString();
}

std::optional<QString> ExpansionLogWindow::retentionNote() const
{
    return m_note->text();
}

} // namespace typlark::app
