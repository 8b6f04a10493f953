// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatisticsWindow.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>
#include <algorithm>

#include "app/common/EngineWords.h"
#include "app/common/LocaleFormat.h"
#include "app/common/LogRange.h"
#include "app/common/UtilityViews.h"
#include "app/statistics/DayChart.h"
#include "core/TimeSaved.h"
#include "ui/Button.h"
#include "ui/DeckNumberField.h"
#include "ui/DeckSegmented.h"
#include "ui/Hairline.h"
#include "ui/Masthead.h"
#include "ui/Palette.h"
#include "ui/Panel.h"
#include "ui/ScrollFade.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"
#include "ui/WindowMover.h"

namespace typlark::app {

namespace {

// The width in pixels of the centred content column that every part is placed in.
constexpr int kColumn = 760;
// The title bar lies outside the content on Linux.
constexpr int kTop = 22;

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Section titles are shown upper-cased in the muted colour.
ui::TokenLabel* sectionTitle(const QString& title, QWidget* parent)
{
    return new ui::TokenLabel(title.toUpper(), ui::Typo::labelTyped(), ui::Palette::muted, parent);
}

// Returns a box with a margin-free column spaced 6 px. The column comes back through the
// out-parameter for the caller to fill.
QWidget* section(QWidget* parent, QVBoxLayout** column)
{
    auto* box = new QWidget(parent);
    *column = new QVBoxLayout(box);
    (*column)->setContentsMargins(0, 0, 0, 0);
    (*column)->setSpacing(6);
    return box;
}

// Four tiles in one row of equal columns, or two rows of two when the row
// does not fit.
class TileGrid : public QWidget {
public:
    // Takes the tiles over and reparents them. The Ignored horizontal policy lets the grid give
    // every tile the same width, whatever its text.
    TileGrid(std::vector<QWidget*> tiles, QWidget* parent)
        : QWidget(parent)
        , m_tiles(std::move(tiles))
    {
        m_grid = new QGridLayout(this);
        m_grid->setContentsMargins(0, 0, 0, 0);
        m_grid->setSpacing(12);
        for (auto* tile : m_tiles) {
            tile->setParent(this);
            tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        }
        // The first arrange still places the tiles even though m_oneRow is already true, because
        // the grid is empty at this point.
        arrange(true);
    }

    int rowWidth() const
    {
        int widest = 0;
        for (auto* tile : m_tiles) {
            widest = std::max(widest, tile->sizeHint().width());
        }
        // The width one row needs: four times the widest tile plus three 12 px gaps. For example,
        // a widest tile of 150 px needs 636 px.
        return 12 * 3 + 4 * widest;
    }
    bool oneRow() const { return m_oneRow; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // Re-decides on every resize. arrange() returns at once when the layout would stay the
        // same.
        arrange(width() >= rowWidth());
    }

private:
    void arrange(bool oneRow)
    {
        if (oneRow == m_oneRow && m_grid->count() > 0) {
            return;
        }
        m_oneRow = oneRow;
        for (auto* tile : m_tiles) {
            m_grid->removeWidget(tile);
        }
        // Uses the first four tiles. In two rows, tile i goes to row i/2 and column i%2, so tile 2
        // starts the second row.
        for (int i = 0; i < 4; ++i) {
            m_grid->addWidget(m_tiles[static_cast<std::size_t>(i)], oneRow ? 0 : i / 2, oneRow ? i : i % 2);
        }
        for (int c = 0; c < 4; ++c) {
            // In two rows, columns 2 and 3 are empty. Their stretch is set to 0, so the two used
            // columns share the full width.
            m_grid->setColumnStretch(c, oneRow || c < 2 ? 1 : 0);
        }
    }

