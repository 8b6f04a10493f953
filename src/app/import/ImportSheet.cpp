// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/import/ImportSheet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

#include "app/import/ImportModel.h"
#include "app/import/SheetParts.h"
#include "app/windows/LinkedText.h"
#include "ui/Button.h"
#include "ui/Hairline.h"
#include "ui/Palette.h"
#include "ui/ScrollFade.h"
#include "ui/SymbolIcons.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"

namespace typlark::app {

using namespace typlark::ui;
using sheet::oneLine;
using sheet::wrapped;
using Stage = ImportModel::Stage;
using Source = ImportModel::Source;

namespace {

// fromStdString reads the bytes as UTF-8.
QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

QLabel* labelCaption(const QString& text, QWidget* parent)
{
    auto* label = new TokenLabel(text, Typo::labelTyped(), Palette::muted, parent);
    return label;
}

QWidget* iconView(const QIcon& icon, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(icon.pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

QProgressBar* busy(QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    // A range of 0 to 0 makes Qt draw a busy bar with no progress value.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(80, 6);
    return bar;
}

// A busy bar and what is going on, on one line.
QWidget* busyLine(const QString& text, const QString& name, QWidget* parent)
{
    auto* row = new QWidget(parent);
    // The object name is set only when one is given, so rows that need no lookup stay unnamed.
    if (!name.isEmpty()) {
        row->setObjectName(name);
    }
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    line->addWidget(busy(row));
    line->addWidget(new TokenLabel(text, Typo::caption(), Palette::muted, row));
    line->addStretch(1);
    return row;
}

// One source card: icon, title, an optional button, and the detail under it.
struct Card {
    // The source the card stands for. It is marked when it equals the model's source, and it is
    // set by a click anywhere on the card.
    Source source;
    QWidget* icon;
    QString title;
    QString detail;
    // With no action the card has no button.
    std::optional<QString> action;
    std::function<void()> run;
    // Prominent cards get the primary button style; the others get the secondary one.
    bool prominent = false;
};

QWidget* sourceCard(ImportModel& model, Card card, QWidget* parent)
{
    const bool chosen = model.source() == card.source;
    // The chosen card is drawn on the surface colour and the rest on the field colour. A click on
    // the panel itself only selects its source.
    auto* panel = new sheet::ClickablePanel(
        chosen ? Palette::surface : Palette::field, 12, [&model, source = card.source] { model.setSource(source); },
        parent);
    panel->contentLayout()->setSpacing(5);
    auto* row = new QWidget(panel);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    // The icon was made before the row existed, so it is moved into the row, which then lays it
    // out and owns it.
    card.icon->setParent(row);
    line->addWidget(card.icon);
    line->addWidget(new TokenLabel(card.title, Typo::bodySemibold(), Palette::ink, row));
    line->addStretch(1);
    line->addSpacing(10);
    if (card.action) {
        const ButtonStyle style = card.prominent ? ButtonStyle(PrimaryButtonStyle{96})
                                                 : ButtonStyle(SecondaryButtonStyle{100});
        auto* button = new Button(*card.action, style, row);
        // The card is copied into the handler, so its action outlives this function. setSource
        // runs first and may rebuild the sheet; the old widgets are only deleted later, so the
        // handler can still run card.run.
        QObject::connect(button, &QAbstractButton::clicked, row, [&model, card] {
            model.setSource(card.source);
            card.run();
        });
        line->addWidget(button);
    }
    panel->addWidget(row, {});
    auto* detail = wrapped(card.detail, Typo::small(), Palette::muted, panel);
    // 34 is the 22-pixel icon plus the 12-pixel spacing, so the detail lines up under the title.
    detail->setContentsMargins(34, 0, 0, 0);
    panel->addWidget(detail, {});
    return panel;
}

// What the header names the plan's source by.
QString sourcePhrase(const std::string& format)
{
    // "CSV" reads "From a CSV file" in the header; any other format name is shown as it stands.
    if (format == "CSV") {
        return QStringLiteral("a CSV file");
    }
    return q(format);
}

QString timingPhrase(core::ExpansionTiming timing)
{
    switch (timing) {
    case core::ExpansionTiming::immediately:
        return QStringLiteral("expands the moment it is typed");
    case core::ExpansionTiming::delimiter:
        return QStringLiteral("expands on a delimiter");
    case core::ExpansionTiming::dropDelimiter:
        return QStringLiteral("expands on a delimiter, and drops it");
    }
    // Only reached for a value outside the three timings; the group row then shows no timing text.
    return {};
}

QWidget* choiceRow(bool on, const QString& title, const QString& detail, std::function<void()> select, QWidget* parent)
{
    // The selected row is tinted. The whole panel acts as the radio button through select.
    auto* panel = new sheet::ClickablePanel(on ? Palette::tint : Palette::field, 10, std::move(select), parent);
    auto* row = new QWidget(panel);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    // Aligned to the top, so the mark stays beside the title when the detail wraps onto more
    // lines.
    line->addWidget(sheet::radioMark(on, row), 0, Qt::AlignTop);
    auto* texts = new QWidget(row);
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // Key sentences draw their caps themselves; the words stay readable to
    // assistive technology.
    auto* titleText = new LinkedText(title, Typo::smallMedium(), Palette::ink, {}, texts);
    titleText->setAccessibleName(title);
    column->addWidget(titleText);
    auto* detailText = new LinkedText(detail, Typo::caption(), Palette::muted, {}, texts);
    detailText->setAccessibleName(detail);
    column->addWidget(detailText);
    line->addWidget(texts, 1);
    panel->addWidget(row, {});
    return panel;
}

QWidget* countLine(const QString& title, int count, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(new TokenLabel(title, Typo::small(), Palette::ink, row));
    line->addStretch(1);
    line->addWidget(
        new TokenLabel(QString::number(count), Typo::mono(), count != 0 ? Palette::ink : Palette::muted, row));
    return row;
}

} // namespace

// The sheet hands the window it creates to the model, which uses it as the parent of its file and
// folder dialogs.
ImportSheet::ImportSheet(ImportModel& model, std::function<void()> dismiss, QWidget* parent)
    : ScrollingSheet(sheetWidth, std::move(dismiss), parent, [&model](QWidget* window) { model.setWindow(window); })
    , m_model(model)
{
    setObjectName(QStringLiteral("importSheet"));
    setWindowTitle(QStringLiteral("Import Snippets"));
    // Every model change rebuilds the sheet, and the first build happens here, before the sheet is
    // shown.
    connect(&m_model, &ImportModel::changed, this, [this] { rebuild(); });
    rebuild();
}

ImportSheet::~ImportSheet() = default;

void ImportSheet::showEvent(QShowEvent* event)
{
    ScrollingSheet::showEvent(event);
    // Detection starts on the first show only; later shows leave the model alone.
    if (!m_appeared) {
        m_appeared = true;
        m_model.appear();
    }
}

QIcon ImportSheet::textExpanderIcon(const std::optional<std::filesystem::path>& path)
{
    if (path) {
        const QFileInfo info(QString::fromStdString(path->string()));
        // The file's own icon is used when the path exists and the platform provides one.
        // Otherwise a 44-pixel symbol is painted, so the header and card always have an icon.
        if (info.exists()) {
            const QIcon icon = QFileIconProvider().icon(info);
            if (!icon.isNull()) {
                return icon;
            }
        }
    }
    QPixmap pixmap(44, 44);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    SymbolIcons::paint(painter, QStringLiteral("arrow.down.doc"), QRectF(0, 0, 44, 44), QColor(0x66, 0x70, 0x8A));
    return QIcon(pixmap);
}

QString ImportSheet::stamp(core::Date date, core::Date now, const std::string& localeName, const std::string& zoneName)
{
    UErrorCode status = U_ZERO_ERROR;
    // An empty locale or zone name means the process default.
    const icu::Locale locale = localeName.empty() ? icu::Locale::getDefault() : icu::Locale(localeName.c_str());
    std::unique_ptr<icu::TimeZone> zone(zoneName.empty()
                                            ? icu::TimeZone::createDefault()
                                            : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneName)));
    // ICU's UDate counts milliseconds since the epoch, hence seconds times 1000.
    const auto udate = [](core::Date d) { return static_cast<UDate>(core::secondsSinceEpoch(d) * 1000.0); };
    // The calendar gets a clone of the zone, because the zone itself goes to the formatter below.
    icu::GregorianCalendar calendar(zone->clone(), locale, status);
    calendar.setTime(udate(date), status);
    const int year = calendar.get(UCAL_YEAR, status);
    calendar.setTime(udate(now), status);
    // Both dates are placed in the same zone to compare their years. A date in the current year is
    // shown as month and day; an older one adds the year.
    const bool thisYear = calendar.get(UCAL_YEAR, status) == year;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    // ICU calls do nothing once status holds a failure, so this one check also covers the calendar
    // calls above.
    if (U_FAILURE(status)) {
        return {};
    }
    // The pattern generator turns the skeleton into this locale's own order and punctuation for
    // month, day and year.
    const auto pattern = generator->getBestPattern(icu::UnicodeString(thisYear ? "MMMd" : "yMMMd"), status);
    icu::SimpleDateFormat formatter(pattern, locale, status);
    if (U_FAILURE(status)) {
        return {};
    }
    // adoptTimeZone takes ownership, so the unique_ptr lets go of the zone instead of deleting it.
    formatter.adoptTimeZone(zone.release());
    icu::UnicodeString out;
    formatter.format(udate(date), out);
    std::string text;
    out.toUTF8String(text);
    return QString::fromStdString(text);
}

void ImportSheet::rebuild()
{
    const FocusMark focus = markFocus();
    // Built again from the model on every change: the stages differ in shape.
    for (QWidget* old : {m_header, m_footer}) {
        if (old) {
            // Possibly the sender of the click being handled: it goes later,
            // but out of the sheet now.
            root().removeWidget(old);
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
    }
    // The scroll area is taken out and put back after the new header with stretch 1, so it sits
    // between header and footer and takes the spare height.
    root().removeWidget(&scroll());
    buildHeader();
    root().addWidget(&scroll(), 1);

    // The scroll position is read before the content is replaced and set again after, so a change
    // such as picking a choice does not jump to the top.
    const int scrolled = scroll().verticalScrollBar() ? scroll().verticalScrollBar()->value() : 0;
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("importSheetBody"));
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(22, 2, 22, 14);
    column->setSpacing(16);
    switch (m_model.stage()) {
    case Stage::choosing:
        buildChoosing(*column);
        break;
    case Stage::previewing:
    case Stage::importing:
        buildPreview(*column);
        break;
    case Stage::done:
        buildDone(*column);
        break;
    }
    // An error is shown under whatever stage is built, including the preview after a failed
    // import.
    if (m_model.error()) {
        auto* error = wrapped(q(*m_model.error()), Typo::small(), Palette::danger, m_content);
        error->setObjectName(QStringLiteral("importError"));
        column->addWidget(error);
    }
    column->addStretch(1);
    // The old content goes later, not at once, for the same reason as the header and footer above.
    if (QWidget* previous = scroll().takeWidget()) {
        previous->deleteLater();
    }
    scroll().setWidget(m_content);
    scroll().verticalScrollBar()->setValue(scrolled);
    buildFooter();
    refit();
    // Focus is restored last, once the new widgets exist.
    restoreFocus(focus);
}

void ImportSheet::buildHeader()
{
    m_header = new QWidget(this);
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(22, 22, 22, 14);
    row->setSpacing(10);
    const auto& local = m_model.localStore();
    // The header uses the same icon as the TextExpander card, from the app path that detection
    // found, when there is one.
    row->addWidget(iconView(textExpanderIcon(local ? local->appURL : std::nullopt), 28, m_header));
    auto* titles = new QWidget(m_header);
    auto* column = new QVBoxLayout(titles);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    column->addWidget(new TokenLabel(QStringLiteral("Import Snippets"), Typo::headline(), Palette::ink, titles));
    // Once a plan exists, the subtitle names the format it was read from.
    const QString subtitle = m_model.plan()
        ? QStringLiteral("From ") + sourcePhrase(m_model.plan()->format)
        : QStringLiteral("From TextExpander, Typinator, Espanso, Alfred, Raycast, or a CSV");
    auto* sub = new TokenLabel(subtitle, Typo::caption(), Palette::muted, titles);
    sub->setObjectName(QStringLiteral("importSubtitle"));
    column->addWidget(sub);
    row->addWidget(titles);
    row->addStretch(1);
    root().insertWidget(0, m_header);
}

void ImportSheet::buildChoosing(QVBoxLayout& column)
{
    column.setSpacing(10);
    QWidget* parent = m_content;
    column.addWidget(labelCaption(QStringLiteral("Where are the snippets?"), parent));

    // The Espanso card appears only when the model found match files, and then it is prominent.
    if (m_model.espansoAvailable()) {
        column.addWidget(sourceCard(
            m_model,
            {Source::espanso, new sheet::Symbol(QStringLiteral("folder"), Palette::accent, 20),
             QStringLiteral("Espanso on this computer"),
             QStringLiteral("Your Espanso matches are in ~/.config/espanso. Typlark can import them directly."),
             QStringLiteral("Preview"), [this] { m_model.previewEspanso(); }, true},
            parent));
    }

    const auto& local = m_model.localStore();
    const bool readable = local && local->readableLibrary;
    Card installed{Source::installed,
                   iconView(textExpanderIcon(local ? local->appURL : std::nullopt), 22, parent),
                   QStringLiteral("TextExpander Settings"),
                   local ? q(local->note) : QStringLiteral("Looking…"),
                   std::nullopt,
                   {},
                   true};
    // A readable library gets Preview. A finished detection with nothing readable gets Choose
    // Folder…. While detection is still running the card has no button.
    if (readable) {
        installed.action = QStringLiteral("Preview");
        installed.run = [this] { m_model.previewInstalled(); };
    } else if (local) {
        // No Mac here: the user may bring a copied home or TextExpander folder.
        installed.action = QStringLiteral("Choose Folder…");
        installed.run = [this] { m_model.chooseTextExpanderFolder(); };
    }
    column.addWidget(sourceCard(m_model, std::move(installed), parent));

    QString foundDetail;
    const int found = static_cast<int>(m_model.libraries().size());
    if (!m_model.searched()) {
        foundDetail = QStringLiteral(
            "A library can be anywhere: Dropbox, Google Drive, an old backup. The search looks "
            "through your home folder and mounted drives.");
    } else if (found > 0) {
        foundDetail = QString::number(found) + (found == 1 ? QStringLiteral(" file") : QStringLiteral(" files"))
            + QStringLiteral(" found, newest first.");
    } else {
        foundDetail = QStringLiteral("The search found no TextExpander files.");
    }
    Card search{Source::found,
                new sheet::Symbol(QStringLiteral("magnifyingglass"), Palette::accent, 20),
                QStringLiteral("Search this computer"),
                foundDetail,
                std::nullopt,
                {},
                !readable};
    // No button while a search runs, so a second one cannot be started from here.
    if (!m_model.searching()) {
        search.action = QStringLiteral("Search");
        search.run = [this] { m_model.search(); };
    }
    column.addWidget(sourceCard(m_model, std::move(search), parent));

    if (m_model.searching()) {
        column.addWidget(busyLine(QStringLiteral("Searching…"), QString(), parent));
    }

    if (found > 0) {
        auto* panel = new Panel(Palette::surface, 0, parent);
        panel->contentLayout()->setSpacing(0);
        const auto& libraries = m_model.libraries();
        // At most the first 8 found files are listed.
        const std::size_t shown = std::min<std::size_t>(libraries.size(), 8);
        for (std::size_t i = 0; i < shown; ++i) {
            const auto& library = libraries[i];
            auto* row = new QWidget(panel);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(12, 7, 12, 7);
            line->setSpacing(10);
            line->addWidget(new sheet::Symbol(QStringLiteral("doc.text"), Palette::muted, 16, row));
            auto* texts = new QWidget(row);
            auto* names = new QVBoxLayout(texts);
            names->setContentsMargins(0, 0, 0, 0);
            names->setSpacing(1);
            names->addWidget(oneLine(q(library.url.filename().string()), Typo::body(), Palette::ink, texts));
            names->addWidget(oneLine(q(library.location()), Typo::caption(), Palette::muted, texts));
            line->addWidget(texts, 1);
            line->addWidget(
                new TokenLabel(stamp(library.modified, core::currentDate()), Typo::caption(), Palette::muted, row));
            auto* preview = new Button(QStringLiteral("Preview"), ButtonStyles::secondary, row);
            connect(preview, &QAbstractButton::clicked, row, [this, url = library.url] { m_model.preview(url); });
            line->addWidget(preview);
            panel->addWidget(row, {});
            // A hairline follows every shown row except the last. With 12 found and 8 shown, rows
            // 0 to 6 get one.
            if (library.url != libraries[shown - 1].url) {
                panel->addWidget(new Hairline(false, panel), {});
            }
        }
        column.addWidget(panel);
    }

    column.addWidget(sourceCard(
        m_model,
        {Source::file, new sheet::Symbol(QStringLiteral("doc"), Palette::muted, 20),
         QStringLiteral("A file from another app"),
         QStringLiteral("An export from TextExpander, Typinator, Espanso, Alfred, Raycast, or macOS Text Replacements. "
                        "Any two-column CSV works too."),
         QStringLiteral("Choose File…"), [this] { m_model.chooseFile(); }, false},
        parent));

    if (m_model.reading()) {
        column.addWidget(busyLine(QStringLiteral("Reading…"), QStringLiteral("importReading"), parent));
    }

    // Shown under every choice of source, before anything is read.
    auto* reassurance = new Panel(Palette::tint, 10, parent);
    reassurance->addWidget(wrapped(QStringLiteral("Nothing already in your library is changed or removed. A backup is "
                                                  "taken first, and a snippet whose abbreviation you already have "
                                                  "arrives tagged “duplicate” so you can pick between them."),
                                   Typo::caption(), Palette::ink, reassurance),
                           {});
    column.addWidget(reassurance);
}

void ImportSheet::buildPreview(QVBoxLayout& column)
{
    column.setSpacing(12);
    const auto& plan = m_model.plan();
    if (m_model.reading()) {
        // Read again after an import that failed.
        column.addWidget(busyLine(QStringLiteral("Reading…"), QStringLiteral("importReading"), m_content));
        return;
    }
    // No plan and no reading leaves the preview empty; an error, if there is one, is added by
    // rebuild.
    if (!plan) {
        return;
    }
    QWidget* parent = m_content;
    const int groups = static_cast<int>(plan->groups.size());
    auto* summary = new TokenLabel(QString::number(plan->snippetCount()) + QStringLiteral(" snippets in ")
                                       + QString::number(groups)
                                       + (groups == 1 ? QStringLiteral(" group") : QStringLiteral(" groups"))
                                       + QStringLiteral(" from ") + q(plan->source),
                                   Typo::bodySemibold(), Palette::ink, parent);
    summary->setObjectName(QStringLiteral("importSummary"));
    summary->setWordWrap(true);
    column.addWidget(summary);
    // What the reader left out or brings in differently, said before the
    // user decides.
    for (const auto& notice : plan->notices) {
        auto* line = wrapped(q(notice), Typo::small(), Palette::warnInk, parent);
        line->setObjectName(QStringLiteral("importNotice"));
        column.addWidget(line);
    }

    // The plan's groups, in a list at most 220 tall.
    auto* panel = new Panel(Palette::surface, 0, parent);
    auto* list = new QScrollArea(panel);
    list->setFrameShape(QFrame::NoFrame);
    list->setWidgetResizable(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->viewport()->setAutoFillBackground(false);
    auto* rows = new QWidget;
    rows->setAutoFillBackground(false);
    auto* rowsColumn = new QVBoxLayout(rows);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    rowsColumn->setSpacing(0);
    for (const auto& group : plan->groups) {
        auto* row = new QWidget(rows);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 7, 12, 7);
        line->setSpacing(8);
        line->addWidget(new sheet::Symbol(group.readOnly ? QStringLiteral("lock") : QStringLiteral("folder"),
                                          Palette::muted, 14, row));
        line->addWidget(oneLine(q(group.name), Typo::body(), Palette::ink, row), 1);
        line->addWidget(new TokenLabel(timingPhrase(group.timing), Typo::caption(), Palette::muted, row));
        if (group.readOnly) {
            line->addWidget(new TokenLabel(QStringLiteral("read-only pack"), Typo::caption(), Palette::muted, row));
        }
        line->addSpacing(8);
        line->addWidget(new TokenLabel(QString::number(group.snippets.size()), Typo::mono(), Palette::muted, row));
        rowsColumn->addWidget(row);
        // A hairline follows every group except the last, found by comparing ids with the last
        // group's id.
        if (group.id != plan->groups.back().id) {
            rowsColumn->addWidget(new Hairline(false, rows));
        }
    }
    list->setWidget(rows);
    // Rows that need 300 pixels get a list 220 tall with a fade at the bottom. A shorter list is
    // sized to its rows and has no fade.
    const int listHeight = rows->sizeHint().height();
    list->setFixedHeight(std::min(220, listHeight));
    if (listHeight > 220) {
        scrollFade(*list, Palette::surface, 84);
    }
    panel->addWidget(list, {});
    column.addWidget(panel);

    // How the abbreviations fire.
    auto* choice = new QWidget(parent);
    auto* choiceColumn = new QVBoxLayout(choice);
    choiceColumn->setContentsMargins(0, 0, 0, 0);
    choiceColumn->setSpacing(8);
    choiceColumn->addWidget(labelCaption(QStringLiteral("How should these fire?"), choice));
    // A plan that keeps its own rules offers no choice; its settings are imported as exported.
    if (plan->keepsOwnRules) {
        choiceColumn->addWidget(
            wrapped(QStringLiteral("Settings come across as exported."), Typo::small(), Palette::ink, choice));
    } else {
        const QString prefix = q(m_model.globalPrefix());
        const QString keys = q(m_model.terminatorsMarkup());
        // Only TextExpander's groups say how they fired; other formats come
        // in firing on a space, punctuation or Return.
        const QString literal = plan->format == "TextExpander"
            ? QStringLiteral("Abbreviations stay as written and fire on whatever ends them, the way TextExpander did. "
                             "Nothing in your muscle memory changes.")
            : QStringLiteral("Abbreviations stay as written, with no prefix, and fire on whatever ends them: a "
                             "space, punctuation or Return.");
        choiceColumn->addWidget(choiceRow(
            m_model.keepLiterally(), QStringLiteral("Exactly as they do now"), literal,
            [this] { m_model.setKeepLiterally(true); }, choice));
        const QString title = QStringLiteral("Typlark's way: ")
            + (prefix.isEmpty() ? QStringLiteral("no prefix") : prefix) + QStringLiteral(" then ") + keys;
        // With no prefix, only the firing keys change. With one, the detail says how many
        // abbreviations already start with it, from prefixedCount.
        const QString detail = prefix.isEmpty()
            ? QStringLiteral("Abbreviations fire on ") + keys + QStringLiteral(" instead of any delimiter.")
            : QString::number(m_model.prefixedCount()) + QStringLiteral(" of these already start with ") + prefix
                + QStringLiteral(", so that becomes the global prefix and fires on ") + keys
                + QStringLiteral(". You type the same thing; the prefix stops being stored on every snippet.");
        choiceColumn->addWidget(choiceRow(
            !m_model.keepLiterally(), title, detail, [this] { m_model.setKeepLiterally(false); }, choice));
    }
    column.addWidget(choice);

    // Counted from the plan before import; after the import, the outcome's flagged count is shown
    // instead.
    const int flagged = static_cast<int>(plan->flaggedCount());
    if (flagged > 0) {
        auto* note = wrapped(
            QString::number(flagged)
                + (flagged == 1 ? QStringLiteral(" snippet carries") : QStringLiteral(" snippets carry"))
                + QStringLiteral(" a note: a macro kept as written, a script that needs turning on, or "
                                 "no abbreviation at all. ")
                + (flagged == 1 ? QStringLiteral("It gets") : QStringLiteral("They get"))
                + QStringLiteral(" a “review” tag saying which."),
            Typo::small(), Palette::warnInk, parent);
        note->setObjectName(QStringLiteral("importFlagged"));
        column.addWidget(note);
    }
    // While the import runs, the preview stays up with a busy bar under it.
    if (m_model.stage() == Stage::importing) {
        column.addWidget(busy(parent));
    }
}

void ImportSheet::buildDone(QVBoxLayout& column)
{
    column.setSpacing(10);
    const auto& outcome = m_model.outcome();
    // Without an outcome the body is left empty.
    if (!outcome) {
        return;
    }
    QWidget* parent = m_content;
    auto* head = new QWidget(parent);
    auto* line = new QHBoxLayout(head);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(new sheet::Symbol(QStringLiteral("checkmark.circle.fill"), Palette::success, 18, head));
    auto* summary = new TokenLabel(q(outcome->summary()), Typo::bodySemibold(), Palette::ink, head);
    summary->setObjectName(QStringLiteral("importOutcome"));
    line->addWidget(summary, 1);
    column.addWidget(head);

    auto* panel = new Panel(Palette::surface, 12, parent);
    panel->addWidget(countLine(QStringLiteral("Added"), outcome->added, panel), {});
    panel->addWidget(countLine(QStringLiteral("Already in your library (skipped)"), outcome->skippedIdentical, panel),
                     {});
    panel->addWidget(countLine(QStringLiteral("Same abbreviation, different text (tagged duplicate)"),
                               outcome->duplicateAbbreviations, panel),
                     {});
    panel->addWidget(countLine(QStringLiteral("Carrying a note (tagged review)"), outcome->flagged, panel), {});
    panel->addWidget(countLine(QStringLiteral("Groups created"), outcome->groupsCreated, panel), {});
    panel->addWidget(countLine(QStringLiteral("Groups merged into"), outcome->groupsMerged, panel), {});
    // The backup row appears only when the import reports a backup name.
    if (outcome->backupName) {
        auto* row = new QWidget(panel);
        auto* backup = new QHBoxLayout(row);
        backup->setContentsMargins(0, 0, 0, 0);
        backup->addWidget(new TokenLabel(QStringLiteral("Backup taken first"), Typo::small(), Palette::muted, row));
        backup->addStretch(1);
        backup->addWidget(new TokenLabel(q(*outcome->backupName), Typo::mono(), Palette::muted, row));
        panel->addWidget(row, {});
    }
    column.addWidget(panel);
}

void ImportSheet::buildFooter()
{
    m_footer = new QWidget(this);
    auto* row = new QHBoxLayout(m_footer);
    row->setContentsMargins(22, 14, 22, 22);
    row->setSpacing(10);
    const Stage stage = m_model.stage();
    // Back exists only while previewing, not during the import, and it returns the model to
    // choosing.
    if (stage == Stage::previewing) {
        auto* back = new Button(QStringLiteral("Back"), ButtonStyles::secondary, m_footer);
        back->setObjectName(QStringLiteral("importBack"));
        connect(back, &QAbstractButton::clicked, this, [this] { m_model.reset(); });
        row->addWidget(back);
    }
    row->addStretch(1);
    // Done is the result's one way on, and its default.
    const bool done = stage == Stage::done;
    auto* close = new Button(done ? QStringLiteral("Done") : QStringLiteral("Cancel"),
                             done ? ButtonStyles::primary : ButtonStyles::secondary, m_footer);
    close->setObjectName(QStringLiteral("importClose"));
    // Both Cancel and Done close the sheet through reject.
    connect(close, &QAbstractButton::clicked, this, [this] { reject(); });
    row->addWidget(close);
    // Only Done and Import become the default button; while choosing or importing there is none.
    setDefaultButton(done ? close : nullptr);
    if (stage == Stage::previewing) {
        const auto count = m_model.plan() ? m_model.plan()->snippetCount() : 0;
        auto* run = new Button(QStringLiteral("Import %1 Snippets").arg(count), ButtonStyles::primary, m_footer);
        run->setObjectName(QStringLiteral("importRun"));
        // An empty plan, such as the shell left by a failed import, disables the Import button.
        run->setEnabled(count > 0);
        connect(run, &QAbstractButton::clicked, this, [this] { m_model.runImport(); });
        row->addWidget(run);
        setDefaultButton(run);
    }
    root().addWidget(m_footer);
    // The ring on the default when the sheet is the user's: the focus left
    // with the old footer.
    if (defaultButton() && isActiveWindow() && !m_footer->isAncestorOf(QApplication::focusWidget())) {
        defaultButton()->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace typlark::app
