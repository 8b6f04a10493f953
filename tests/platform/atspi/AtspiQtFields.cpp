// SPDX-License-Identifier: GPL-3.0-or-later
// A Qt window with a line edit, a plain-text edit and a password field,
// driven over stdin by the AT-SPI integration tests. Each command gets one
// line of answer on stdout:
//   set <field> <caret> <hex UTF-8 text>  -> "ok"
//   focus <field>                         -> "focused <field>" or "nofocus <field>"
//   state <field>                         -> "state <caret> <caret x> <caret y> <hex text>"
// Carets count UTF-16 units, as Qt does; coordinates are global.
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSocketNotifier>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

void answer(const QString& line)
{
    // std::endl flushes after every answer; stdout is a pipe here, so without the flush a reply
    // could stay buffered while the test waits for it.
    std::cout << line.toStdString() << std::endl;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("atspi-qt-fields");
    // The layout gets the window as its parent and installs itself on it, so each widget added
    // below is reparented to the window, which then owns and deletes it.
    auto* layout = new QVBoxLayout(&window);
    auto* line = new QLineEdit;
    line->setAccessibleName("line");
    auto* plain = new QPlainTextEdit;
    plain->setAccessibleName("plain");
    auto* password = new QLineEdit;
    password->setAccessibleName("password");
    // Only what is shown is masked: the "state" command still reads edit->text() and reports the
    // real characters.
    password->setEchoMode(QLineEdit::Password);
    layout->addWidget(line);
    layout->addWidget(plain);
    layout->addWidget(password);
    window.resize(400, 300);
    window.show();

    // Maps the second word of a command to a field; any other name yields nullptr, and the handler
    // answers "error" before it even looks at the command.
    auto widgetNamed = [&](const QString& name) -> QWidget* {
        if (name == "line") {
            return line;
        }
        if (name == "plain") {
            return plain;
        }
        if (name == "password") {
            return password;
        }
        return nullptr;
    };

    // Watches descriptor 0 and reads one line each time stdin becomes readable; when getline fails
    // because the test closed the pipe, the event loop quits and app.exec() returns.
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&]() {
        std::string raw;
        if (!std::getline(std::cin, raw)) {
            app.quit();
            return;
        }
        // words.value() gives an empty string for a missing word, so a bare "focus" finds no
        // widget and is answered with "error".
        const QStringList words = QString::fromStdString(raw).split(' ');
        const QString command = words.value(0);
        QWidget* target = widgetNamed(words.value(1));
        if (!target) {
            answer("error");
            return;
        }
        // Non-null for "line" and "password", null for "plain"; each command picks the QLineEdit
        // or QPlainTextEdit API with it.
        auto* edit = qobject_cast<QLineEdit*>(target);
        if (command == "set") {
            const int caret = words.value(2).toInt();
            // The text arrives as hex of its UTF-8 bytes, so spaces in it cannot split the
            // command: "6869" becomes "hi".
            const QString text = QString::fromUtf8(QByteArray::fromHex(words.value(3).toLatin1()));
            if (edit) {
                edit->setText(text);
                edit->setCursorPosition(caret);
            } else {
                plain->setPlainText(text);
                QTextCursor cursor = plain->textCursor();
                cursor.setPosition(caret);
                plain->setTextCursor(cursor);
            }
            answer("ok");
        } else if (command == "focus") {
            // The answer is not given here: a 10 ms timer polls until the target holds application
            // focus in an active window, or 5000 ms have passed, and only then replies.
            window.activateWindow();
            target->setFocus(Qt::OtherFocusReason);
            auto* clock = new QElapsedTimer;
            clock->start();
            auto* poll = new QTimer;
            // The field name is copied into the closure because words is destroyed when this
            // handler returns; target, clock and poll are captured as plain pointers.
            QObject::connect(poll, &QTimer::timeout, [=, name = words.value(1)]() {
                const bool focused = QApplication::focusWidget() == target && target->window()->isActiveWindow();
                if (focused || clock->elapsed() > 5000) {
                    answer((focused ? "focused " : "nofocus ") + name);
                    // deleteLater rather than delete, because this code runs inside poll's own
                    // timeout signal.
                    poll->deleteLater();
                    delete clock;
                }
            });
            poll->start(10);
        } else if (command == "state") {
            QString text;
            int caret = 0;
            QRect cursor;
            if (edit) {
                text = edit->text();
                caret = edit->cursorPosition();
                // The line edit keeps its cursor rectangle to itself; measure.
                const int x = edit->fontMetrics().horizontalAdvance(text.left(caret));
                cursor = QRect(edit->mapToGlobal(QPoint(x, edit->height() / 2)), QSize(1, 1));
            } else {
                text = plain->toPlainText();
                caret = plain->textCursor().position();
                // cursorRect() is in viewport coordinates, so it is mapped to global through the
                // viewport and not through plain itself.
                const QRect r = plain->cursorRect();
                cursor = QRect(plain->viewport()->mapToGlobal(r.center()), QSize(1, 1));
            }
            answer(QString("state %1 %2 %3 %4")
                       .arg(caret)
                       .arg(cursor.x())
                       .arg(cursor.y())
                       .arg(QString::fromLatin1(text.toUtf8().toHex())));
        } else {
            answer("error");
        }
    });

    // The first line of output announces the native window id; creating the window id forces the
    // window to exist before the test starts sending commands.
    answer(QString("ready %1").arg(window.winId()));
    return app.exec();
}
