// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shortcuts/ShortcutField.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <map>

#include "app/shortcuts/ShortcutStore.h"
#include "shortcuts/Accelerators.h"
#include "ui/KeyCap.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/Typo.h"

namespace typlark::app {

using namespace typlark::ui;
using shortcuts::KeyCombo;

namespace {

// A function-local static list: each field adds itself in its constructor and removes itself in
// its destructor, so it holds only live fields.
std::vector<ShortcutField*>& registry()
{
    static std::vector<ShortcutField*> fields;
    return fields;
}

// The US layout's shifted symbols, back to their keys.
const std::map<int, char>& shiftedKeys()
{
    // For a shifted symbol Qt reports the symbol, so Ctrl+Shift+1 arrives as Key_Exclam; this maps
    // it back to '1', and Shift stays a modifier.
    static const std::map<int, char> keys{
        {Qt::Key_Exclam, '1'},     {Qt::Key_At, '2'},          {Qt::Key_NumberSign, '3'}, {Qt::Key_Dollar, '4'},
        {Qt::Key_Percent, '5'},    {Qt::Key_AsciiCircum, '6'}, {Qt::Key_Ampersand, '7'},  {Qt::Key_Asterisk, '8'},
        {Qt::Key_ParenLeft, '9'},  {Qt::Key_ParenRight, '0'},  {Qt::Key_Underscore, '-'}, {Qt::Key_Plus, '='},
        {Qt::Key_BraceLeft, '['},  {Qt::Key_BraceRight, ']'},  {Qt::Key_Bar, '\\'},       {Qt::Key_Colon, ';'},
        {Qt::Key_QuoteDbl, '\''},  {Qt::Key_Less, ','},        {Qt::Key_Greater, '.'},    {Qt::Key_Question, '/'},
        {Qt::Key_AsciiTilde, '`'},
    };
    return keys;
}

// Sees every mouse press in the application; any field that is recording and visible stops
// recording when the press falls outside its area.
class ClickAway : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress) {
            const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            for (ShortcutField* field : ShortcutField::all()) {
                if (!field->recording() || !field->isVisible())
                    continue;
                // The field's area is grown by 3 px on each side, so for a 180 by 28 field at
                // (100, 50), presses from (97, 47) through (282, 80) still count as inside.
                const QRect area = QRect(field->mapToGlobal(QPoint(0, 0)), field->size()).adjusted(-3, -3, 3, 3);
                if (!area.contains(global))
                    field->endRecording();
            }
        }
        // Never consumes the press, so the click still goes on to do whatever it would have done.
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// Click focus only, so Tab never lands here. Every change in the store repaints the field,
// whichever shortcut name changed.
ShortcutField::ShortcutField(ShortcutStore& store, std::string name, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_name(std::move(name))
{
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Shortcut"));
    registry().push_back(this);
    m_observer = m_store.changed.connect([this](const std::string&) { update(); });
}

// A field destroyed mid-recording turns the store's recording state off and tells its callback, so
// that state is not left on.
ShortcutField::~ShortcutField()
{
    m_store.changed.disconnect(m_observer);
    auto& fields = registry();
    fields.erase(std::remove(fields.begin(), fields.end(), this), fields.end());
    if (m_recording) {
        m_store.setRecording(false);
        if (onRecordingChanged)
            onRecordingChanged(false);
    }
}

const std::vector<ShortcutField*>& ShortcutField::all()
{
    return registry();
}

QSize ShortcutField::sizeHint() const
{
    return {180, 28};
}

// Lone modifiers and lock keys give none. Ctrl maps to cmd, Alt to option, Shift to shift and Meta
// to control: Ctrl+Shift+1 becomes cmd|shift with "1", Shift+Tab (Backtab) is named "Tab", and
// other keys take Qt's portable name.
std::optional<KeyCombo> ShortcutField::comboFor(int qtKey, Qt::KeyboardModifiers modifiers)
{
    switch (qtKey) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return std::nullopt;
    default:
        break;
    }
    std::uint32_t bits = 0;
    if (modifiers & Qt::ControlModifier)
        bits |= KeyCombo::cmd;
    if (modifiers & Qt::AltModifier)
        bits |= KeyCombo::option;
    if (modifiers & Qt::ShiftModifier)
        bits |= KeyCombo::shift;
    if (modifiers & Qt::MetaModifier)
        bits |= KeyCombo::control;
    std::string name;
    if (const auto it = shiftedKeys().find(qtKey); it != shiftedKeys().end())
        name = std::string(1, it->second);
    else if (qtKey == Qt::Key_Backtab)
        name = "Tab";
    else
        name = QKeySequence(qtKey).toString(QKeySequence::PortableText).toStdString();
    return shortcuts::accelerators::comboNamed(bits, name);
}

// Repeated calls do nothing. Taking focus sends key presses here and lets a later focus loss end
// the recording.
void ShortcutField::startRecording()
{
    if (m_recording)
        return;
    m_recording = true;
    setFocus(Qt::MouseFocusReason);
    m_store.setRecording(true);
    if (onRecordingChanged)
        onRecordingChanged(true);
    update();
}

void ShortcutField::endRecording()
{
    if (!m_recording)
        return;
    m_recording = false;
    m_store.setRecording(false);
    if (onRecordingChanged)
        onRecordingChanged(false);
    update();
}

// A left click toggles recording; other buttons get the default handling.
void ShortcutField::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        if (m_recording)
            endRecording();
        else
            startRecording();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

// When not recording, Space or Return start recording, the keyboard way to do what a click does.
void ShortcutField::keyPressEvent(QKeyEvent* event)
{
    if (!m_recording) {
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) {
            startRecording();
            return;
        }
        QWidget::keyPressEvent(event);
        return;
    }
    // Only these four modifiers count, so a flag such as keypad does not stop Escape, Backspace or
    // Delete from matching.
    const auto mods = event->modifiers()
        & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
    if (mods == Qt::NoModifier && event->key() == Qt::Key_Escape) {
        endRecording();
        return;
    }
    if (mods == Qt::NoModifier && (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)) {
        m_store.setShortcut(m_name, std::nullopt);
        endRecording();
        return;
    }
    // For example, Shift+A has only shift, so it is ignored and recording goes on; Ctrl+A is
    // stored and recording ends.
    const auto combo = comboFor(event->key(), event->modifiers());
    // A lone modifier waits for its key; a key with only Shift, or none,
    // is no shortcut for the whole desktop.
    if (!combo || !(combo->modifiers & (KeyCombo::cmd | KeyCombo::option | KeyCombo::control)))
        return;
    m_store.setShortcut(m_name, combo);
    endRecording();
}

