/*
 * Makes the two controls without a screen presence buildable from a form: each kind is registered
 * by name, and each class answers with a settings table that starts from the shared one and adds
 * its own rows.
 */
#include "updater/windows/UpdateWindowControls.h"

#include "platform/widgets/FormBuilder.h"

namespace {

// The settings every form row stores that mean nothing for a control without a place on screen.
ControlProperties unseen() {
    ControlProperties t;
    // Storing the name a control already has passes, so "shZipper" on shZipper is accepted; a
    // different name throws.
    t.add<Control>("Name", [](Control& c, const QVariant& v) {
        if (v.toString() != c.Name())
            throw InvalidArgumentException(QStringLiteral("a control cannot be renamed to %1").arg(v.toString()));
    });
    for (const char* name : {"Left", "Top", "Width", "Height", "LockLeft", "LockTop", "LockRight", "LockBottom"})
        t.add<Control>(QString::fromLatin1(name), [](Control&, const QVariant&) {});
    return t;
}

// The constant exists for its initializer, which registers both kinds during static
// initialization, with no call from elsewhere.
const bool registered = [] {
    ControlFactory::registerKind<ZipShellControl>(QStringLiteral("Rore.ZipShell"));
    ControlFactory::registerKind<HTTPSocketAsyncControl>(QStringLiteral("Rore.HTTPSocketAsync"));
    return true;
}();

} // namespace

const ControlProperties& ZipShellControl::classProperties() {
    // Built on the first call and then shared by every instance.
    static const ControlProperties table = [] {
        ControlProperties t = unseen();
        // A value that is not a number converts to 0, which selects the waiting mode.
        t.add<ZipShellControl>("ExecuteMode", [](ZipShellControl& z, const QVariant& v) { z.Mode = v.toInt(); });
        t.add<ZipShellControl>({"TimeOut", "Arguments", "Backend", "Canonical"},
                               [](ZipShellControl&, const QVariant&) {});
        return t;
    }();
    return table;
}

const ControlProperties& HTTPSocketAsyncControl::classProperties() {
    static const ControlProperties table = [] {
        ControlProperties t = unseen();
        t.add<HTTPSocketAsyncControl>("AllowCertificateValidation", [](HTTPSocketAsyncControl&, const QVariant&) {});
        return t;
    }();
    return table;
}
