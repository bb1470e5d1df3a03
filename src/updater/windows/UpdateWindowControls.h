#pragma once
// The updater's unpacking shell and download connection as controls of a window's form (kinds "Rore.ZipShell"
// and "Rore.HTTPSocketAsync"): each keeps its class's operations and events unchanged and only takes its place
// among the window's controls, by name, without anything on screen. Their events reach the window through the
// form's bindings.
#include "platform/widgets/Control.h"
#include "updater/HTTPSocketAsync.h"
#include "updater/ZipShell.h"

class ZipShellControl : public Rore::ZipShell, public Control {
    Q_OBJECT
public:
    ZipShellControl() = default;
    QObject* object() override { return this; }
    // ExecuteMode (0 waits for the command, anything else runs it asynchronously); the shell settings of another
    // platform (TimeOut, Arguments, Backend, Canonical) are kept and have no effect here.
    static const ControlProperties& classProperties();
    const ControlProperties& properties() const override { return classProperties(); }
};

class HTTPSocketAsyncControl : public Rore::HTTPSocketAsync, public Control {
    Q_OBJECT
public:
    HTTPSocketAsyncControl() = default;
    QObject* object() override { return this; }
    // AllowCertificateValidation is kept and has no effect: every request checks the server's certificate.
    static const ControlProperties& classProperties();
    const ControlProperties& properties() const override { return classProperties(); }
};
