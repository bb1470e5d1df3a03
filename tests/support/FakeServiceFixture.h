#pragma once
// The stand-in of the maker's servers for a test: started on a free loopback port with the process's test
// certificates, and the settings pointed at it (every server address, both accounts, the CA file).
//
//   class MyTest : public FakeServiceFixture {};
//   TEST_F(MyTest, Downloads) { service().failWith("/Update50/.*", 500); ... service().requests() ... }
#include "fakeservice/FakeService.h"

#include <gtest/gtest.h>
#include <memory>

// Starts a server with these options and points Settings at it.
std::unique_ptr<FakeService::Server> startFakeService(FakeService::Options options = {});
// Points every server address of Settings at this server, with its accounts and CA.
void pointSettingsAt(const FakeService::Server& server);

class FakeServiceFixture : public ::testing::Test {
protected:
    void SetUp() override { service_ = startFakeService(options()); }
    void TearDown() override { service_.reset(); }
    // Override to change the server's options.
    virtual FakeService::Options options() const { return {}; }
    FakeService::Server& service() { return *service_; }

private:
    std::unique_ptr<FakeService::Server> service_;
};
