// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>

namespace {

// Tests that drive the real typlark from outside need QProcess and no
// widgets: one QCoreApplication for the whole run.
class CoreAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "typlark_tests";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QCoreApplication>(argc, argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QCoreApplication> m_app;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new CoreAppEnvironment);

} // namespace
