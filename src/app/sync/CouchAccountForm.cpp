// SPDX-License-Identifier: GPL-3.0-or-later
// The store first: its signal type has a member Qt's keywords would hide.
#include "core/SnippetStore.h"

#include "app/sync/CouchAccountForm.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/sync/SyncController.h"
#include "ui/Button.h"
#include "ui/DeckLineEdit.h"

namespace typlark::app {

namespace {

QLabel* fieldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

CouchAccountForm::CouchAccountForm(SyncController& controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("CouchAccountForm"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    m_server = new ui::DeckLineEdit(this);
    m_server->setPlaceholderText(QStringLiteral("https://couch.example.org:6984"));
    m_user = new ui::DeckLineEdit(this);
    m_password = new ui::DeckLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    m_library = new ui::DeckLineEdit(this);
    const std::pair<const char*, QWidget*> rows[] = {
        {"Server address", m_server}, {"User name", m_user}, {"Password", m_password}, {"Library name", m_library}};
    int row = 0;
    for (const auto& [text, field] : rows) {
        QLabel* label = fieldLabel(QString::fromUtf8(text), this);
        // A screen reader names each field after its label.
        label->setBuddy(field);
        field->setAccessibleName(label->text());
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
        ++row;
    }
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    auto* note = new QLabel(QString::fromUtf8(ownerNote), this);
    note->setWordWrap(true);
    note->setEnabled(false); // drawn in the secondary text colour
    layout->addWidget(note);

    auto* buttons = new QHBoxLayout;
    m_check = new ui::Button(QStringLiteral("Check"), ui::ButtonStyles::secondary, this);
    m_save = new ui::Button(QStringLiteral("Save"), ui::ButtonStyles::primary, this);
    m_answer = new QLabel(this);
    m_answer->setWordWrap(true);
    m_answer->setObjectName(QStringLiteral("CouchAccountAnswer"));
    buttons->addWidget(m_check);
    buttons->addWidget(m_answer, 1);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);

    connect(m_check, &QAbstractButton::clicked, this, [this] { check(); });
    connect(m_save, &QAbstractButton::clicked, this, [this] { save(); });
    load();
}

QString CouchAccountForm::answer() const
{
    return m_answer->text();
}

void CouchAccountForm::load()
{
    const auto account = m_controller.couchAccount();
    m_server->setText(QString::fromStdString(account.server));
    m_user->setText(QString::fromStdString(account.user));
    m_library->setText(QString::fromStdString(account.library));
    m_password->clear();
    m_password->setPlaceholderText(account.hasPassword ? QStringLiteral("Stored in the keyring")
                                                       : QStringLiteral("None"));
}

void CouchAccountForm::showAnswer(const QString& text, bool problem)
{
    m_answer->setText(text);
    m_answer->setProperty("problem", problem);
}

void CouchAccountForm::check()
{
    const std::string password = m_password->text().toStdString();
    showAnswer(QStringLiteral("Checking…"), false);
    m_check->setEnabled(false);
    const auto alive = m_guard.token();
    m_controller.checkCouchAccount(m_server->text().toStdString(), m_user->text().toStdString(),
                                   password.empty() ? std::nullopt : std::optional<std::string>(password),
                                   m_library->text().toStdString(), [this, alive](std::string text, bool ready) {
                                       if (!alive.alive()) {
                                           return;
                                       }
                                       m_check->setEnabled(true);
                                       showAnswer(QString::fromStdString(text), !ready);
                                   });
}

void CouchAccountForm::save()
{
    const std::string password = m_password->text().toStdString();
    const auto problem = m_controller.saveCouchAccount(
        m_server->text().toStdString(), m_user->text().toStdString(),
        password.empty() ? std::nullopt : std::optional<std::string>(password), m_library->text().toStdString());
    if (problem) {
        showAnswer(QString::fromStdString(*problem), true);
        return;
    }
    load();
    showAnswer(QStringLiteral("Saved."), false);
}

} // namespace typlark::app
