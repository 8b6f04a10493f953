// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPlainTextEdit>

#include "core/Signal.h"

namespace typlark::app {

class TryItModel;
struct MatchAt;

// The try-it field: plain text in the monospaced font, Tab handed to the
// model (never inserted, never moving the focus), Shift+Tab ignored. After
// every edit it works out what changed and feeds it to the model; an
// expansion replaces the abbreviation where it was typed, as one undoable
// edit. It also carries out the model's clear and type requests.
class TryItField : public QPlainTextEdit {
public:
    explicit TryItField(TryItModel& model, QWidget* parent = nullptr);
    ~TryItField() override;

    // What Tab does: fed to the model like any other key.
    bool tab();
    // Types a text as if the user had typed it (an example button).
    void type(const QString& text);
    // Replaces the whole field without feeding it.
    void replaceAll(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void changeEvent(QEvent* event) override;

private:
    void edited();
    // Feeds the characters that came after old; a match replaces the
    // characters it was typed with, wherever the caret is.
    void feed(const QString& old, const QString& now);
    void apply(const MatchAt& at);
    void applyRequests();
    void applyColours();
    void settle();

    TryItModel& m_model;
    int m_appliedClear = 0;
    int m_appliedType;
    QString m_known;
    bool m_applying = false;
    core::Subscription m_subscription;
};

} // namespace typlark::app