    std::vector<QWidget*> m_tiles;
    QGridLayout* m_grid;
    bool m_oneRow = true;
};

// A surface panel with a small accent glyph and title above the value in large type. The value
// label is named "tileValue" so it can be found by name.
QWidget* tile(Glyph glyph, const QString& title, const QString& value, QWidget* parent)
{
    auto* panel = new ui::Panel(ui::Palette::surface, 12, parent);
    auto* head = new QWidget(panel);
    auto* headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->setSpacing(5);
    headRow->addWidget(new GlyphView(glyph, 12, ui::Palette::accent, head));
    headRow->addWidget(sectionTitle(title, head));
    headRow->addStretch(1);
    panel->addWidget(head, {});
    panel->contentLayout()->setSpacing(4);
    auto* figure = new ui::TokenLabel(value, ui::Typo::font(22, QFont::DemiBold), ui::Palette::ink, panel);
    figure->setObjectName(QStringLiteral("tileValue"));
    panel->addWidget(figure);
    return panel;
}

} // namespace

StatisticsWindow::StatisticsWindow(Dependencies dependencies, QWidget* parent)
    : EscapableWindow(parent)
    , m_deps(std::move(dependencies))
    , m_format(std::make_shared<LocaleFormat>())
{
    // Fills in defaults for now and appIcon before build() runs. Other dependencies are checked
    // for emptiness where they are used.
    if (!m_deps.now) {
        m_deps.now = [] { return core::currentDate(); };
    }
    if (!m_deps.appIcon) {
        m_deps.appIcon = [](const std::string& id) {
            // Looks up a theme icon named by the app id, falling back to the generic executable
            // icon.
            return QIcon::fromTheme(q(id), QIcon::fromTheme(QStringLiteral("application-x-executable")));
        };
    }
    setWindowTitle(QStringLiteral("Statistics"));
    setObjectName(QStringLiteral("Statistics"));
    resize(740, 620);
    setMinimumSize(600, 460);
    build();
    ui::movesWindowFromBackground(*this);
}

StatisticsWindow::~StatisticsWindow() = default;

std::int64_t StatisticsWindow::days() const
{
    // The number of days the statistics cover, given the chosen range and the retention setting.
    return LogRange::covered(m_range, m_deps.settings().logRetentionDays);
}

QString StatisticsWindow::chartTitle(std::int64_t days)
{
    // For example, 365 days gives "Per day, last 60 days", while 30 days gives just "Per day".
    const std::int64_t bars = std::min<std::int64_t>(days, DayChart::maxBars);
    return bars == days ? QStringLiteral("Per day") : QStringLiteral("Per day, last %1 days").arg(bars);
}

QString StatisticsWindow::speedValue(double milliseconds)
{
    // The negated test also sends NaN to "None yet". A positive value is cut to whole
    // milliseconds, so 12.7 shows as "12 ms".
    if (!(milliseconds > 0)) {
        return QStringLiteral("None yet");
    }
    return QString::number(static_cast<std::int64_t>(milliseconds)) + QStringLiteral(" ms");
}

QString StatisticsWindow::timeSaved(std::int64_t inserted, std::int64_t typed, std::int64_t wordsPerMinute)
{
    const std::int64_t saved = inserted - typed;
    // Characters saved is inserted minus typed. A result of 0 or less shows "None yet" instead of
    // a time.
    if (saved < 1) {
        return QStringLiteral("None yet");
    }
    return q(core::TimeSaved::words(core::TimeSaved::minutes(saved, wordsPerMinute)));
}

void StatisticsWindow::build()
{
    setAutoFillBackground(true);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, kTop, 0, 0);
    root->setSpacing(0);
    m_rangePicker = new ui::DeckSegmented(QStringLiteral("Range"),
                                          {{QStringLiteral("Today"), 1},
                                           {QStringLiteral("7 Days"), 7},
                                           {QStringLiteral("30 Days"), 30},
                                           {QStringLiteral("A Year"), 365}},
                                          m_range, 280, this);
    // Picker changes go through setRange, which re-reads the log only when the covered days
    // change.
    connect(m_rangePicker, &ui::DeckSegmented::selectionChanged, this,
            [this](const QVariant& v) { setRange(v.toInt()); });
    root->addWidget(utilityColumn(
        new ui::Masthead(QStringLiteral("What Typlark Did"), QStringLiteral("Statistics"), m_rangePicker, this),
        kColumn, this));

