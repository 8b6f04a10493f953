// SPDX-License-Identifier: GPL-3.0-or-later
// The last step: whether expansion can work, where everything is (the tray
// mark, the Search Snippets shortcut with its clashes, the editor, the
// settings), starting at login, and the library folder.
#include <QFile>
#include <QHBoxLayout>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>

#include "app/common/SettingsSection.h"
#include "app/permissions/PermissionState.h"
#include "app/shortcuts/ShortcutConflictMonitor.h"
#include "app/welcome/ListText.h"
#include "app/welcome/WelcomePanes.h"
#include "app/welcome/WelcomeParts.h"
#include "shortcuts/ShortcutScanner.h"
#include "ui/Button.h"
#include "ui/Card.h"
#include "ui/DeckSwitch.h"
#include "ui/Hairline.h"
#include "ui/KeyCap.h"
#include "ui/Masthead.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/Panel.h"
#include "ui/Semicolon.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"

// Q_INIT_RESOURCE cannot be used inside a namespace, hence this global function; the
// function-local static runs it once per process, at the first paint, before any :/menubar path is
// looked up.
static void initMenubarResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(menubar);
        return true;
    }();
    (void)done;
}

namespace typlark::app {

using namespace typlark::ui;

namespace {

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

// The tray's own mark, tinted in the ink colour.
class TrayMark : public QWidget {
public:
    // satisfied picks the usual template, otherwise the no-permission variant.
    TrayMark(bool satisfied, QWidget* parent)
        : QWidget(parent)
        , m_name(satisfied ? QStringLiteral("MenuBarTemplate") : QStringLiteral("MenuBarNoPermissionTemplate"))
    {
        setFixedSize(22, 22);
        setAccessibleName(QStringLiteral("The Typlark mark"));
    }

protected:
    // Falls back from the chosen SVG to the plain template, and if neither resource exists, draws
    // a 7 by 17 semicolon centred in the 22-pixel square.
    void paintEvent(QPaintEvent*) override
    {
        initMenubarResources();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink = tokenColor(*this, Palette::ink);
        QString path = QStringLiteral(":/menubar/%1.svg").arg(m_name);
        if (!QFile::exists(path)) {
            path = QStringLiteral(":/menubar/MenuBarTemplate.svg");
        }
        if (!QFile::exists(path)) {
            Semicolon::paint(p, QRectF((width() - 7) / 2.0, (height() - 17) / 2.0, 7, 17), ink);
            return;
        }
        // The SVG is drawn into a pixmap at device size, then a SourceIn fill keeps its alpha and
        // replaces every colour with ink, so the mark follows the palette. At ratio 2 the pixmap
        // is 44 by 44 and is drawn back over 22 by 22 logical pixels.
        QSvgRenderer renderer(path);
        const qreal ratio = devicePixelRatioF();
        QPixmap pixmap(qCeil(width() * ratio), qCeil(height() * ratio));
        pixmap.fill(Qt::transparent);
        {
            QPainter r(&pixmap);
            r.setRenderHint(QPainter::Antialiasing);
            renderer.render(&r);
            r.setCompositionMode(QPainter::CompositionMode_SourceIn);
            r.fillRect(pixmap.rect(), ink);
        }
        pixmap.setDevicePixelRatio(ratio);
        p.drawPixmap(0, 0, pixmap);
    }

private:
    QString m_name;
};

// Key caps on a warning ground with an amber outline: the keys clash.
class ClashingCaps : public QWidget {
public:
    // The 3-pixel margins leave room around the caps for the rounded warning fill and the outline
    // painted behind them.
    ClashingCaps(const QString& combo, QWidget* parent)
        : QWidget(parent)
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(3, 3, 3, 3);
        layout->addWidget(new KeyCaps(combo, false, this));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        fillRounded(p, QRectF(rect()), 7, tokenColor(*this, Palette::warnSoft));
        strokeInside(p, QRectF(rect()), 7, tokenColor(*this, Palette::amberLine), 1);
    }
};

// The signature string is built from the values the content depends on: whether permissions are
// met and how many, login state and error, the search combo, the owners it clashes with and the
// suggested free combo.
class DonePane final : public RebuiltPane {
public:
    using RebuiltPane::RebuiltPane;

protected:
    QString signature() const override
    {
        // y/n and L/l encode the two booleans, and "-" stands in for no login error, so each state
        // gives a different string.
        QString s = m_state.permissionsSatisfied() ? QStringLiteral("y") : QStringLiteral("n");
        if (auto* permissions = m_state.permissions()) {
            s += QString::number(permissions->satisfiedCount());
        }
        s += m_state.loginEnabled() ? u'L' : u'l';
        s += q(m_state.loginError().value_or("-"));
        if (const auto combo = searchCombo()) {
            s += q(combo->display());
        }
        for (const auto& owner : WelcomeDoneTexts::shortcutOwners(m_hooks.shortcuts)) {
            // A separator after each owner keeps "ab","c" distinct from "a","bc".
            s += q(owner) + u'\x1f';
        }
        if (const auto free = freeCombo()) {
            s += q(free->display());
        }
        return s;
    }

