// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

namespace typlark::app {

// One line of example: what the user types (or, with no trigger, what is
// stored), "then" the key pressed, an arrow, the snippet's name, and what
// the library stores. Also used by the import sheets.
class ExampleLine : public QWidget {
public:
    ExampleLine(const QString& trigger, const QString& key, const QString& stored, const QString& label,
                QWidget* parent = nullptr);
    // The pieces as read, in order (for tests and accessibility).
    QString summary() const { return m_summary; }

private:
    QString m_summary;
};

} // namespace typlark::app
