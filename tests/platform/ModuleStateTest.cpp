#include "data/Module1.h"

#include <gtest/gtest.h>

// Each test starts from the initial module state, whatever the test before it left behind.
TEST(ModuleState, FirstTestChangesState) {
    Module1::IsOnline = true;
    Module1::currentValue = QStringList(6, QString());
    SUCCEED();
}

TEST(ModuleState, SecondTestSeesInitialValues) {
    EXPECT_FALSE(Module1::IsOnline);
    EXPECT_TRUE(Module1::currentValue.isEmpty());
    EXPECT_EQ(Module1::SendAccess, nullptr);
}