    // Calling refreshLoginItem first means loginCard below reads the fresh loginEnabled() and
    // loginError().
    void build(QWidget* content, QVBoxLayout* column) override
    {
        // Each showing reads the autostart entry again.
        m_state.refreshLoginItem();
        column->setSpacing(16);
        // The masthead says "Done" when everything is granted or there is no permission state to
        // count, otherwise it shows that state's count line.
        const bool all = m_state.permissionsSatisfied();
        PermissionState* permissions = m_state.permissions();
        column->addWidget(
            new Masthead(all || !permissions ? QStringLiteral("Done") : q(permissions->countLine()),
                         all ? QStringLiteral("Typlark Is Running") : QStringLiteral("Typlark Cannot Expand Yet"),
                         nullptr, content));
        // The intro mentions the tray only when one is available; missing permissions replace it
        // with the warning banner.
        if (all) {
            column->addWidget(wrapped(m_hooks.trayAvailable
                                          ? QStringLiteral("It lives in the tray and works the moment you type. Here "
                                                           "is where everything is.")
                                          : QStringLiteral("It works the moment you type. Here is where everything "
                                                           "is."),
                                      Typo::body(), Palette::muted, content));
        } else {
            column->addWidget(missingBanner(content));
        }

        auto* places = new Card(0, content);
        places->contentLayout()->setSpacing(0);
        // The badges share one column, as wide as the widest of them: long
        // key names ("Ctrl Shift Space") would not fit the usual width.
        QWidget* caps = searchCaps(places);
        // Set before any place() or loginCard() call, because both fix their badge box to it: caps
        // 150 wide give 150, and caps 100 wide keep 136.
        m_badgeWidth = std::max(badgeColumn, caps->sizeHint().width());
        // Both branches show the mark, coloured by whether permissions are met; only the title and
        // the detail change.
        if (m_hooks.trayAvailable) {
            places->addWidget(place(new TrayMark(all, places), QStringLiteral("The Mark in the Tray"),
                                    QStringLiteral("Click it for [Settings](typlark://settings), [the "
                                                   "editor](typlark://editor), [the Expansion Log](typlark://log), "
                                                   "and [this tour](typlark://welcome)."),
                                    nullptr, places));
        } else {
            places->addWidget(place(new TrayMark(all, places), QStringLiteral("No Tray on This Desktop"),
                                    WelcomeDoneTexts::noTrayDetail(), nullptr, places));
        }
        places->addWidget(new Hairline(false, places));
        // caps was made with places as parent; place() moves it into its badge box.
        places->addWidget(place(caps, QStringLiteral("Search Snippets"), searchDetail(), switchRow(places), places));
        places->addWidget(new Hairline(false, places));
        // The tray step is prefixed only when a tray exists, otherwise the links stand alone.
        const QString via = m_hooks.trayAvailable ? QStringLiteral("Click the tray mark, then ") : QString();
        places->addWidget(place(new WelcomeSymbol(QStringLiteral("rectangle.and.pencil.and.ellipsis"), Palette::accent,
                                                  QSize(18, 18), 15, places),
                                QStringLiteral("Open the Editor"),
                                via
                                    + QStringLiteral("[Open Editor](typlark://editor) for your groups, their "
                                                     "abbreviations, and their content."),
                                nullptr, places));
        places->addWidget(new Hairline(false, places));
        places->addWidget(
            place(new WelcomeSymbol(QStringLiteral("gearshape"), Palette::accent, QSize(18, 18), 15, places),
                  QStringLiteral("Change How It Behaves"),
                  via
                      + QStringLiteral("[Settings\u2026](typlark://settings) for the prefix, what fires "
                                       "an expansion, appearance, updates, and sync."),
                  nullptr, places));
        column->addWidget(places);
        column->addWidget(loginCard(content));
        // The library row appears only when the hook provides a maker for it.
        if (m_hooks.makeLibraryRow) {
            auto* section = new SettingsSection(QString(), std::nullopt, m_hooks.links, content);
            section->addLine(m_hooks.makeLibraryRow(section));
            column->addWidget(section);
        }
    }

private:
    // The badge column's usual width.
    static constexpr int badgeColumn = 136;

