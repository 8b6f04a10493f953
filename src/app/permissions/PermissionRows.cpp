// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/permissions/PermissionRows.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "app/menubar/MenuSymbols.h"
#include "ui/Button.h"
#include "ui/Hairline.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/Panel.h"
#include "ui/StatusPill.h"
#include "ui/SymbolIcons.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"

namespace typlark::app {

using namespace typlark::ui;
using Kind = PermissionState::Kind;
using Status = PermissionState::Status;

namespace {

// Builds the permission rows and the competitor warning from a PermissionState as it stands when
// each widget is built. The PermissionRows constructor asks shownKinds which rows to make, reads
// each kind's status once and hands it to rowBody. rowBody lays out an icon, the name, the purpose
// and any note on the left, then a status pill, then a column of Grant, Settings and Relaunch
// buttons. The small helpers map kind and status to a symbol, tone and colours. Buttons call back
// into PermissionState or the relaunch action; the widgets never update themselves, so the owner
// rebuilds them when the state changes.
QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

// A symbol drawn in one colour in a fixed square.
class SymbolView : public QWidget {
public:
    // Box and glyph are separate sizes: the widget is box by box and the symbol is painted glyph
    // by glyph in its middle, so 24 and 16 leave a 4-pixel margin on every side.
    SymbolView(const QString& symbol, const DynamicColor& color, int box, int glyph, QWidget* parent)
        : QWidget(parent)
        , m_symbol(symbol)
        , m_color(color)
        , m_glyph(glyph)
    {
        setFixedSize(box, box);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Centres the glyph square, keeping fractional halves: a 24-pixel widget with a 16-pixel
        // glyph starts at (4, 4), and a 23-pixel one would start at 3.5.
        const QRectF r((width() - m_glyph) / 2.0, (height() - m_glyph) / 2.0, m_glyph, m_glyph);
        // The DynamicColor is resolved through tokenColor against this widget on every paint, not
        // once when the view is built.
        paintMenuSymbol(p, m_symbol, r, tokenColor(*this, m_color));
    }

private:
    QString m_symbol;
    DynamicColor m_color;
    int m_glyph;
};

QString symbolOf(Kind kind)
{
    switch (kind) {
    case Kind::inputMonitoring:
        return QStringLiteral("keyboard");
    case Kind::accessibility:
        return QStringLiteral("text.cursor");
    case Kind::postEvent:
        return QStringLiteral("arrow.right.doc.on.clipboard");
    }
    // Reached only when kind holds a value outside the three cases, giving an empty symbol name.
    return {};
}

Tone toneOf(Kind kind, Status status)
{
    switch (status) {
    case Status::granted:
        return Tone::success;
    case Status::asking:
        return Tone::info;
    case Status::notGranted:
        // A refused Send Keystrokes permission is optional, so it shows as a warning; a missing
        // required permission shows as danger.
        return kind == Kind::postEvent ? Tone::warn : Tone::danger;
    }
    return Tone::neutral;
}

DynamicColor iconColor(Kind kind, Status status)
{
    switch (status) {
    case Status::granted:
        return Palette::success;
    case Status::asking:
        return Palette::accent;
    case Status::notGranted:
        // Same split as the pill tone: warn for the optional postEvent row, accent for a missing
        // required one.
        return kind == Kind::postEvent ? Palette::warn : Palette::accent;
    }
    return Palette::accent;
}

DynamicColor panelTint(Kind kind, Status status)
{
    // Only granted rows and a refused postEvent row get a tinted panel; every other case, asking
    // included, uses the plain surface.
    if (status == Status::granted) {
        return Palette::successSoft;
    }
    if (status == Status::notGranted && kind == Kind::postEvent) {
        return Palette::warnSoft;
    }
    return Palette::surface;
}

DynamicColor noteColor(Status status)
{
    // Only called when note() returned text, which never happens for granted, so the choice is
    // between asking (link colour) and notGranted (warnInk).
    return status == Status::asking ? Palette::link : Palette::warnInk;
}

TokenLabel* wrapped(const QString& text, const QFont& font, const DynamicColor& color, QWidget* parent)
{
    auto* label = new TokenLabel(text, font, color, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

QString PermissionRows::pillText(Kind kind, Status status)
{
    switch (status) {
    case Status::granted:
        return QStringLiteral("Granted");
    case Status::asking:
        return QStringLiteral("Asking\u2026");
    case Status::notGranted:
        // The optional permission reads "Off" rather than "Not Granted", matching its softer warn
        // tone.
        return kind == Kind::postEvent ? QStringLiteral("Off") : QStringLiteral("Not Granted");
    }
    return {};
}

std::vector<Kind> PermissionRows::shownKinds(const PermissionState& permissions)
{
    // The two required kinds always come first, in this order; postEvent is appended only while
    // postEventRefused holds, so there are normally two rows.
    std::vector<Kind> kinds{Kind::inputMonitoring, Kind::accessibility};
    if (permissions.postEventRefused()) {
        kinds.push_back(Kind::postEvent);
    }
    return kinds;
}

PermissionRows::PermissionRows(PermissionState& permissions, bool boxed, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_permissions(permissions)
    , m_actions(std::move(actions))
{
    auto* list = new QVBoxLayout(this);
    list->setContentsMargins(0, 0, 0, 0);
    // Boxed rows are separate panels with 10-pixel gaps; unboxed rows sit flush and rely on the
    // hairlines and the 12-pixel padding added below.
    list->setSpacing(boxed ? 10 : 0);
    bool first = true;
    for (const Kind kind : shownKinds(permissions)) {
        const Status status = permissions.status(kind);
        // A hairline goes between unboxed rows only, never before the first, so three rows get two
        // hairlines.
        if (!boxed && !first) {
            list->addWidget(new Hairline(false, this));
        }
        first = false;
        // The status read above feeds both the panel tint and the row body, so the two always
        // agree within one build.
        QWidget* body = rowBody(kind, status);
        if (boxed) {
            auto* panel = new Panel(panelTint(kind, status), 14, this);
            panel->addWidget(body, {});
            list->addWidget(panel);
        } else {
            auto* holder = new QWidget(this);
            auto* pad = new QVBoxLayout(holder);
            pad->setContentsMargins(0, 12, 0, 12);
            pad->addWidget(body);
            list->addWidget(holder);
        }
    }
}

QWidget* PermissionRows::rowBody(Kind kind, Status status)
{
    auto* body = new QWidget(this);
    // Gives the whole row the permission's name for assistive technologies.
    body->setAccessibleName(q(PermissionState::name(kind)));
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);

    row->addWidget(new SymbolView(symbolOf(kind), iconColor(kind, status), 24, 16, body), 0, Qt::AlignTop);

    auto* text = new QVBoxLayout;
    text->setSpacing(3);
    text->addWidget(new TokenLabel(q(PermissionState::name(kind)), Typo::bodySemibold(), Palette::ink, body));
    text->addWidget(wrapped(q(PermissionState::purpose(kind)), Typo::small(), Palette::muted, body));
    if (kind == Kind::accessibility) {
        text->addWidget(wrapped(QStringLiteral("Also lets Typlark type into apps that refuse the swap."), Typo::small(),
                                Palette::muted, body));
    }
    // A note exists only while asking, or when not granted after a grant was attempted for this
    // kind.
    if (const auto note = m_permissions.note(kind)) {
        text->addWidget(wrapped(q(*note), Typo::small(), noteColor(status), body));
    }
    row->addLayout(text, 1);

    auto* pill = new StatusPill(pillText(kind, status), toneOf(kind, status), true, 132, body);
    row->addWidget(pill, 0, Qt::AlignTop);

    auto* actionsHolder = new QWidget(body);
    // A fixed 124-pixel action column keeps the pills lined up across rows, whichever buttons each
    // row has.
    actionsHolder->setFixedWidth(124);
    auto* column = new QVBoxLayout(actionsHolder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // Busy while any kind is being requested, not only this one; PermissionState::grant ignores
    // calls during a request, so every Grant button is disabled then.
    const bool busy = m_permissions.requesting().has_value();
    // Granted rows have no Grant button; an asking row keeps a disabled "Asking…" button in its
    // place.
    if (status != Status::granted) {
        auto* grant = new Button(status == Status::asking ? QStringLiteral("Asking\u2026")
                                                          : QStringLiteral("Grant\u2026"),
                                 PrimaryButtonStyle{}, actionsHolder);
        grant->setEnabled(!busy);
        connect(grant, &QAbstractButton::clicked, this, [this, kind] { m_permissions.grant(kind); });
        column->addWidget(grant, 0, Qt::AlignRight);
    }
    // Only where the desktop has settings for it: a link that opens nothing
    // is worse than none.
    if (m_permissions.canOpen(kind)) {
        auto* settings = new Button(QStringLiteral("Settings\u2026"), LinkButtonStyle{false}, actionsHolder);
        settings->setFont(Typo::caption());
        connect(settings, &QAbstractButton::clicked, this, [this, kind] {
            // While the permission is missing and no request runs, the link starts the grant flow
            // like Grant does; otherwise it opens the settings pane from paneFor.
            if (m_permissions.status(kind) != Status::granted && !m_permissions.requesting()) {
                m_permissions.grant(kind);
            } else {
                m_permissions.open(PermissionState::paneFor(kind));
            }
        });
        column->addWidget(settings, 0, Qt::AlignRight);
    }
    // The relaunch action may be empty, so the click handler checks it before calling.
    if (m_permissions.offersRelaunch(kind)) {
        auto* relaunch = new Button(QStringLiteral("Relaunch Typlark"), LinkButtonStyle{false}, actionsHolder);
        relaunch->setFont(Typo::caption());
        relaunch->setToolTip(QStringLiteral(
            "Settings says Typlark is on, but this process still cannot listen. A fresh launch reads the grant."));
        connect(relaunch, &QAbstractButton::clicked, this, [this] {
            if (m_actions.relaunch) {
                m_actions.relaunch();
            }
        });
        column->addWidget(relaunch, 0, Qt::AlignRight);
    }
    // The stretch keeps the buttons at the top of the column when the text beside them is taller.
    column->addStretch(1);
    row->addWidget(actionsHolder, 0, Qt::AlignTop);
    return body;
}

// The competitor's name is spliced into both the warning sentence and the button label, giving for
// example "Quit " followed by that name.
CompetitorBanner::CompetitorBanner(const QString& competitor, std::function<void()> quit, QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = new Panel(Palette::warnSoft, 12, this);
    auto* content = new QWidget(panel);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), Palette::warn, 18, 16, content));
    row->addWidget(wrapped(competitor
                               + QStringLiteral(" is running too, so both expand the same abbreviations. Quit it, and "
                                                "turn it off in your startup applications so it stays off."),
                           Typo::small(), Palette::ink, content),
                   1);
    auto* button = new Button(QStringLiteral("Quit ") + competitor, SecondaryButtonStyle{}, content);
    // The callback is copied into the handler and checked at click time, so an empty one makes the
    // button do nothing.
    connect(button, &QAbstractButton::clicked, this, [quit] {
        if (quit) {
            quit();
        }
    });
    row->addWidget(button, 0, Qt::AlignVCenter);
    panel->addWidget(content, {});
    outer->addWidget(panel);
}

} // namespace typlark::app
