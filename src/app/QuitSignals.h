// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace typlark::app {

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the GUI thread (a
// self-pipe read by a socket notifier), so the end of the session quits
// through the same path as the Quit command.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

    bool installed() const { return m_installed; }

signals:
    void quitRequested(int signalNumber);

private:
    void readPipe();

    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_installed = false;
};

} // namespace typlark::app