    // Needs both the conflict monitor and the shortcut getter; without either, the badge reads
    // "Not set" and no switch row is offered.
    std::optional<shortcuts::KeyCombo> searchCombo() const
    {
        if (!m_hooks.shortcuts || !m_hooks.searchShortcut) {
            return std::nullopt;
        }
        return m_hooks.searchShortcut();
    }

    // Looked for only when other owners claim keys, so there is no suggestion without a clash.
    // firstFree checks the suggestion list against the current claims, with this app's own ID
    // passed in.
    std::optional<shortcuts::KeyCombo> freeCombo() const
    {
        if (!m_hooks.shortcuts || WelcomeDoneTexts::shortcutOwners(m_hooks.shortcuts).empty()) {
            return std::nullopt;
        }
        return shortcuts::ShortcutScanner::firstFree(shortcuts::KeyCombo::suggestions(), m_hooks.shortcuts->claims(),
                                                     ShortcutConflictMonitor::ownID);
    }

    // The badge goes into a box of the shared width, so every row's text starts at the same x; the
    // stretch under it keeps the badge at the top when the text wraps. below, if given, sits under
    // the detail with 6 pixels of space.
    QWidget* place(QWidget* badge, const QString& title, const QString& detail, QWidget* below, QWidget* parent)
    {
        auto* row = new QWidget(parent);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(16, 11, 16, 11);
        layout->setSpacing(14);
        auto* badgeBox = new QWidget(row);
        badgeBox->setFixedWidth(m_badgeWidth);
        auto* badgeLayout = new QVBoxLayout(badgeBox);
        badgeLayout->setContentsMargins(0, 1, 0, 0);
        badge->setParent(badgeBox);
        badgeLayout->addWidget(badge, 0, Qt::AlignLeft | Qt::AlignTop);
        badgeLayout->addStretch(1);
        layout->addWidget(badgeBox);
        auto* text = new QVBoxLayout;
        text->setSpacing(2);
        text->addWidget(new TokenLabel(title, Typo::bodySemibold(), Palette::ink, row));
        text->addWidget(new LinkedText(detail, Typo::small(), Palette::muted, m_hooks.links, row));
        if (below) {
            below->setParent(row);
            text->addSpacing(6);
            text->addWidget(below, 0, Qt::AlignLeft);
        }
        layout->addLayout(text, 1);
        return row;
    }

