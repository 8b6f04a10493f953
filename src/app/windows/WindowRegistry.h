// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QSettings;
class QWidget;

namespace typlark::app {

// The one door through which the application's windows come on screen. It
// gives a window shown again the size it had when first shown, keeps windows
// on the screen, and owns the taskbar policy: whether Typlark's windows get a
// taskbar entry ("ShowInDock", mirrored into the user defaults so the next
// launch knows it before the library loads).
class WindowRegistry : public QObject {
    Q_OBJECT
public:
    // showInDock reads the library's setting.
    WindowRegistry(QSettings& defaults, std::function<bool()> showInDock, QObject* parent = nullptr);
    ~WindowRegistry() override;

    // Registers the window, restores its first size when it is shown again,
    // keeps it on screen, applies TYPLARK_WINDOW_SIZE, raises and focuses it.
    void present(QWidget* window);
    // Brings these shown windows to the front, the one presented last on top
    // and focused: a forwarded request presents its window before the
    // activation that follows it comes, and must stay in front.
    void bringForward(const std::vector<QWidget*>& windows);
    // Mirrors the setting into "ShowInDock", installs the main menu once and
    // gives every window the taskbar policy.
    void applyPolicy();
    bool hasOpenWindows() const;
    // True while windows get no taskbar entry.
    bool accessory() const { return m_accessory; }
    // Sets the launch policy before the library is loaded.
    void setAccessory(bool accessory);

    // Builds and installs the main menu; called once, by the first
    // applyPolicy(). Set by whoever owns the main menu.
    void setMainMenuBuilder(std::function<void()> builder) { m_mainMenuBuilder = std::move(builder); }
    bool mainMenuInstalled() const { return m_mainMenuInstalled; }

    std::optional<QSize> standardSize(const QWidget* window) const;
    bool isRegistered(const QWidget* window) const;

    // The launch-time reading of "ShowInDock": only a stored false hides the
    // taskbar entry; missing or not a Boolean counts as shown.
    static bool readShowInDock(const QSettings& defaults);
    // A frame too large for the available area (inset by 8 on each side)
    // shrunk to it and centred there; none when it fits.
    static std::optional<QRect> fitted(const QRect& frame, const QRect& available);
    // The content size TYPLARK_WINDOW_SIZE asks for ("min", "max", or width
    // "x" height); none when it asks for nothing.
    static std::optional<QSize> photographSize(const QString& value, const QSize& minimum,
                                               const std::optional<QSize>& screenMaximum);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void closed(QWidget* window);
    void applyTaskbarPolicy(QWidget* window) const;

    QSettings& m_defaults;
    std::function<bool()> m_showInDock;
    std::function<void()> m_mainMenuBuilder;
    bool m_mainMenuInstalled = false;
    bool m_accessory = false;
    std::map<const QWidget*, QWidget*> m_windows;
    std::map<const QWidget*, QSize> m_standardSizes;
    QPointer<QWidget> m_lastPresented;
};

} // namespace typlark::app
