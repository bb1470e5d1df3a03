#include "data/Module1.h"
#include "platform/ModuleState.h"

#include <gtest/gtest.h>

// The harness gives every test the initial module state through the registered resets; a module whose reset
// misses a property would leak it from one test into the next.
TEST(ModuleState, ResetAllReturnsModulePropertiesToTheirInitialValues) {
    Module1::IsOnline = true;
    Module1::currentValue = QStringList(6, QString());
    Module1::SendAccess = std::make_shared<QSemaphore>(1);
    ModuleState::resetAll();
    EXPECT_FALSE(Module1::IsOnline);
    EXPECT_TRUE(Module1::currentValue.isEmpty());
    EXPECT_EQ(Module1::SendAccess, nullptr);
}