    // Three outcomes: no combo gives a muted "Not set", a combo with no other owners gives plain
    // caps, and a clash gives the outlined caps with a tooltip naming the owners.
    QWidget* searchCaps(QWidget* parent) const
    {
        const auto combo = searchCombo();
        if (!combo) {
            return new TokenLabel(QStringLiteral("Not set"), Typo::small(), Palette::muted, parent);
        }
        const QString display = q(combo->display());
        const auto owners = WelcomeDoneTexts::shortcutOwners(m_hooks.shortcuts);
        if (owners.empty()) {
            return new KeyCaps(display, false, parent);
        }
        auto* caps = new ClashingCaps(display, parent);
        caps->setObjectName(QStringLiteral("clashingCaps"));
        caps->setToolTip(q(joinedList(owners)) + QStringLiteral(" also answers to ") + display
                         + QStringLiteral(", so Search Snippets may not open."));
        return caps;
    }

    // The generic text is shown unless there is both a combo and a clash. Owner names are escaped
    // here because the detail goes through LinkedText markup, while the tooltip uses them raw.
    QString searchDetail() const
    {
        const auto owners = WelcomeDoneTexts::shortcutOwners(m_hooks.shortcuts);
        if (!searchCombo() || owners.empty()) {
            return QStringLiteral("Works in any app: a search panel opens over it, and the snippet you pick goes in "
                                  "where you were typing. Change the keys in [Settings \u203A "
                                  "General](typlark://settings/general).");
        }
        std::vector<std::string> shown;
        for (const auto& owner : owners) {
            shown.push_back(WelcomeDoneTexts::escaped(q(owner)).toStdString());
        }
        return QStringLiteral("Taken by ") + q(joinedList(shown))
            + QStringLiteral(", so it may not open. Switch with one click, or pick other keys in [Settings \u203A "
                             "General](typlark://settings/general).");
    }

    // Offered only when there is both a free combo and a current one. The combo is copied into the
    // lambda, so the button adopts the combo found when the pane was built.
    QWidget* switchRow(QWidget* parent)
    {
        const auto free = freeCombo();
        if (!free || !searchCombo()) {
            return nullptr;
        }
        auto* row = new QWidget(parent);
        row->setObjectName(QStringLiteral("useRow"));
        row->setAccessibleName(QStringLiteral("Use ") + q(free->display()));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        auto* use = new Button(QStringLiteral("Use"), PrimaryButtonStyle{}, row);
        const shortcuts::KeyCombo combo = *free;
        QObject::connect(use, &QAbstractButton::clicked, row, [this, combo] { m_hooks.shortcuts->adopt(combo); });
        layout->addWidget(use);
        layout->addWidget(new KeyCaps(q(free->display()), false, row));
        return row;
    }

    // With no permission state the missing list stays empty and is passed to PermissionState::list
    // as is.
    QWidget* missingBanner(QWidget* parent)
    {
        auto* panel = new Panel(Palette::warnSoft, 12, parent);
        auto* row = new QWidget(panel);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        layout->addWidget(
            new WelcomeSymbol(QStringLiteral("exclamationmark.triangle.fill"), Palette::warn, QSize(18, 18), 16, row));
        std::vector<PermissionState::Kind> missing;
        if (auto* permissions = m_state.permissions()) {
            missing = permissions->missing();
        }
        auto* text = wrapped(QStringLiteral("Your desktop has not turned on ") + q(PermissionState::list(missing))
                                 + QStringLiteral(" for Typlark yet, so abbreviations do nothing in other apps."),
                             Typo::small(), Palette::ink, row);
        text->setObjectName(QStringLiteral("missingText"));
        layout->addWidget(text, 1);
        auto* grant = new Button(QStringLiteral("Grant"), SecondaryButtonStyle{}, row);
        grant->setToolTip(QStringLiteral("Back to step 2, where each row has its own Grant button."));
        // Grant only moves back to the permissions pane; the granting itself happens there.
        QObject::connect(grant, &QAbstractButton::clicked, row, [this] { m_state.go(WelcomePane::permissions); });
        layout->addWidget(grant);
        panel->addWidget(row, {});
        return panel;
    }