// Any loss of focus ends recording; endRecording() does nothing if none is running.
void ShortcutField::focusOutEvent(QFocusEvent* event)
{
    endRecording();
    QWidget::focusOutEvent(event);
}

QString ShortcutField::shownText() const
{
    if (m_recording)
        return QStringLiteral("Type a shortcut");
    const auto combo = m_store.shortcut(m_name);
    return combo ? QString::fromStdString(combo->display()) : QStringLiteral("Record Shortcut");
}

// While recording, the capsule uses the tint fill and accent border; a stored shortcut is drawn as
// centred key caps; otherwise the centred text is drawn.
void ShortcutField::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    fillRounded(p, shape, -1, tokenColor(*this, m_recording ? Palette::tint : Palette::field));
    strokeInside(p, shape, -1, tokenColor(*this, m_recording ? Palette::accent : Palette::control), 1);

    const auto combo = m_store.shortcut(m_name);
    if (!m_recording && combo) {
        const QStringList caps = KeyCaps::caps(shownText());
        // Starting at minus one spacing gives n cap widths plus n-1 gaps: caps 20 and 30 wide with
        // spacing 4 give -4+24+34 = 54, so in a 180-wide field x starts at 63.
        double width = -KeyCaps::spacing;
        for (const auto& cap : caps)
            width += KeyCap::capSize(cap).width() + KeyCaps::spacing;
        double x = (rect().width() - width) / 2;
        for (const auto& cap : caps) {
            const QSize size = KeyCap::capSize(cap);
            KeyCap::paint(p, QRectF(x, (rect().height() - size.height()) / 2.0, size.width(), size.height()), cap,
                          false, *this);
            x += size.width() + KeyCaps::spacing;
        }
        return;
    }
    p.setFont(Typo::small());
    p.setPen(tokenColor(*this, m_recording ? Palette::accent : Palette::muted));
    p.drawText(rect(), Qt::AlignCenter, shownText());
}

// The static pointer makes any later call do nothing, and nothing is installed before qApp exists;
// the filter is parented to qApp, so it is deleted with it.
void ShortcutFieldClickAway::install()
{
    static ClickAway* filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new ClickAway;
    filter->setParent(qApp);
    qApp->installEventFilter(filter);
}

} // namespace typlark::app