    m_note = new RetentionNoteRow(m_deps.inAppLinks, QMargins(0, 10, 0, 0), this);
    root->addWidget(utilityColumn(m_note, kColumn, this));

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    ui::scrollFade(*m_scroll, ui::Palette::paper, 84);
    root->addWidget(m_scroll, 1);
    // At this point m_stats is still the empty default, so the first sections show zeros until
    // showEvent rebuilds them.
    refreshNote();
    fillSections();
}

void StatisticsWindow::showEvent(QShowEvent* event)
{
    EscapableWindow::showEvent(event);
    // Every showing re-reads the log, so a window opened again shows current numbers.
    rebuild();
    // Nothing is focused at first: the window holds the keyboard itself, so
    // activation does not hand it to the range picker, and Tab or a click
    // chooses a control. Again once the window manager has activated it.
    setFocus(Qt::OtherFocusReason);
    QTimer::singleShot(0, this, [this] {
        if (isVisible() && focusWidget() != this) {
            setFocus(Qt::OtherFocusReason);
        }
    });
}

void StatisticsWindow::rebuild()
{
    const core::Date now = m_deps.now();
    // Remembers how many days m_stats covers, so setRange and settingsChanged can tell whether the
    // log must be read again.
    m_builtDays = days();
    const core::Date since = LogRange::since(m_builtDays, now);
    // Without a snippets source there are no snippets, so libraryStarted stays empty and the
    // unused section is not shown.
    m_stats = Statistics::build(m_deps.records, m_deps.snippets ? m_deps.snippets() : std::vector<core::Snippet>{},
                                since);
    refreshNote();
    fillSections();
}

void StatisticsWindow::settingsChanged()
{
    // A settings change that alters the covered days re-reads the log. Any other change only
    // updates the note and the time saved.
    if (days() != m_builtDays) {
        rebuild();
        return;
    }
    refreshNote();
    refreshTimeSaved();
}

void StatisticsWindow::setRange(int range)
{
    // Sets the picker even when the range is unchanged, so a call from code keeps the picker in
    // step with m_range.
    m_rangePicker->setSelection(range);
    if (range == m_range) {
        return;
    }
    m_range = range;
    refreshNote();
    // The note follows every range change, but the log is read again only when the number of
    // covered days differs from what m_stats holds.
    if (days() != m_builtDays) {
        rebuild();
    }
}

void StatisticsWindow::refreshNote()
{
    m_note->refresh(m_range, m_deps.settings().logRetentionDays);
}

void StatisticsWindow::refreshTimeSaved()
{
    // Does nothing until fillSections has made the label.
    if (m_timeSaved != nullptr) {
        m_timeSaved->setFullText(
            timeSaved(m_stats.charactersInserted, m_stats.charactersTyped, m_deps.settings().typingSpeed));
    }
}

std::optional<QString> StatisticsWindow::retentionNote() const
{
    return m_note->text();
}

QString StatisticsWindow::timeSavedText() const
{
    // Gives an empty string until the time-saved panel exists.
    return m_timeSaved != nullptr ? m_timeSaved->fullText() : QString();
}

