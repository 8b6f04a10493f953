// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowRegistry.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <vector>

#include "TaskbarHint.h"

namespace typlark::app {

namespace {

// Inset that fitted() keeps free on every side of a screen's available area.
constexpr int screenMargin = 8;

// A widget not yet on a screen falls back to the primary screen. Both can be null, and callers
// then skip placing the window.
QScreen* screenOf(const QWidget* window)
{
    if (QScreen* screen = window->screen()) {
        return screen;
    }
    return QGuiApplication::primaryScreen();
}

// Equal minimum and maximum sizes mean a fixed window: the stored-size restore and
// TYPLARK_WINDOW_SIZE leave it alone.
bool resizable(const QWidget* window)
{
    return window->minimumSize() != window->maximumSize();
}

// Centres the frame, title bar included, on the available area. move() takes the frame's top-left
// corner, so the content lands inside it.
void centre(QWidget* window)
{
    QScreen* screen = screenOf(window);
    if (!screen) {
        return;
    }
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

} // namespace

WindowRegistry::WindowRegistry(QSettings& defaults, std::function<bool()> showInDock, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_showInDock(std::move(showInDock))
{
}

WindowRegistry::~WindowRegistry()
{
    for (const auto& [key, window] : m_windows) {
        window->removeEventFilter(this);
    }
}

// A stored true gives true, and so do a missing key and any text other than "false", such as "0"
// or "no".
bool WindowRegistry::readShowInDock(const QSettings& defaults)
{
    const QVariant value = defaults.value(QStringLiteral("ShowInDock"));
    // QSettings' INI files give back text; only a stored false counts.
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool();
    }
    if (value.typeId() == QMetaType::QString) {
        return value.toString() != QLatin1String("false");
    }
    return true;
}

// Example: available 0,0 1920x1080 leaves an area of 1904x1064. A 800x600 frame fits, so the
// result is none. A 2000x900 frame becomes 1904x900, centred on the available area.
std::optional<QRect> WindowRegistry::fitted(const QRect& frame, const QRect& available)
{
    const QRect area = available.adjusted(screenMargin, screenMargin, -screenMargin, -screenMargin);
    if (frame.width() <= area.width() && frame.height() <= area.height()) {
        return std::nullopt;
    }
    QRect result(frame.topLeft(),
                 QSize(std::min(frame.width(), area.width()), std::min(frame.height(), area.height())));
    result.moveCenter(available.center());
    return result;
}

// Case does not matter, since the value is lowered first. "max" with no known screen asks for
// nothing, and each answer is raised to at least the minimum.
std::optional<QSize> WindowRegistry::photographSize(const QString& value, const QSize& minimum,
                                                    const std::optional<QSize>& screenMaximum)
{
    const QString word = value.toLower();
    if (word.isEmpty()) {
        return std::nullopt;
    }
    if (word == QLatin1String("min")) {
        return minimum;
    }
    if (word == QLatin1String("max")) {
        if (!screenMaximum) {
            return std::nullopt;
        }
        return screenMaximum->expandedTo(minimum);
    }
    // Pieces that are not numbers are dropped. "1280xabcx800" gives 1280 and 800; "x800" gives one
    // number and so none; "1280.9x800" truncates to 1280.
    std::vector<double> numbers;
    for (const QString& piece : word.split(QLatin1Char('x'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const double number = piece.toDouble(&ok);
        if (ok) {
            numbers.push_back(number);
        }
    }
    if (numbers.size() != 2) {
        return std::nullopt;
    }
    return QSize(static_cast<int>(numbers[0]), static_cast<int>(numbers[1])).expandedTo(minimum);
}

// Each step can override the size an earlier one set: first size and centring, taskbar policy,
// restore, fitting to the screen, the environment size, and only then show.
void WindowRegistry::present(QWidget* window)
{
    if (!window) {
        return;
    }
    // m_windows holds windows presented and not yet closed or hidden. m_standardSizes keeps a
    // first size for the window's whole life, so the destroyed connection is made once per window
    // across any number of close and present cycles.
    if (!m_windows.contains(window)) {
        if (!m_standardSizes.contains(window)) {
            // First sight ever: forget the window when it goes.
            connect(window, &QObject::destroyed, this, [this, window] {
                m_windows.erase(window);
                m_standardSizes.erase(window);
            });
        }
        m_windows.emplace(window, window);
        window->installEventFilter(this);
    }
    // Both flags are read before a first size is stored. restore applies only to a window seen
    // before and now hidden, so a window already on screen keeps the size the user gave it.
    const bool restore = m_standardSizes.contains(window) && !window->isVisible();
    const bool first = !m_standardSizes.contains(window);
    if (first) {
        // A window nobody sized yet takes its layout's size before it is
        // placed, so the centring below uses the size it will show at.
        if (!window->testAttribute(Qt::WA_Resized)) {
            window->adjustSize();
        }
        m_standardSizes.emplace(window, window->size());
        centre(window);
    }
    applyTaskbarPolicy(window);
    if (restore) {
        if (resizable(window)) {
            window->resize(m_standardSizes.at(window));
        }
        centre(window);
    }

    // Runs on every present, so a window restored onto a smaller screen still shrinks. fitted()
    // measures the frame, so the frame's border and title bar are taken off before resize(), which
    // sizes the content.
    if (QScreen* screen = screenOf(window)) {
        if (const auto frame = fitted(window->frameGeometry(), screen->availableGeometry())) {
            const QSize chrome = window->frameGeometry().size() - window->size();
            window->resize(frame->size() - chrome);
            centre(window);
        }
    }

    const QString photograph = qEnvironmentVariable("TYPLARK_WINDOW_SIZE");
    if (!photograph.isEmpty() && resizable(window)) {
        QScreen* screen = screenOf(window);
        std::optional<QSize> screenMaximum;
        if (screen) {
            screenMaximum = screen->availableGeometry().size();
        }
        // Raising to 0,0 keeps both sides non-negative when the size hint is invalid.
        const QSize minimum = window->minimumSize().expandedTo(window->minimumSizeHint()).expandedTo(QSize(0, 0));
        if (const auto size = photographSize(photograph, minimum, screenMaximum)) {
            window->resize(*size);
            centre(window);
        }
    }

    if (window->isMinimized()) {
        // Iconic windows count as visible: show() alone leaves them iconic.
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    }
    window->show();
    window->raise();
    window->activateWindow();
    // Held through a QPointer, so bringForward sees null rather than a freed widget once this
    // window is destroyed.
    m_lastPresented = window;
}

// Raises the other windows in list order, then the last presented one, so it ends on top and keeps
// the focus wherever it sits in the list.
void WindowRegistry::bringForward(const std::vector<QWidget*>& windows)
{
    QWidget* top = nullptr;
    for (QWidget* window : windows) {
        if (window == m_lastPresented) {
            top = window;
            continue;
        }
        window->raise();
        window->activateWindow();
    }
    if (top) {
        top->raise();
        top->activateWindow();
    }
}

// With no reader the taskbar entry counts as shown. The setting is written and synced on each
// call, while the hints are redone only when the policy changes.
void WindowRegistry::applyPolicy()
{
    const bool show = m_showInDock ? m_showInDock() : true;
    m_defaults.setValue(QStringLiteral("ShowInDock"), show);
    m_defaults.sync();
    if (!m_mainMenuInstalled && m_mainMenuBuilder) {
        m_mainMenuBuilder();
        m_mainMenuInstalled = true;
    }
    if (m_accessory != !show) {
        setAccessory(!show);
    }
}

// Redoes the hint on every registered window. Windows presented later get the new flag through
// applyTaskbarPolicy in present().
void WindowRegistry::setAccessory(bool accessory)
{
    m_accessory = accessory;
    for (const auto& [key, window] : m_windows) {
        applyTaskbarPolicy(window);
    }
}

void WindowRegistry::applyTaskbarPolicy(QWidget* window) const
{
    setSkipTaskbar(window, m_accessory);
}

bool WindowRegistry::hasOpenWindows() const
{
    // Closed or hidden windows have already left m_windows, so this is true while any registered
    // window is visible.
    return std::any_of(m_windows.begin(), m_windows.end(), [](const auto& entry) { return entry.second->isVisible(); });
}

std::optional<QSize> WindowRegistry::standardSize(const QWidget* window) const
{
    const auto it = m_standardSizes.find(window);
    if (it == m_standardSizes.end()) {
        return std::nullopt;
    }
    return it->second;
}

bool WindowRegistry::isRegistered(const QWidget* window) const
{
    return m_windows.contains(window);
}

// A window's Close and Hide can both come here for one closing. closed() removes the filter and
// the entry, so only the first one is handled.
bool WindowRegistry::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close || event->type() == QEvent::Hide) {
        auto* window = qobject_cast<QWidget*>(watched);
        if (window && m_windows.contains(window) && (event->type() == QEvent::Hide || event->isAccepted())) {
            closed(window);
        }
    }
    return QObject::eventFilter(watched, event);
}

// Only unregisters the window. Its first size stays in m_standardSizes, so the next present()
// restores it.
void WindowRegistry::closed(QWidget* window)
{
    window->removeEventFilter(this);
    m_windows.erase(window);
    // Without a taskbar entry, closing the last window hands the keyboard
    // back to the window that had it before ours instead of leaving an
    // invisible application focused. Checked after the close completes.
    QTimer::singleShot(0, this, [this] {
        // Nothing is done while a registered window is visible or while windows keep a taskbar
        // entry. Only an active window that is no longer visible loses activation.
        if (hasOpenWindows() || !m_accessory) {
            return;
        }
        if (QWidget* active = QApplication::activeWindow()) {
            if (!active->isVisible()) {
                QApplication::setActiveWindow(nullptr);
            }
        }
    });
}

} // namespace typlark::app
