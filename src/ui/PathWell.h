// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

namespace typlark::ui {

class TokenLabel;

// A well showing a file path (home folder as "~"), shortened in the middle
// when long; the text can be selected, and Ctrl+C copies the whole path
// while the well has keyboard focus.
class PathWell : public QWidget {
public:
    explicit PathWell(const QString& path, QWidget* parent = nullptr);

    void setPath(const QString& path);
    QString path() const { return m_path; }
    // The path with the home folder at its start written as a tilde.
    static QString abbreviated(const QString& path, const QString& home);
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString m_path;
    TokenLabel* m_label;
};

} // namespace typlark::ui
