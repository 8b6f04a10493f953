// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

namespace {

QtMessageHandler g_qtHandler = nullptr;

// The offscreen platform cannot raise a window or grab the keyboard, and
// says so each time the application asks: hundreds of lines that would
// bury a failure in the test's output.
void withoutOffscreenLimits(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("This plugin does not support"))) {
        return;
    }
    if (g_qtHandler) {
        g_qtHandler(type, context, message);
    }
}

// Widget and window tests need one QApplication for the whole run; every
// Qt test binary links this file.
class QtAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "typlark_tests";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
        g_qtHandler = qInstallMessageHandler(withoutOffscreenLimits);
    }
    void TearDown() override
    {
        qInstallMessageHandler(g_qtHandler);
        m_app.reset();
    }

private:
    std::unique_ptr<QApplication> m_app;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

} // namespace
