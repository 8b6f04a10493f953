// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

#include <optional>

namespace typlark::ui {

class DeckLineEdit;
class TokenLabel;

// An integer field with a unit word after it. Typing never changes the
// value: Return or leaving the field commits what was typed, clamped to the
// range; input it cannot read puts the text back.
class DeckNumberField : public QWidget {
    Q_OBJECT
public:
    struct Commit {
        std::optional<int> write; // the value to store, when it changed
        QString text; // the field's text afterwards
    };

    // The commit rule: keep the characters that are numbers in the Unicode
    // sense, read them as an ASCII decimal, clamp to [lower, upper].
    static Commit commit(const QString& text, int value, int lower, int upper);

    DeckNumberField(int value, int lower, int upper, const QString& unit, QWidget* parent = nullptr);

    int value() const { return m_value; }
    // A change from outside; the typed text is left alone while focused.
    void setValue(int value);
    QString text() const;
    DeckLineEdit* lineEdit() const { return m_edit; }

signals:
    // A commit stored a new value.
    void valueChanged(int value);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void runCommit();
    void updateAccessibleValue();

    int m_value;
    int m_lower;
    int m_upper;
    QString m_unit;
    DeckLineEdit* m_edit;
    TokenLabel* m_unitLabel;
};

} // namespace typlark::ui
