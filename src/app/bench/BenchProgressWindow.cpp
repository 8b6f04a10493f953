// SPDX-License-Identifier: GPL-3.0-or-later
#include "BenchProgressWindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/Button.h"
#include "ui/Palette.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"

namespace typlark::app {

// stop is called whenever the user ends a bench that is still running: from the Stop button or by
// closing the window.
BenchProgressWindow::BenchProgressWindow(std::function<void()> stop, QWidget* parent)
    : EscapableWindow(parent)
    , m_stop(std::move(stop))
{
    setWindowTitle(QStringLiteral("Latency Bench"));
    setObjectName(QStringLiteral("LatencyBench"));
    // Typing goes to the focused window: this one must never take focus
    // from the scratch document by appearing.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The window stays on top, so it remains visible while the scratch editor is in front.
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(12);
    column->addWidget(new ui::TokenLabel(QStringLiteral("Measuring how fast each way of inserting text is. Leave "
                                                        "the text editor in front; anything else stops it."),
                                         ui::Typo::small(), ui::Palette::muted, this));
    m_line = new ui::TokenLabel(QStringLiteral("Opening a text editor…"), ui::Typo::mono(), ui::Palette::ink, this);
    column->addWidget(m_line);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* button = new ui::Button(QStringLiteral("Stop"), ui::ButtonStyles::secondary, this);
    m_button = button;
    // The one button has two roles, chosen at each click: before setFinished it stops the bench,
    // after it closes the window.
    connect(button, &QAbstractButton::clicked, this, [this] {
        if (m_finished) {
            close();
        } else if (m_stop) {
            m_stop();
        }
    });
    row->addWidget(button);
    column->addLayout(row);
    resize(460, 120);
}

void BenchProgressWindow::setLine(const QString& line)
{
    m_line->setFullText(line);
}

QString BenchProgressWindow::line() const
{
    return m_line->fullText();
}

void BenchProgressWindow::setFinished()
{
    m_finished = true;
    // Only the label changes; the click handler reads m_finished on each click, so nothing is
    // reconnected.
    m_button->setText(QStringLiteral("Close"));
}

void BenchProgressWindow::closeEvent(QCloseEvent* event)
{
    // Closing mid-run stops the bench. Once the run has finished, closing does not call stop
    // again.
    if (!m_finished && m_stop) {
        m_stop();
    }
    EscapableWindow::closeEvent(event);
}

} // namespace typlark::app