void StatisticsWindow::fillSections()
{
    // Made inside the window, so every part takes the window's appearance
    // as it is built.
    auto* sections = new QWidget(m_scroll);
    auto* column = new QVBoxLayout(sections);
    column->setContentsMargins(0, 20, 0, 20);
    column->setSpacing(18);
    column->addWidget(headline(sections));
    column->addWidget(timeSavedPanel(sections));
    // The chart appears only when the range covers at least two days and some day had an insert,
    // so "Today" never shows one.
    if (m_builtDays >= 2 && !m_stats.days.empty()) {
        column->addWidget(chart(sections));
    }
    const auto first = [](const std::vector<Statistics::Row>& rows, std::size_t n) {
        // Copies at most n rows from the top of an already ranked list.
        return std::vector<Statistics::Row>(rows.begin(), rows.begin() + static_cast<long>(std::min(n, rows.size())));
    };
    column->addWidget(
        table(QStringLiteral("Most used snippets"), first(m_stats.bySnippet, 10), false, false, sections));
    column->addWidget(table(QStringLiteral("Where they expanded"), first(m_stats.byApp, 10), true, false, sections));
    // Strategies are listed in full, using engine words instead of labels.
    column->addWidget(table(QStringLiteral("How the text got in"), m_stats.byStrategy, false, true, sections));
    column->addWidget(speed(sections));
    if (m_stats.showsUnused(m_deps.now())) {
        column->addWidget(unused(sections));
    }
    column->addStretch(1);

    auto* wrapper = utilityColumn(sections, kColumn, m_scroll);
    wrapper->setAutoFillBackground(false);
    // m_timeSaved now points at the label made in this pass, since the old one goes with the
    // replaced sections.
    m_scroll->setWidget(wrapper); // deletes the previous sections
}

QWidget* StatisticsWindow::headline(QWidget* parent)
{
    // Saved characters are clamped at 0 for the tile, while the time-saved line shows "None yet"
    // in that case.
    const std::int64_t saved = std::max<std::int64_t>(0, m_stats.charactersInserted - m_stats.charactersTyped);
    const auto number = [this](std::int64_t n) { return q(m_format->grouped(n)); };
    // The tiles are made without a parent, because TileGrid reparents them.
    return new TileGrid({tile(Glyph::expansions, QStringLiteral("Expansions"), number(m_stats.expansions), nullptr),
                         tile(Glyph::saved, QStringLiteral("Characters saved"), number(saved), nullptr),
                         tile(Glyph::typed, QStringLiteral("Typed instead"), number(m_stats.charactersTyped), nullptr),
                         tile(Glyph::snippets, QStringLiteral("Snippets used"),
                              number(static_cast<std::int64_t>(m_stats.bySnippet.size())), nullptr)},
                        parent);
}

QWidget* StatisticsWindow::timeSavedPanel(QWidget* parent)
{
    auto* panel = new ui::Panel(ui::Palette::surface, 12, parent);
    auto* line = new QWidget(panel);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new GlyphView(Glyph::clock, 11, ui::Palette::accent, line));
    row->addWidget(sectionTitle(QStringLiteral("Time saved"), line));
    m_timeSaved = new ui::TokenLabel(QString(), ui::Typo::font(17, QFont::DemiBold), ui::Palette::ink, line);
    row->addWidget(m_timeSaved);
    row->addStretch(1);
    row->addSpacing(12);
    row->addWidget(new ui::TokenLabel(QStringLiteral("at"), ui::Typo::small(), ui::Palette::muted, line));
    // Accepts 10 to 200 words a minute, starting at the stored typing speed.
    auto* field = new ui::DeckNumberField(static_cast<int>(m_deps.settings().typingSpeed), 10, 200,
                                          QStringLiteral("words a minute"), line);
    connect(field, &ui::DeckNumberField::valueChanged, this, [this](int value) {
        if (m_deps.setTypingSpeed) {
            m_deps.setTypingSpeed(value);
        }
        // refreshTimeSaved reads the speed back from settings. The text therefore follows the
        // field only if setTypingSpeed stored the new value first.
        refreshTimeSaved();
    });
    row->addWidget(field);
    panel->addWidget(line, {});
    refreshTimeSaved();
    return panel;
}

