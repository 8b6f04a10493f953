// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/permissions/PermissionWindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QPainter>
#include <QVBoxLayout>

#include "app/menubar/StatusItemController.h"
#include "app/windows/SheetKeys.h"
#include "ui/Button.h"
#include "ui/Masthead.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/Panel.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"
#include "ui/WindowMover.h"

namespace typlark::app {

using namespace typlark::ui;
using Kind = PermissionState::Kind;

namespace {

// Shows the permissions window: a header, any blocked reason, a competitor banner, the boxed
// permission rows, a hint panel and a footer, all held in one content widget that is rebuilt
// whole. A PermissionState observer and a recheck timer both call refreshContent, which rebuilds
// only when signature, a string summing up everything shown, differs from the last build. The
// timer runs only after startRechecking and stops on hide or an accepted close; each tick
// refreshes the state, rechecks the competitor and refreshes the content. The content is 740
// pixels wide.
constexpr int windowWidth = 740;

class IconView : public QWidget {
public:
    explicit IconView(QWidget* parent)
        : QWidget(parent)
    {
        // A 44-pixel square with an empty accessible name.
        setFixedSize(44, 44);
        setAccessibleName({});
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The brand icon is painted to fill the whole widget.
        StatusItemController::brandIcon().paint(&p, rect());
    }
};

} // namespace

QString PermissionWindow::kickerText(const PermissionState& permissions)
{
    if (permissions.allSatisfied()) {
        return QStringLiteral("Permissions");
    }
    // The kicker reads "1 of 2" or "0 of 2" until both required kinds are granted, then
    // "Permissions".
    return QString::number(permissions.satisfiedCount()) + QStringLiteral(" of 2");
}

QString PermissionWindow::titleText(const PermissionState& permissions)
{
    // Chosen by the number of required kinds granted: 2, 1, or anything else, which in practice is
    // 0.
    switch (permissions.satisfiedCount()) {
    case 2:
        return QStringLiteral("Typlark Is Ready");
    case 1:
        return QStringLiteral("One to Go");
    default:
        return QStringLiteral("Two Things from the Desktop");
    }
}

PermissionWindow::PermissionWindow(PermissionState& permissions, Dependencies dependencies, QWidget* parent)
    : EscapableWindow(parent, Qt::Window)
    , m_permissions(permissions)
    , m_deps(std::move(dependencies))
{
    setWindowTitle(QStringLiteral("Typlark Permissions"));
    setAutoFillBackground(true);
    ui::movesWindowFromBackground(*this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The window takes its content's size, so each rebuild resizes it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    if (m_deps.makeMainMenu) {
        layout->setMenuBar(m_deps.makeMainMenu(this));
    }
    m_timer.setInterval(static_cast<int>(recheckInterval.count()));
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    // State changes, including those started by buttons inside the current content, rebuild
    // through this observer, which is why build defers deleting the old content.
    m_observer = m_permissions.addObserver([this] { refreshContent(); });
    // The first build always happens, because m_content is still null.
    refreshContent();
    new SheetKeys(
        *this,
        [this] {
            // Escape closes the window only when no sheet or child window is open; Return clicks
            // m_default, the Done button.
            if (!hasSheet() && !hasVisibleChildWindow()) {
                close();
            }
        },
        [this] {
            if (m_default) {
                m_default->click();
            }
        });
}

PermissionWindow::~PermissionWindow()
{
    m_permissions.removeObserver(m_observer);
}

void PermissionWindow::startRechecking()
{
    m_timer.start();
}

void PermissionWindow::tick()
{
    // The listen tap is probed on each tick only once Keyboard Listening has been attempted.
    m_permissions.refresh(m_permissions.attempted().contains(Kind::inputMonitoring));
    if (m_deps.recheckCompetitor) {
        m_deps.recheckCompetitor();
    }
    refreshContent();
}

void PermissionWindow::closeEvent(QCloseEvent* event)
{
    EscapableWindow::closeEvent(event);
    // The timer stops only when the close is accepted, so a refused close keeps rechecking.
    if (event->isAccepted()) {
        m_timer.stop();
    }
}

void PermissionWindow::hideEvent(QHideEvent* event)
{
    EscapableWindow::hideEvent(event);
    m_timer.stop();
}

QString PermissionWindow::signature() const
{
    QString s;
    for (const Kind kind : PermissionState::allKinds) {
        // Each kind adds its status number, its note or "-", and "r" or "." for a relaunch offer;
        // any change in these, the flags, the competitor name or the fire key triggers a rebuild.
        s += QString::number(static_cast<int>(m_permissions.status(kind)));
        s += QString::fromStdString(m_permissions.note(kind).value_or("-"));
        s += m_permissions.offersRelaunch(kind) ? u'r' : u'.';
    }
    s += m_permissions.postEventRefused() ? u'p' : u'.';
    s += m_permissions.requesting() ? u'q' : u'.';
    if (m_deps.competitor) {
        s += m_deps.competitor().value_or(QString());
    }
    if (m_deps.fireKey) {
        s += m_deps.fireKey();
    }
    return s;
}

void PermissionWindow::refreshContent()
{
    const QString now = signature();
    // Skips the rebuild when nothing shown would change; the null check makes the first call build
    // even though m_shown starts empty.
    if (m_content && now == m_shown) {
        return;
    }
    m_shown = now;
    build();
}

void PermissionWindow::build()
{
    if (m_content) {
        // Later: the old content may hold the button whose click led here.
        m_content->hide();
        // Detaching takes the old content out of the window at once so the new content replaces
        // it, while deleteLater frees it after the current event finishes.
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    auto* content = new QWidget(this);
    content->setFixedWidth(windowWidth);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(22, 22, 22, 22);
    stack->setSpacing(18);

    // Read once per build; it decides the intro text, the hint panel, Re-check, the count line and
    // Open Editor.
    const bool all = m_permissions.allSatisfied();

    // Header.
    auto* header = new QVBoxLayout;
    header->setSpacing(12);
    header->addWidget(
        new Masthead(kickerText(m_permissions), titleText(m_permissions), new IconView(content), content));
    auto* intro = new TokenLabel(
        all ? QStringLiteral("Both are granted: Typlark notices the keys you press and reaches the field you type "
                             "in. Type an abbreviation in any app, or open the editor to see your snippets.")
            : QStringLiteral("Typlark watches for your abbreviations and replaces them where you are typing. It "
                             "needs two things from the desktop for that: to notice the keys you press, and to reach "
                             "the field you type in. Click Grant on a row; this window stays put and updates on its "
                             "own."),
        Typo::body(), Palette::muted, content);
    intro->setWordWrap(true);
    header->addWidget(intro);
    stack->addLayout(header);

    // Why nothing can be granted in this session.
    const std::string blocked = m_permissions.blockedReason();
    if (!blocked.empty()) {
        auto* panel = new Panel(Palette::dangerSoft, 12, content);
        auto* line = new TokenLabel(QString::fromStdString(blocked), Typo::small(), Palette::ink, panel);
        line->setWordWrap(true);
        panel->addWidget(line, {});
        stack->addWidget(panel);
    }

    if (m_deps.competitor) {
        if (const auto name = m_deps.competitor()) {
            stack->addWidget(new CompetitorBanner(*name, m_deps.quitCompetitor, content));
        }
    }

    // Boxed rows, with the relaunch action passed through as the rows' only action.
    stack->addWidget(new PermissionRows(m_permissions, true, {m_deps.relaunch}, content));

    if (!all) {
        auto* panel = new Panel(Palette::tint, 12, content);
        auto* label = new TokenLabel(QStringLiteral("When both are on"), Typo::labelTyped(), Palette::link, panel);
        panel->addWidget(label);
        // Falls back to "[[Tab]]" when no fire-key callback is supplied.
        const QString fire = m_deps.fireKey ? m_deps.fireKey() : QStringLiteral("[[Tab]]");
        const QString text = QStringLiteral("Both rows read Granted, the mark in the tray loses its warning badge, "
                                            "and typing an abbreviation followed by ")
            + fire
            + QStringLiteral(" replaces it with the snippet. Each row updates on its own when the desktop allows "
                             "it; no relaunch.");
        panel->addWidget(new LinkedText(text, Typo::small(), Palette::ink, m_deps.inAppLinks, panel), {});
        panel->contentLayout()->setSpacing(4);
        stack->addWidget(panel);
    }

    auto* footer = new QHBoxLayout;
    footer->setSpacing(12);
    if (!all) {
        auto* recheck = new Button(QStringLiteral("Re-check"), SecondaryButtonStyle{}, content);
        // Re-check also probes the throwaway listen tap.
        connect(recheck, &QAbstractButton::clicked, this, [this] { m_permissions.refresh(true); });
        footer->addWidget(recheck);
    }
    footer->addStretch(1);
    if (!all) {
        footer->addWidget(
            new TokenLabel(QString::fromStdString(m_permissions.countLine()), Typo::small(), Palette::muted, content));
    }
    if (all && m_deps.openEditor) {
        // The next step once both are on: the window never ends in Done alone.
        auto* editor = new Button(QStringLiteral("Open Editor"), SecondaryButtonStyle{}, content);
        editor->setObjectName(QStringLiteral("openEditor"));
        connect(editor, &QAbstractButton::clicked, this, [this] {
            m_deps.openEditor();
            // Opens the editor first, then closes this window.
            close();
        });
        footer->addWidget(editor);
    }
    auto* done = new Button(QStringLiteral("Done"), PrimaryButtonStyle{}, content);
    connect(done, &QAbstractButton::clicked, this, [this] { close(); });
    footer->addWidget(done);
    // The Done button of the latest build is the one Return clicks.
    m_default = done;
    stack->addLayout(footer);

    layout()->addWidget(content);
    m_content = content;
    content->show();
    // Resizes the window to the newly shown content.
    adjustSize();
    // The ring starts on the primary button, which Return presses too.
    done->setFocus(Qt::OtherFocusReason);
}

} // namespace typlark::app
