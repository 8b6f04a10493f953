// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include "core/LifetimeGuard.h"

namespace typlark::ui {
class Button;
class DeckLineEdit;
} // namespace typlark::ui

class QLabel;

namespace typlark::app {

class SyncController;

// The CouchDB account of the Sync pane: server address, user name,
// password (kept in the desktop's keyring, never shown again), library
// name, a "Check" button that shows whether the server can hold the
// library's database, and a note that the server's owner can read the
// snippets. "Save" stores them and restarts sync when it runs on CouchDB.
class CouchAccountForm : public QWidget {
    Q_OBJECT
public:
    explicit CouchAccountForm(SyncController& controller, QWidget* parent = nullptr);

    // The fields, for tests.
    ui::DeckLineEdit* serverField() const { return m_server; }
    ui::DeckLineEdit* userField() const { return m_user; }
    ui::DeckLineEdit* passwordField() const { return m_password; }
    ui::DeckLineEdit* libraryField() const { return m_library; }
    ui::Button* checkButton() const { return m_check; }
    ui::Button* saveButton() const { return m_save; }
    QString answer() const;

    static constexpr const char* ownerNote =
        "The server's owner can read your snippets: they are stored on it unencrypted. Use a server you trust.";

private:
    void load();
    void check();
    void save();
    void showAnswer(const QString& text, bool problem);

    SyncController& m_controller;
    ui::DeckLineEdit* m_server = nullptr;
    ui::DeckLineEdit* m_user = nullptr;
    ui::DeckLineEdit* m_password = nullptr;
    ui::DeckLineEdit* m_library = nullptr;
    ui::Button* m_check = nullptr;
    ui::Button* m_save = nullptr;
    QLabel* m_answer = nullptr;
    core::LifetimeGuard m_guard;
};

} // namespace typlark::app
