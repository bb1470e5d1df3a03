#pragma once
// Forms as data. A form is a table with one row per control, in creation order; FormBuilder::build makes the
// controls of a host (a window or a container control) from it, the same way for every form:
//
//   for each row: create a control of the row's kind; add it to the host under its name; put it on its
//   parent (the host, or a page of a page panel made earlier) at its place, with its locks; apply the row's
//   properties in order; then bind the row's events to the host's methods.
//
// Every property is applied before any event is bound, so building raises no handler. The whole form is
// checked before its first control is made: every kind known, every name new in the host and in the form, every
// parent a page panel named before, every property name known to its class's table or of no effect here; the
// first fault raises InvalidArgumentException naming the row and the property, and nothing is made. A failure
// while building (a value a setter refuses) stops the build and passes on unchanged: rows before it stay
// complete in the host, the failing control stays as far as it got, later rows are not made.
//
//   const Form<WindowMain> form = {
//       {.name = "ListboxCutQ", .kind = "Listbox", .left = 880, .top = 365, .width = 419, .height = 306,
//        .locks = Lock::Left | Lock::Top | Lock::Bottom, .parent = "SimpleAdvancedPagePanel", .page = 2,
//        .properties = {{"DefaultRowHeight", 32}, {"AllowRowReordering", true}},
//        .events = {on("CellClick", &Listbox::CellClick, &WindowMain::ListboxCutQ_CellClick)}},
//   };
//   FormBuilder::build(*this, form);
#include "platform/Exceptions.h"
#include "platform/widgets/Control.h"
#include "platform/widgets/Window.h"

#include <functional>
#include <type_traits>
#include <vector>

// Form rows name only the fields they need (designated initializers); GCC before 13 warns about the rest.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif

// One event of a form row: the event's name and how to attach the host's handler to it.
template <class H> struct EventBinding {
    QString event;
    std::function<void(Control&, H&)> attach;
};

template <class H> struct FormRow {
    QString name;
    QString kind; // the control's class: "Label", "Listbox"... or one registered with ControlFactory
    int left = 0, top = 0, width = 0, height = 0;
    unsigned locks = Lock::Left | Lock::Top;
    QString parent; // the page panel the control lies on; empty for the host itself
    int page = 0;   // that panel's page, counted from 1
    PropertyList properties;
    std::vector<EventBinding<H>> events;
};

template <class H> using Form = std::vector<FormRow<H>>;

// Binds event `member` of control class C to the host method `method`, which receives the control (as its
// own class D) and the event's arguments. Attaching checks that the control is a D.
template <class H, class C, class R, class... A, class D>
EventBinding<H> on(const QString& event, std::function<R(C&, A...)> C::*member, R (H::*method)(D&, A...)) {
    static_assert(std::is_base_of_v<C, D> || std::is_same_v<C, D>, "the handler must take the control's class");
    return {event, [event, member, method](Control& control, H& host) {
                auto* c = dynamic_cast<C*>(&control);
                auto* d = dynamic_cast<D*>(&control);
                if (!c || !d)
                    throw TypeMismatchException(
                        QStringLiteral("%1 has no event %2 of that kind").arg(control.Name(), event));
                (c->*member) = [&host, method, d](C&, A... args) -> R { return (host.*method)(*d, args...); };
            }};
}

namespace ControlFactory {
// Makes a new control of a kind; InvalidArgumentException for a kind nobody registered.
Control* create(const QString& kind);
// The property table of a kind's class, or null for a kind nobody registered.
const ControlProperties* properties(const QString& kind);
// Lets a form make controls of a class of the program's own ("DragCanvas"), with the class's property table.
void registerKind(const QString& kind, std::function<Control*()> make, const ControlProperties& (*properties)());
template <class T> void registerKind(const QString& kind) {
    registerKind(
        kind, [] { return new T; }, &T::classProperties);
}
} // namespace ControlFactory

namespace FormBuilder {

// What the check of a form reads of a row.
struct RowToCheck {
    QString name;
    QString kind;
    QString parent;
    const PropertyList* properties;
};
// Checks a whole form against its host before anything is made (see above).
void check(const FormHost& host, const std::vector<RowToCheck>& rows);

// Makes one row's control in host, up to and including its properties (no events).
Control& buildControl(FormHost& host, const QString& name, const QString& kind, const QRect& place, unsigned locks,
                      const QString& parent, int page, const PropertyList& properties);

template <class H> void build(H& host, const Form<H>& form) {
    std::vector<RowToCheck> rows;
    rows.reserve(form.size());
    for (const FormRow<H>& row : form)
        rows.push_back({row.name, row.kind, row.parent, &row.properties});
    check(host, rows);
    for (const FormRow<H>& row : form) {
        Control& control = buildControl(host, row.name, row.kind, QRect(row.left, row.top, row.width, row.height),
                                        row.locks, row.parent, row.page, row.properties);
        for (const EventBinding<H>& binding : row.events) {
            binding.attach(control, host);
            control.noteBound(binding.event);
        }
    }
}

} // namespace FormBuilder
