// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/common/RunningAppPicker.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/DeckLineEdit.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/ScrollFade.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"

namespace typlark::app {

namespace {

// An app that reports no name is listed by its id.
QString shownName(const platform::RunningApp& app)
{
    return QString::fromStdString(app.name.empty() ? app.id : app.name);
}

// One running application: icon and name, the whole rectangle clickable.
class PickerRow : public QAbstractButton {
public:
    // The object name is the app id, which chooseRow looks up. The icon label is added only for a
    // non-null icon, and is drawn at the device pixel ratio.
    PickerRow(const platform::RunningApp& app, const QIcon& icon, QWidget* parent)
        : QAbstractButton(parent)
    {
        setObjectName(QString::fromStdString(app.id));
        setText(shownName(app));
        setAccessibleName(text());
        setCursor(Qt::PointingHandCursor);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(6, 4, 6, 4);
        layout->setSpacing(8);
        if (!icon.isNull()) {
            auto* image = new QLabel(this);
            image->setPixmap(icon.pixmap(QSize(18, 18), devicePixelRatioF()));
            image->setFixedSize(18, 18);
            layout->addWidget(image);
        }
        layout->addWidget(new ui::TokenLabel(text(), ui::Typo::body(), ui::Palette::ink, this));
        layout->addStretch(1);
        // With the hover attribute, entering and leaving the row repaints it, which paintEvent
        // needs for its underMouse highlight.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Only the rounded highlight is painted here, and only while hovered or pressed; the icon
        // and name are child widgets.
        if (underMouse() || isDown()) {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(ui::tokenColor(*this, ui::Palette::selection));
            p.drawRoundedRect(QRectF(rect()), 5, 5);
        }
    }
};

} // namespace

RunningAppPicker::RunningAppPicker(Sources sources, std::vector<std::string> excluding,
                                   std::function<void(const std::string&)> choose, QWidget* parent)
    : QFrame(parent)
    , m_sources(std::move(sources))
    , m_excluding(std::move(excluding))
    , m_choose(std::move(choose))
    , m_field(new ui::DeckLineEdit(this))
{
    setObjectName(QStringLiteral("running-app-picker"));
    setFixedWidth(280);
    setAutoFillBackground(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    m_field->setPlaceholderText(QStringLiteral("Filter running apps"));
    m_field->setAccessibleName(QStringLiteral("Filter running apps"));
    // Every edit filters through setQuery; Return goes to submit.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) { setQuery(text); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { submit(); });
    column->addWidget(m_field);

    auto* scroll = new QScrollArea(this);
    scroll->setFixedHeight(240);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget;
    list->setAutoFillBackground(false);
    m_rows = new QVBoxLayout(list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(2);
    // The stretch stays the last item. Rows are inserted before it, and rebuild removes everything
    // but it, so the rows stay packed at the top.
    m_rows->addStretch(1);
    scroll->setWidget(list);
    scroll->viewport()->setAutoFillBackground(false);
    new ui::ScrollFade(*scroll, ui::Palette::paper, 44);
    column->addWidget(scroll);
    // This fills the list at once with an empty query, so every eligible app shows when the picker
    // opens.
    rebuild();
}

std::vector<platform::RunningApp> RunningAppPicker::offered(std::vector<platform::RunningApp> running,
                                                            const std::vector<std::string>& excluding,
                                                            const std::string& ownID, int ownPid, const QString& query)
{
    std::erase_if(running, [&](const platform::RunningApp& app) {
        // An ownPid of 0 skips the process test. Only the name is matched, so an app with an empty
        // name (listed by its id) drops out as soon as the query has text.
        if (app.id.empty() || app.id == ownID || (ownPid != 0 && app.pid == ownPid)) {
            return true;
        }
        if (std::find(excluding.begin(), excluding.end(), app.id) != excluding.end()) {
            return true;
        }
        return !query.isEmpty() && !QString::fromStdString(app.name).contains(query, Qt::CaseInsensitive);
    });
    // Names are UTF-8, so byte order is code-point order.
    std::stable_sort(running.begin(), running.end(),
                     [](const platform::RunningApp& a, const platform::RunningApp& b) { return a.name < b.name; });
    // The sort is by the raw bytes of the name, so "Zed" comes before "alpha", because capital
    // letters sort first.
    return running;
}

// A caller outside the field sets the text here, which fires textChanged and re-enters with equal
// text. Only that second pass stores the query and rebuilds, so each change rebuilds once.
void RunningAppPicker::setQuery(const QString& query)
{
    if (m_field->text() != query) {
        m_field->setText(query); // comes back here through textChanged
        return;
    }
    m_query = query;
    rebuild();
}

void RunningAppPicker::rebuild()
{
    // The running list is fetched anew on every rebuild; without a source, nothing is offered.
    m_shown = offered(m_sources.running ? m_sources.running() : std::vector<platform::RunningApp>{}, m_excluding,
                      m_sources.ownID, m_sources.ownPid, m_query);
    // Everything but the trailing stretch goes. Rows are hidden at once and deleted later, so a
    // row whose click led here outlives this call.
    while (m_rows->count() > 1) {
        QLayoutItem* item = m_rows->takeAt(0);
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    int position = 0;
    for (const platform::RunningApp& app : m_shown) {
        auto* row = new PickerRow(app, m_sources.icon ? m_sources.icon(app) : QIcon(), this);
        const std::string id = app.id;
        // The id is captured by value, because m_shown is replaced on the next rebuild.
        connect(row, &QAbstractButton::clicked, this, [this, id] { m_choose(id); });
        m_rows->insertWidget(position++, row);
    }
}

void RunningAppPicker::submit()
{
    // Rebuilding first checks the pick against what is running now. With zero or several matches,
    // Return does nothing.
    rebuild();
    if (m_shown.size() == 1) {
        m_choose(m_shown.front().id);
    }
}

void RunningAppPicker::chooseRow(const std::string& appID)
{
    // Old rows that rebuild has hidden but not yet deleted carry the same object name, hence the
    // isHidden test. The click runs the same handler a mouse click would.
    for (auto* row : findChildren<QAbstractButton*>()) {
        if (row->objectName() == QString::fromStdString(appID) && !row->isHidden()) {
            row->click();
            return;
        }
    }
}

RunningAppPicker* RunningAppPicker::popUp(QWidget* anchor, Sources sources, std::vector<std::string> excluding,
                                          std::function<void(const std::string&)> choose)
{
    // A Qt::Popup window closes on Escape or on a click outside. Delete-on-close then takes the
    // picker, its child, with it.
    auto* popup = new QFrame(anchor ? anchor->window() : nullptr, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(1, 1, 1, 1);
    // The QPointer turns null once the popup is deleted, so the callback never closes a destroyed
    // frame.
    QPointer<QFrame> closing(popup);
    auto* picker = new RunningAppPicker(
        std::move(sources), std::move(excluding),
        [closing, choose = std::move(choose)](const std::string& id) {
            // The host's popover closes on a pick.
            if (closing) {
                // With delete-on-close, deletion waits for the event loop, so this lambda and
                // choose are still alive when choose runs.
                closing->close();
            }
            choose(id);
        },
        popup);
    layout->addWidget(picker);
    popup->adjustSize();
    if (anchor) {
        // The popup goes four pixels under the anchor's bottom-left corner, in screen coordinates;
        // with no anchor it keeps its default place.
        popup->move(anchor->mapToGlobal(QPoint(0, anchor->height() + 4)));
    }
    popup->show();
    // Focus goes to the field, so typing filters at once.
    picker->m_field->setFocus(Qt::PopupFocusReason);
    return picker;
}

} // namespace typlark::app
