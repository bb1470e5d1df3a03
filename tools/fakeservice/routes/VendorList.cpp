// The public USB vendor-ID list: "/usb/api/<file>" from the data folder, open to everyone (the real list
// needs no account, and the program sends none).
#include "fakeservice/FakeService.h"

FAKESERVICE_ROUTE_GROUP("vendorlist", [](FakeService::Server& s) {
    s.addRoute("GET", "/usb/api/([^/]+)",
               [&s](const FakeService::Request& r) { return s.serveFile("/usb/api/" + r.captures[1]); });
});