    // Uses the same margins, spacing and badge width as place(), so this card's text lines up with
    // the rows of the places card.
    QWidget* loginCard(QWidget* parent)
    {
        auto* card = new Card(0, parent);
        auto* row = new QWidget(card);
        row->setObjectName(QStringLiteral("loginCard"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(16, 11, 16, 11);
        layout->setSpacing(14);
        auto* badgeBox = new QWidget(row);
        badgeBox->setFixedWidth(m_badgeWidth);
        auto* badgeLayout = new QVBoxLayout(badgeBox);
        badgeLayout->setContentsMargins(0, 0, 0, 0);
        badgeLayout->addWidget(new WelcomeSymbol(QStringLiteral("power"), Palette::accent, QSize(18, 18), 15, badgeBox),
                               0, Qt::AlignLeft);
        layout->addWidget(badgeBox);
        auto* text = new QVBoxLayout;
        text->setSpacing(2);
        text->addWidget(
            new TokenLabel(QStringLiteral("Start Typlark when you log in"), Typo::bodySemibold(), Palette::ink, row));
        // Outside the proper place, the text points to step 1 and the switch below is disabled.
        if (!m_hooks.properPlace) {
            text->addWidget(new LinkedText(QStringLiteral("Move Typlark to Applications (~/Applications) first, from "
                                                          "[step 1](typlark://welcome), so it starts from there."),
                                           Typo::small(), Palette::muted, m_hooks.links, row));
        } else {
            text->addWidget(wrapped(QStringLiteral("So abbreviations work from the first window after a restart."),
                                    Typo::small(), Palette::muted, row));
        }
        // A login error shows in the danger colour under the explanation.
        if (const auto& error = m_state.loginError()) {
            auto* line = wrapped(q(*error), Typo::caption(), Palette::danger, row);
            line->setObjectName(QStringLiteral("loginError"));
            text->addWidget(line);
        }
        layout->addLayout(text, 1);
        auto* toggle = brandSwitch(QStringLiteral("Start Typlark when you log in"), row);
        toggle->setObjectName(QStringLiteral("loginSwitch"));
        toggle->setChecked(m_state.loginEnabled());
        toggle->setEnabled(m_hooks.properPlace);
        // setChecked runs before this connect, so setting the initial state never calls
        // setLoginItem.
        QObject::connect(toggle, &QAbstractButton::toggled, row, [this](bool on) { m_state.setLoginItem(on); });
        layout->addWidget(toggle, 0, Qt::AlignVCenter);
        card->addWidget(row);
        return card;
    }

    int m_badgeWidth = badgeColumn;
};

} // namespace

// Puts a backslash before backslashes and the markup characters * _ [ ] `, so a name shows as
// typed: "my_app [beta]" becomes "my\_app \[beta\]".
QString WelcomeDoneTexts::escaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\\' || c == u'*' || c == u'_' || c == u'[' || c == u']' || c == u'`') {
            out += u'\\';
        }
        out += c;
    }
    return out;
}

// Removes duplicate owners and keeps the order in which each was first seen; a null monitor gives
// an empty list, which callers take as no clash.
std::vector<std::string> WelcomeDoneTexts::shortcutOwners(const ShortcutConflictMonitor* monitor)
{
    std::vector<std::string> owners;
    if (!monitor) {
        return owners;
    }
    for (const auto& claim : monitor->conflicts()) {
        if (std::find(owners.begin(), owners.end(), claim.owner) == owners.end()) {
            owners.push_back(claim.owner);
        }
    }
    return owners;
}

QString WelcomeDoneTexts::noTrayDetail()
{
    return QStringLiteral("Your desktop shows no tray, so there is no mark to click. Start Typlark again from the "
                          "application launcher and [the editor](typlark://editor) opens.");
}

// The pane is created with the shared state and hooks; its content comes from build().
WelcomePaneView* makeWelcomeDone(WelcomeState& state, const WelcomeHooks& hooks)
{
    return new DonePane(state, hooks);
}

} // namespace typlark::app