QWidget* StatisticsWindow::chart(QWidget* parent)
{
    QVBoxLayout* column = nullptr;
    auto* box = section(parent, &column);
    // Uses m_builtDays, the same day count the bars below are made from.
    column->addWidget(sectionTitle(chartTitle(m_builtDays), box));
    column->addWidget(new DayChart(DayChart::bars(m_stats.days, m_builtDays, m_deps.now(), *m_format), box));
    // busiestDay is empty when no day has a count, and a count of 0 adds no caption either.
    if (const auto busiest = m_stats.busiestDay(); busiest && busiest->second > 0) {
        column->addWidget(new ui::TokenLabel(q("Busiest: " + m_format->monthDay(busiest->first) + ", "
                                               + std::to_string(busiest->second) + " expansions"),
                                             ui::Typo::caption(), ui::Palette::muted, box));
    }
    return box;
}

QWidget* StatisticsWindow::table(const QString& title, const std::vector<Statistics::Row>& rows, bool resolveNames,
                                 bool engineWords, QWidget* parent)
{
    QVBoxLayout* column = nullptr;
    auto* box = section(parent, &column);
    column->addWidget(sectionTitle(title, box));
    if (rows.empty()) {
        column->addWidget(new ui::TokenLabel(q("Nothing expanded " + LogRange::phrase(m_builtDays) + "."),
                                             ui::Typo::small(), ui::Palette::muted, box));
        return box;
    }
    auto* panel = new ui::Panel(ui::Palette::surface, 0, box);
    panel->contentLayout()->setSpacing(0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& r = rows[i];
        auto* line = new QWidget(panel);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(12, 6, 12, 6);
        row->setSpacing(10);
        if (resolveNames) {
            const QIcon icon = m_deps.appIcon ? m_deps.appIcon(r.key) : QIcon();
            // An app without an icon, or no icon source at all, shows the generic app glyph
            // instead.
            if (icon.isNull()) {
                row->addWidget(new GlyphView(Glyph::app, 16, ui::Palette::muted, line));
            } else {
                auto* image = new QLabel(line);
                image->setPixmap(icon.pixmap(16, 16));
                image->setFixedSize(16, 16);
                row->addWidget(image);
            }
        }
        // App rows use the resolved application name, strategy rows use the engine word for the
        // key, and snippet rows use the row label.
        const std::string name = resolveNames && m_deps.appName ? m_deps.appName(r.key)
            : engineWords                                       ? EngineWords::word(r.key)
                                                                : r.label;
        auto* nameLabel = new ui::TokenLabel(q(name), ui::Typo::body(), ui::Palette::ink, line);
        nameLabel->setElideMode(Qt::ElideRight);
        nameLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(nameLabel, 1);
        row->addSpacing(10);
        row->addWidget(new ui::TokenLabel(q(m_format->grouped(r.characters) + " chars"), ui::Typo::caption(),
                                          ui::Palette::muted, line));
        auto* count = new ui::TokenLabel(QString::number(r.count), ui::Typo::mono(), ui::Palette::ink, line);
        // The fixed width keeps the counts right-aligned in one column across all rows.
        count->setFixedWidth(44);
        count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(count);
        if (engineWords) {
            // The tooltip shows the raw strategy key behind the engine word.
            line->setToolTip(q("Engine: " + r.key));
        }
        panel->addWidget(line, {});
        // Hairlines go between rows only, never after the last one.
        if (i + 1 < rows.size()) {
            panel->addWidget(new ui::Hairline(false, panel), {});
        }
    }
    column->addWidget(panel);
    return box;
}

