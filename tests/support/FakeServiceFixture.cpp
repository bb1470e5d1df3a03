/*
 * Starts the server before copying its address, accounts and CA path into the global Settings, so
 * code that reads them afterwards reaches this server.
 */
#include "support/FakeServiceFixture.h"

#include "platform/Settings.h"

std::unique_ptr<FakeService::Server> startFakeService(FakeService::Options options) {
    auto server = std::make_unique<FakeService::Server>(std::move(options));
    server->start();
    pointSettingsAt(*server);
    return server;
}

void pointSettingsAt(const FakeService::Server& server) {
    // Edits a copy and sets it back whole, so settings not named here keep their values.
    Settings s = Settings::get();
    const QString base = QString::fromStdString(server.baseUrl());
    s.fileServerUrl = base;
    s.dataApiUrl = base;
    s.updateHostUrl = base;
    // Emptied, unlike the addresses around it, so no earlier manifest address stays in force.
    s.updateManifestUrl.clear();
    s.vendorListUrl = base;
    s.fileServerUser = QString::fromStdString(server.options().user);
    s.fileServerPassword = QString::fromStdString(server.options().password);
    s.dataApiUser = QString::fromStdString(server.options().dataApiUser);
    s.dataApiPassword = QString::fromStdString(server.options().dataApiPassword);
    s.caFile = QString::fromStdString(server.caFile());
    Settings::set(s);
}
