// SPDX-License-Identifier: GPL-3.0-or-later
// A window with one line edit (or plain-text edit) for the typing and paste
// tests to aim at.
//   typlark-qt-target TITLE OUTPUT_FILE [plain]
// Writes the field's text to OUTPUT_FILE (atomically, coalesced per event
// loop turn) whenever it changes, and "<OUTPUT_FILE>.focus" while the field
// has keyboard focus (a window manager may give it at once, when it maps).
// A line "clear" on standard input empties the field. "<OUTPUT_FILE>.stamp"
// holds when the text last changed (CLOCK_MONOTONIC, nanoseconds), written
// before the text, for benches that time arrival in the window itself.

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <type_traits>

#include <unistd.h>

namespace {

// Written beside and renamed over, so readers never see half a text; no
// sync to disk, which would slow the field down.
void writeFile(const QString& path, const QByteArray& bytes)
{
    const QString temporary = path + QStringLiteral(".tmp");
    QFile file(temporary);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(bytes);
        file.close();
        std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData());
    }
}

// Marks in OUTPUT.focus while the field has the keyboard focus.
template <typename Base> class Field final : public Base {
public:
    explicit Field(QString output)
        : m_output(std::move(output))
    {
    }

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        Base::focusInEvent(event);
        writeFile(m_output + QStringLiteral(".focus"), "focused");
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        Base::focusOutEvent(event);
        QFile::remove(m_output + QStringLiteral(".focus"));
    }

private:
    QString m_output;
};

QString textOf(QLineEdit& field)
{
    return field.text();
}

QString textOf(QPlainTextEdit& field)
{
    return field.toPlainText();
}

QByteArray monotonicNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return QByteArray::number(static_cast<qint64>(now.tv_sec) * 1'000'000'000 + now.tv_nsec);
}

template <typename Base> int run(QApplication& app, const QString& title, const QString& output)
{
    Field<Base> field(output);
    field.setWindowTitle(title);
    if constexpr (std::is_same_v<Base, QLineEdit>) {
        field.setMaxLength(100000);
    }
    field.resize(600, 40);

    bool dirty = false;
    QByteArray changedAt = "0";
    const auto flush = [&] {
        dirty = false;
        writeFile(output + QStringLiteral(".stamp"), changedAt);
        writeFile(output, textOf(field).toUtf8());
    };
    QObject::connect(&field, &Base::textChanged, [&] {
        changedAt = monotonicNow();
        if (!dirty) {
            dirty = true;
            QTimer::singleShot(0, &field, flush);
        }
    });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const auto n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            app.quit();
            return;
        }
        if (QByteArray(buffer, static_cast<int>(n)).contains("clear")) {
            field.clear();
            flush();
        }
    });

    writeFile(output, "");
    field.show();
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        return 2;
    }
    const QString title = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[2]);
    if (argc > 3 && QByteArray(argv[3]) == "plain") {
        return run<QPlainTextEdit>(app, title, output);
    }
    return run<QLineEdit>(app, title, output);
}