QWidget* StatisticsWindow::speed(QWidget* parent)
{
    QVBoxLayout* column = nullptr;
    auto* box = section(parent, &column);
    column->addWidget(sectionTitle(QStringLiteral("Speed"), box));
    auto* panel = new ui::Panel(ui::Palette::surface, 12, box);
    auto* cells = new QWidget(panel);
    auto* row = new QHBoxLayout(cells);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // Four cells that share the row equally, because each gets an Ignored policy and a stretch of
    // 1.
    const std::pair<QString, QString> values[] = {
        {QStringLiteral("Median"), speedValue(m_stats.medianMilliseconds)},
        {QStringLiteral("Slowest"), speedValue(m_stats.slowestMilliseconds)},
        {QStringLiteral("Failed"), QString::number(m_stats.failures)},
        {QStringLiteral("Nearly fired"), QString::number(m_stats.nearMisses)},
    };
    for (const auto& [caption, value] : values) {
        auto* cell = new QWidget(cells);
        cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto* stack = new QVBoxLayout(cell);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(2);
        stack->addWidget(new ui::TokenLabel(caption, ui::Typo::caption(), ui::Palette::muted, cell));
        stack->addWidget(new ui::TokenLabel(value, ui::Typo::bodySemibold(), ui::Palette::ink, cell));
        row->addWidget(cell, 1);
    }
    panel->addWidget(cells, {});
    column->addWidget(panel);
    // The explanation and its settings link appear only once there is at least one near-miss.
    if (m_stats.nearMisses >= 1) {
        column->addWidget(new LinkedText(
            QStringLiteral("\u201cNearly fired\u201d is an abbreviation typed in full and then a key that does not "
                           "fire it. [Settings \u203a Expansion](typlark://settings/expansion) says which keys do."),
            ui::Typo::caption(), ui::Palette::muted, m_deps.inAppLinks, box));
    }
    return box;
}

QWidget* StatisticsWindow::unused(QWidget* parent)
{
    QVBoxLayout* column = nullptr;
    auto* box = section(parent, &column);
    column->addWidget(sectionTitle(QStringLiteral("Never used"), box));
    if (m_stats.unused.empty()) {
        column->addWidget(
            new ui::TokenLabel(QStringLiteral("Every snippet with an abbreviation has fired at least once."),
                               ui::Typo::small(), ui::Palette::muted, box));
        return box;
    }
    auto* panel = new ui::Panel(ui::Palette::surface, 0, box);
    panel->contentLayout()->setSpacing(0);
    // Lists at most 12 snippets, and the rest are counted in the "and N more" line below.
    const std::size_t shown = std::min<std::size_t>(12, m_stats.unused.size());
    for (std::size_t i = 0; i < shown; ++i) {
        const auto& snippet = m_stats.unused[i];
        auto* line = new QWidget(panel);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(12, 6, 12, 6);
        row->setSpacing(10);
        auto* label = new ui::TokenLabel(q(snippet.displayLabel()), ui::Typo::body(), ui::Palette::ink, line);
        label->setElideMode(Qt::ElideRight);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(label, 1);
        row->addSpacing(10);
        // Falls back to the bare abbreviation when no trigger resolver is supplied.
        auto* trigger = new ui::TokenLabel(q(m_deps.trigger ? m_deps.trigger(snippet) : snippet.abbreviation),
                                           ui::Typo::mono(), ui::Palette::muted, line);
        row->addWidget(trigger);
        auto* open = new ui::Button(QStringLiteral("Open"), ui::LinkButtonStyle{false}, line);
        open->setFont(ui::Typo::caption());
        // Copies the id, so the click handler does not depend on m_stats, which a rebuild
        // replaces.
        const core::Uuid id = snippet.id;
        connect(open, &QAbstractButton::clicked, this, [this, id] {
            if (m_deps.showEditor) {
                m_deps.showEditor(id);
            }
        });
        row->addWidget(open);
        panel->addWidget(line, {});
        if (i + 1 < shown) {
            panel->addWidget(new ui::Hairline(false, panel), {});
        }
    }
    column->addWidget(panel);
    if (m_stats.unused.size() > 12) {
        column->addWidget(new ui::TokenLabel(QStringLiteral("and %1 more").arg(m_stats.unused.size() - 12),
                                             ui::Typo::caption(), ui::Palette::muted, box));
    }
    return box;
}

} // namespace typlark::app
