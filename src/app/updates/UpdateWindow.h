// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "UpdateDriver.h"

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace typlark::app::updates {

class UpdateNotesView;
class UpdateProgress;
class UpdateSession;

// The update window: masthead, version line, the stage's card and release
// notes, and the stage's buttons. It reads the session and calls its
// actions; closing it or pressing Escape asks the session what that means,
// so only the driver really closes it.
class UpdateWindow : public QWidget {
    Q_OBJECT
public:
    explicit UpdateWindow(UpdateSession& session, QWidget* parent = nullptr);
    ~UpdateWindow() override;

    // Hides the window for real (the driver's close step).
    void dismiss();

    // "4.9 MB": a byte count as file sizes are shown.
    static QString byteCount(std::uint64_t bytes);
    // The progress line of the current stage; empty when it has none.
    static QString progressLine(const UpdateSession& session);
    static QString kickerText(const UpdateSession& session);
    static QString titleText(const UpdateSession& session);

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void rebuild();
    QWidget* makeCard(const QString& heading, QWidget* body);
    QWidget* makeNotesArea();
    QWidget* makeFooter();

    UpdateSession& m_session;
    QVBoxLayout* m_column = nullptr;
    QAbstractButton* m_close = nullptr;
    QPointer<QWidget> m_content;
    UpdateNotesView* m_notes = nullptr; // kept across stages so the page keeps its place
    QPointer<UpdateProgress> m_progress;
    QPointer<QLabel> m_progressLine;
    QPointer<QWidget> m_defaultButton;
    QString m_shape;
    bool m_dismissing = false;
};

// Owns the update window for the driver: built on first show, then kept.
class UpdateWindowController final : public UpdateWindowHost {
public:
    UpdateWindowController(UpdateSession& session, std::function<void(QWidget*)> present);
    ~UpdateWindowController() override;

    void show() override;
    bool isVisible() const override;
    void close() override;
    UpdateWindow* window() const { return m_window.get(); }

private:
    UpdateSession& m_session;
    std::function<void(QWidget*)> m_present;
    std::unique_ptr<UpdateWindow> m_window;
};

} // namespace typlark::app::updates
