// SPDX-License-Identifier: GPL-3.0-or-later
#include "UpdateWindow.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "UpdateNotesView.h"
#include "UpdateProgress.h"
#include "UpdateSession.h"
#include "UpdateSite.h"
#include "core/UpdateAvailability.h"
#include "ui/Button.h"
#include "ui/Card.h"
#include "ui/Hairline.h"
#include "ui/Kicker.h"
#include "ui/Masthead.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"
#include "ui/WindowMover.h"

#include "app/windows/ExternalLinks.h"

namespace typlark::app::updates {

using namespace typlark::ui;
using Kind = UpdateStage::Kind;

namespace {

// The window's fixed size in pixels. sideMargin is the inset shared by the masthead, the content
// and the footer.
constexpr int windowWidth = 620;
constexpr int windowHeight = 600;
constexpr int sideMargin = 28;

// Versions are always shown as core::displayVersion formats them.
QString shown(const std::string& version)
{
    return QString::fromStdString(core::displayVersion(version));
}

// The rounded surface the notes sit on.
class NotesPanel : public QWidget {
public:
    explicit NotesPanel(QWidget* parent)
        : QWidget(parent)
    {
        // Expands so the notes panel takes the height left below the cards.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset keeps the 1-pixel edge crisp, and the corners have a 14-pixel
        // radius.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        p.fillPath(path, tokenColor(*this, Palette::surface));
        p.setPen(QPen(tokenColor(*this, Palette::edge), 1));
        p.drawPath(path);
    }
};

// The window's own close button, at its top right: the window draws its
// frame itself, so no window manager adds minimise or maximise to it.
class CloseMark : public QAbstractButton {
public:
    explicit CloseMark(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFixedSize(22, 22);
        // Escape closes from the keyboard; the ring starts on Install.
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
        setAccessibleName(QStringLiteral("Close"));
        setToolTip(QStringLiteral("Close"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A filled circle appears on hover, and a darker one while the button is pressed.
        if (underMouse() || isDown()) {
            p.setPen(Qt::NoPen);
            p.setBrush(tokenColor(*this, isDown() ? Palette::edge : Palette::field));
            p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
        QPen pen(tokenColor(*this, Palette::muted), 1.6);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        const QPointF centre = QRectF(rect()).center();
        // Each arm of the cross reaches 4.5 pixels from the centre along a diagonal, well inside
        // the 22-pixel button.
        constexpr qreal arm = 4.5;
        p.drawLine(centre + QPointF(-arm, -arm), centre + QPointF(arm, arm));
        p.drawLine(centre + QPointF(-arm, arm), centre + QPointF(arm, -arm));
    }
};

// Every muted line is a TokenLabel coloured with the muted token, handed back as a plain QLabel.
QLabel* mutedLine(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new TokenLabel(text, font, Palette::muted, parent);
    return label;
}

} // namespace

UpdateWindow::UpdateWindow(UpdateSession& session, QWidget* parent)
    // Its own frame: a fixed-size window with a close button only. Window
    // managers that ignore the hints for a frame without minimise and
    // maximise (openbox draws them on every frame) have none to draw.
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_session(session)
{
    setWindowTitle(QStringLiteral("Typlark Update"));
    setFixedSize(windowWidth, windowHeight);
    ui::movesWindowFromBackground(*this);
    setAutoFillBackground(true);
    m_column = new QVBoxLayout(this);
    // Room for the edge paintEvent draws.
    m_column->setContentsMargins(1, 1, 1, 1);
    m_column->setSpacing(0);
    m_close = new CloseMark(this);
    // The button is pinned 10 pixels in from the top-right corner, inside the 1-pixel edge: x =
    // 620 - 1 - 10 - 22 = 587. Because the width is fixed, it never needs moving.
    m_close->move(width() - 1 - 10 - m_close->width(), 1 + 10);
    // A click goes through requestClose, the same path as Escape and a close from the window
    // manager.
    connect(m_close, &QAbstractButton::clicked, this, [this] { m_session.requestClose(); });
    // The notes view is made once and stays hidden until a rebuild places it in a notes panel.
    m_notes = new UpdateNotesView(this);
    m_notes->hide();
    // Every change to the session reruns refresh, and the first call builds the initial content.
    connect(&m_session, &UpdateSession::changed, this, [this] { refresh(); });
    refresh();
}

UpdateWindow::~UpdateWindow() = default;

// The flag marks this close as the window's own, so closeEvent accepts it instead of asking the
// session again. It is cleared once close returns.
void UpdateWindow::dismiss()
{
    m_dismissing = true;
    close();
    m_dismissing = false;
}

void UpdateWindow::paintEvent(QPaintEvent*)
{
    // The window's edge, which a frame would otherwise give it.
    QPainter p(this);
    p.setPen(tokenColor(*this, Palette::edge));
    // Adjusted by one pixel because drawRect's outline would otherwise fall outside the right and
    // bottom edges.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void UpdateWindow::closeEvent(QCloseEvent* event)
{
    // A close we did not ask for ourselves (the application quitting) goes
    // through, or it would hold the quit up.
    if (m_dismissing || !event->spontaneous()) {
        event->accept();
        return;
    }
    // The close button never closes the window by itself: the session says
    // what closing means, and the driver closes it in answer.
    event->ignore();
    m_session.requestClose();
}

void UpdateWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        m_session.requestClose();
        return;
    }
    // Return or Enter does nothing unless the current footer has a primary button.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_defaultButton) {
        // The button with the ring, else the default one.
        auto* button = qobject_cast<QAbstractButton*>(focusWidget());
        // A focus widget outside this window, or one that is not a button, falls back to the
        // default button.
        if (!button || !isAncestorOf(button)) {
            button = qobject_cast<QAbstractButton*>(m_defaultButton.data());
        }
        if (button) {
            button->click();
        }
        return;
    }
    // Other keys go to the base class for normal handling.
    QWidget::keyPressEvent(event);
}

// Uses decimal units with locale grouping. 0 gives Zero KB, 1 gives 1 byte, 999 gives 999 bytes,
// 12345 gives 12 KB, 2500000 gives 2.5 MB and 3210000000 gives 3.21 GB.
QString UpdateWindow::byteCount(std::uint64_t bytes)
{
    const QLocale locale;
    if (bytes == 0) {
        return QStringLiteral("Zero KB");
    }
    if (bytes < 1000) {
        return locale.toString(static_cast<qulonglong>(bytes))
            + (bytes == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    }
    const double b = static_cast<double>(bytes);
    if (bytes < 1'000'000) {
        return locale.toString(b / 1e3, 'f', 0) + QStringLiteral(" KB");
    }
    if (bytes < 1'000'000'000) {
        return locale.toString(b / 1e6, 'f', 1) + QStringLiteral(" MB");
    }
    return locale.toString(b / 1e9, 'f', 2) + QStringLiteral(" GB");
}

QString UpdateWindow::progressLine(const UpdateSession& session)
{
    switch (session.stage().kind) {
    case Kind::extracting:
        // Checking the signature and unpacking are reported as one step.
        return QStringLiteral("Checking the signature and unpacking.");
    case Kind::downloading: {
        QString line = byteCount(session.received());
        // The total is added only when it is known, as in 4.2 MB of 18.0 MB. Otherwise just the
        // received count is shown.
        if (session.expected() != 0) {
            line += QStringLiteral(" of ") + byteCount(session.expected());
        }
        return line;
    }
    case Kind::installing:
        return QStringLiteral("Typlark closes and opens again as ") + shown(session.offered())
            + QStringLiteral(" in a moment.");
    // Other stages have no progress line.
    default:
        return {};
    }
}

QString UpdateWindow::kickerText(const UpdateSession& session)
{
    switch (session.stage().kind) {
    case Kind::checking:
        return QStringLiteral("Checking for Updates");
    case Kind::found:
        // An informational item is announced as a new version rather than as an installable
        // update.
        return session.informational() ? QStringLiteral("New Version") : QStringLiteral("Update Available");
    case Kind::downloading:
    case Kind::extracting:
    case Kind::installing:
        // The three working stages share one kicker, and the card heading tells them apart.
        return QStringLiteral("Updating");
    case Kind::ready:
        return QStringLiteral("Ready to Install");
    case Kind::upToDate:
        return QStringLiteral("Up to Date");
    case Kind::failed:
        break;
    }
    // failed shares the final return, which also covers any value outside the enum.
    return QStringLiteral("Update Stopped");
}

QString UpdateWindow::titleText(const UpdateSession& session)
{
    switch (session.stage().kind) {
    case Kind::checking:
        return QStringLiteral("Looking for a newer Typlark");
    case Kind::upToDate:
        return QStringLiteral("You have the newest Typlark");
    case Kind::failed:
        return QStringLiteral("The update did not finish");
    default:
        // Found, downloading, extracting, ready and installing all name the offered version.
        return QStringLiteral("Typlark ") + shown(session.offered());
    }
}

void UpdateWindow::refresh()
{
    // Rebuild only when what is shown changes shape; progress alone only
    // moves the bar and its line, so the notes keep their scroll position.
    const UpdateStage& stage = m_session.stage();
    // The key joins the stage word, the failure sentence, both versions, and one digit for each
    // flag or presence test. Byte counts, the extraction share, the release date itself and the
    // notes' contents are left out. As a result progress never triggers a rebuild, but notes
    // arriving for the first time do.
    const QString shape = QString::fromStdString(stageName(stage) + "\n" + stage.message + "\n" + m_session.offered()
                                                 + "\n" + m_session.current())
        + QString::number(m_session.informational()) + QString::number(m_session.critical())
        + QString::number(m_session.released().has_value()) + QString::number(m_session.notesData().has_value())
        + QString::number(m_session.notesURL().has_value()) + QString::number(m_session.notesFailed());
    if (shape != m_shape) {
        m_shape = shape;
        rebuild();
    }
    if (m_progress) {
        // The bar and line are updated on every change, after any rebuild, so they refer to the
        // current widgets.
        m_progress->setFraction(m_session.fraction());
    }
    if (m_progressLine) {
        m_progressLine->setText(progressLine(m_session));
    }
    if (m_session.notesData()) {
        // Notes are passed on every change, and the view itself skips bytes it already shows.
        m_notes->setNotes(*m_session.notesData(), m_session.notesEncoding(), m_session.notesBaseURL());
    }
}

// Puts a muted kicker heading 9 pixels above a card holding the body.
QWidget* UpdateWindow::makeCard(const QString& heading, QWidget* body)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(9);
    column->addWidget(new Kicker(heading, Palette::muted, false, box), 0, Qt::AlignLeft);
    auto* card = new Card(16, box);
    card->addWidget(body);
    column->addWidget(card);
    return box;
}

QWidget* UpdateWindow::makeNotesArea()
{
    auto* area = new QWidget;
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(9);
    auto* header = new QHBoxLayout;
    header->addWidget(new Kicker(QStringLiteral("What's New"), Palette::muted, false, area));
    header->addStretch(1);
    // The Open button appears only when the session has a notes address, and it opens that address
    // only for http, https or mailto.
    if (const auto& url = m_session.notesURL()) {
        auto* open = new Button(QStringLiteral("Open on ") + QString::fromLatin1(updateSiteHost), LinkButtonStyle{true},
                                area);
        open->setFont(Typo::caption());
        const QUrl target(*url);
        // The URL is captured by value, so the button keeps its target even if the session's
        // address later changes.
        connect(open, &QAbstractButton::clicked, open, [target] {
            if (UpdateNotesView::opensOutside(target)) {
                ExternalLinks::open(target);
            }
        });
        header->addWidget(open);
    }
    column->addLayout(header);
    auto* panel = new NotesPanel(area);
    auto* inside = new QVBoxLayout(panel);
    if (m_session.notesData()) {
        // Margins are tighter around the notes view because the view pads its own page through its
        // default style sheet.
        inside->setContentsMargins(2, 6, 2, 6);
        // The single notes view is moved into this panel. rebuild moves it back to the window
        // before deleting the old content.
        m_notes->setParent(panel);
        inside->addWidget(m_notes);
        m_notes->show();
    } else {
        inside->setContentsMargins(16, 16, 16, 16);
        // Without data, a failed load or a missing notes address counts as missing. Otherwise the
        // notes are taken to be still loading.
        const bool missing = m_session.notesFailed() || !m_session.notesURL();
        inside->addWidget(mutedLine(missing ? QStringLiteral("The notes for this version did not load here.")
                                            : QStringLiteral("Loading the notes\u2026"),
                                    Typo::caption(), panel),
                          0, Qt::AlignTop | Qt::AlignLeft);
        inside->addStretch(1);
    }
    column->addWidget(panel, 1);
    return area;
}

QWidget* UpdateWindow::makeFooter()
{
    auto* footer = new QWidget;
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(sideMargin, 14, sideMargin, 14);
    row->setSpacing(8);
    footer->setMinimumHeight(56);
    // Cleared before the buttons are made, so a stage without a primary button, such as
    // extracting, leaves Return with nothing to press.
    m_defaultButton = nullptr;
    // The member pointer, for example &UpdateSession::onInstall, selects which of the session's
    // actions the button runs.
    auto button = [&](const QString& text, bool primary, UpdateSession::Action UpdateSession::*action) {
        auto* b = new Button(text, primary ? ButtonStyles::primary : ButtonStyles::secondary, footer);
        // The action is read when pressed: the driver may replace it later.
        connect(b, &QAbstractButton::clicked, this, [this, action] {
            const auto run = m_session.*action;
            if (run) {
                run();
            }
        });
        // Each stage's footer has at most one primary button, which becomes the Return target and
        // receives focus.
        if (primary) {
            m_defaultButton = b;
        }
        return b;
    };
    const UpdateStage& stage = m_session.stage();
    switch (stage.kind) {
    case Kind::found:
        // A critical update cannot be skipped.
        if (!m_session.critical()) {
            row->addWidget(button(QStringLiteral("Skip This Version"), false, &UpdateSession::onSkip));
        }
        row->addStretch(1);
        row->addWidget(button(QStringLiteral("Remind Me Later"), false, &UpdateSession::onLater));
        // An informational item offers Learn More in place of Install.
        if (m_session.informational()) {
            row->addWidget(button(QStringLiteral("Learn More \u2197"), true, &UpdateSession::onLearnMore));
        } else {
            row->addWidget(button(QStringLiteral("Install"), true, &UpdateSession::onInstall));
        }
        break;
    case Kind::checking:
    case Kind::downloading:
        row->addStretch(1);
        row->addWidget(button(QStringLiteral("Cancel"), false, &UpdateSession::onCancel));
        break;
    // Extracting and installing have no buttons at all, only a muted status word.
    case Kind::extracting:
        row->addStretch(1);
        row->addWidget(mutedLine(QStringLiteral("Unpacking\u2026"), Typo::mono(), footer));
        break;
    case Kind::ready:
        row->addStretch(1);
        row->addWidget(button(QStringLiteral("Remind Me Later"), false, &UpdateSession::onLater));
        row->addWidget(button(QStringLiteral("Install and Relaunch"), true, &UpdateSession::onInstall));
        break;
    case Kind::installing:
        row->addStretch(1);
        row->addWidget(mutedLine(QStringLiteral("Relaunching\u2026"), Typo::mono(), footer));
        break;
    case Kind::upToDate:
        row->addStretch(1);
        row->addWidget(button(QStringLiteral("OK"), true, &UpdateSession::onClose));
        break;
    case Kind::failed:
        row->addStretch(1);
        row->addWidget(button(QStringLiteral("Close"), false, &UpdateSession::onClose));
        row->addWidget(button(QStringLiteral("Try Again"), true, &UpdateSession::onRetry));
        break;
    }
    return footer;
}

void UpdateWindow::rebuild()
{
    // The notes view survives the rebuild; everything else is made anew.
    m_notes->hide();
    // The view is taken out of the old panel first, because deleting m_content deletes every child
    // widget with it.
    m_notes->setParent(this);
    if (m_content) {
        // Deleting the old content also removes it from m_column, so the new content becomes the
        // column's only item.
        delete m_content.data();
    }
    m_content = new QWidget(this);
    m_column->addWidget(m_content);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The masthead takes its kicker and its title from the current stage.
    auto* masthead = new Masthead(kickerText(m_session), titleText(m_session), nullptr, m_content);
    auto* mastheadBox = new QWidget(m_content);
    auto* mastheadRow = new QVBoxLayout(mastheadBox);
    mastheadRow->setContentsMargins(sideMargin, 22, sideMargin, 0);
    mastheadRow->addWidget(masthead);
    column->addWidget(mastheadBox);

    const Kind kind = m_session.stage().kind;
    // The released-and-current line appears only in stages about a specific offered version, and
    // only if one is set.
    const bool versioned = kind == Kind::found || kind == Kind::downloading || kind == Kind::extracting
        || kind == Kind::ready || kind == Kind::installing;
    if (versioned && !m_session.offered().empty()) {
        QString line;
        if (const auto& released = m_session.released()) {
            // The date becomes milliseconds since the epoch and is formatted in local time. The
            // month abbreviation is always English, followed by the day and a four-digit year,
            // whatever the system locale.
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(released->time_since_epoch()).count();
            line = QStringLiteral("Released ")
                + QLocale(QLocale::English)
                      .toString(QDateTime::fromMSecsSinceEpoch(ms).date(), QStringLiteral("MMM d, yyyy"))
                + QStringLiteral("  \u00b7  ");
        }
        line += QStringLiteral("You have ") + shown(m_session.current());
        auto* label = mutedLine(line, Typo::mono(), m_content);
        // The label's margins line it up with the masthead's side margin.
        label->setContentsMargins(sideMargin, 10, sideMargin, 0);
        column->addWidget(label);
    }

    auto* contentBox = new QWidget(m_content);
    auto* content = new QVBoxLayout(contentBox);
    content->setContentsMargins(sideMargin, 14, sideMargin, 16);
    content->setSpacing(12);
    // Reset on each rebuild so refresh never touches a bar or line from deleted content. Only
    // stages that build a card set them again.
    m_progress = nullptr;
    m_progressLine = nullptr;
    switch (kind) {
    case Kind::checking: {
        auto* body = new QWidget;
        auto* lines = new QVBoxLayout(body);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(10);
        auto* text = new TokenLabel(QStringLiteral("Asking ") + QString::fromLatin1(updateSiteHost)
                                        + QStringLiteral(" for a newer version."),
                                    Typo::body(), Palette::ink, body);
        text->setWordWrap(true);
        lines->addWidget(text);
        // Checking shows an indeterminate bar, since fraction has a value only while downloading
        // or extracting.
        m_progress = new UpdateProgress(body);
        lines->addWidget(m_progress);
        content->addWidget(makeCard(QStringLiteral("Reading the Feed"), body));
        content->addStretch(1);
        break;
    }
    case Kind::found:
    case Kind::ready:
        // Found and ready show only the notes, which take all the remaining height.
        content->addWidget(makeNotesArea(), 1);
        break;
    case Kind::downloading:
    case Kind::extracting:
    case Kind::installing: {
        auto* body = new QWidget;
        auto* lines = new QVBoxLayout(body);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(10);
        m_progress = new UpdateProgress(body);
        lines->addWidget(m_progress);
        m_progressLine = mutedLine(progressLine(m_session), Typo::mono(), body);
        lines->addWidget(m_progressLine);
        const QString heading = kind == Kind::downloading ? QStringLiteral("Downloading")
            : kind == Kind::extracting                    ? QStringLiteral("Unpacking")
                                                          : QStringLiteral("Installing");
        content->addWidget(makeCard(heading, body));
        // The notes stay below the progress card so they can still be read during the work.
        content->addWidget(makeNotesArea(), 1);
        break;
    }
    case Kind::upToDate: {
        auto* text = new TokenLabel(shown(m_session.current())
                                        + QStringLiteral(" is the newest version. Typlark checks once a day, and its "
                                                         "menu says when there is a new one."),
                                    Typo::body(), Palette::ink);
        text->setWordWrap(true);
        // The up-to-date card names the running version, not an offered one.
        content->addWidget(makeCard(QStringLiteral("Nothing Newer"), text));
        content->addStretch(1);
        break;
    }
    case Kind::failed: {
        auto* body = new QWidget;
        auto* lines = new QVBoxLayout(body);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(10);
        auto* message = new TokenLabel(QString::fromStdString(m_session.stage().message), Typo::body(), Palette::ink,
                                       body);
        message->setWordWrap(true);
        // The failure sentence is selectable so it can be copied.
        message->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        lines->addWidget(message);
        auto* reassurance = mutedLine(QStringLiteral("The version you have is untouched and keeps working."),
                                      Typo::caption(), body);
        reassurance->setWordWrap(true);
        lines->addWidget(reassurance);
        content->addWidget(makeCard(QStringLiteral("What Happened"), body));
        content->addStretch(1);
        break;
    }
    }
    column->addWidget(contentBox, 1);
    // A hairline separates the content from the footer. The footer is built last so that its
    // default button exists before focus is set below.
    column->addWidget(new Hairline(false, m_content));
    column->addWidget(makeFooter());
    m_content->show();
    // Raised so the close button, which was made before the content, stays above the new widgets.
    m_close->raise();
    // The ring starts on the default button (Install), never on Skip.
    if (m_defaultButton) {
        m_defaultButton->setFocus(Qt::OtherFocusReason);
    }
}

// present, when set, replaces the plain show as the way the window is put on screen.
UpdateWindowController::UpdateWindowController(UpdateSession& session, std::function<void(QWidget*)> present)
    : m_session(session)
    , m_present(std::move(present))
{
}

UpdateWindowController::~UpdateWindowController() = default;

void UpdateWindowController::show()
{
    if (!m_window) {
        // The window is made on the first show and kept afterwards, so later shows reuse it with
        // its current state.
        m_window = std::make_unique<UpdateWindow>(m_session);
    }
    if (m_present) {
        // The callback receives the window pointer and decides how to show it, while the
        // controller keeps ownership.
        m_present(m_window.get());
    } else {
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
    }
}

bool UpdateWindowController::isVisible() const
{
    // False before the first show.
    return m_window && m_window->isVisible();
}

void UpdateWindowController::close()
{
    if (m_window) {
        // Does nothing before the first show. Otherwise the window object is kept for a later
        // show.
        m_window->dismiss();
    }
}

} // namespace typlark::app::updates
