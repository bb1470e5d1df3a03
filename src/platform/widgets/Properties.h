#pragma once
// Stored properties of the kit's controls and windows. Each class has one table, name -> setter, that starts as a
// copy of its base class's table and adds or replaces entries (Timer's "Enabled" replaces the one every control
// has). A name the class's table does not know is looked up in the one list of properties that have no effect on
// this platform; any other name is refused. Tables belong to classes, not objects, so a whole form is checked
// before any of its controls is made (FormBuilder).
#include "platform/Exceptions.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <initializer_list>
#include <type_traits>
#include <utility>
#include <vector>

// An ordered set of stored property values, applied one after another.
using PropertyList = std::vector<std::pair<QString, QVariant>>;

namespace FormProperties {
// Properties the forms carry that have no effect here (focus rings, data binding, window kinds of another
// platform, design-time numbers...). Every class accepts and keeps them, unless its own table acts on the name.
bool noEffect(const QString& name);
} // namespace FormProperties

template <class Base> class PropertyTable {
public:
    using Setter = std::function<void(Base&, const QVariant&)>;

    // Adds (or replaces) the setter of a property of class C, under one name or several.
    template <class C, class F> PropertyTable& add(const QString& name, F set) {
        static_assert(std::is_base_of_v<Base, C>, "a table holds properties of its class and the classes below it");
        setters_.insert(name, [set](Base& target, const QVariant& value) { set(static_cast<C&>(target), value); });
        return *this;
    }
    template <class C, class F> PropertyTable& add(std::initializer_list<QString> names, F set) {
        for (const QString& name : names)
            add<C>(name, set);
        return *this;
    }
    // Adds (or replaces) every entry of another table.
    PropertyTable& add(const PropertyTable& other) {
        for (auto it = other.setters_.cbegin(); it != other.setters_.cend(); ++it)
            setters_.insert(it.key(), it.value());
        return *this;
    }

    // The setter of a name, or null.
    const Setter* find(const QString& name) const {
        const auto it = setters_.constFind(name);
        return it == setters_.constEnd() ? nullptr : &it.value();
    }
    // True when a stored value of that name is accepted: set by the table or of no effect here.
    bool accepts(const QString& name) const { return find(name) || FormProperties::noEffect(name); }
    QStringList names() const { return setters_.keys(); }

    // InvalidArgumentException naming the target (who() gives its description, asked only for the message) and the
    // property for the first name that is not accepted.
    void check(const PropertyList& properties, const std::function<QString()>& who) const {
        for (const auto& entry : properties)
            if (!accepts(entry.first))
                throw InvalidArgumentException(QStringLiteral("%1 has no property %2").arg(who(), entry.first));
    }
    // Applies one value (nothing for a property of no effect); refuses a name that is not accepted.
    void apply(Base& target, const QString& name, const QVariant& value, const std::function<QString()>& who) const {
        if (const Setter* set = find(name))
            (*set)(target, value);
        else if (!FormProperties::noEffect(name))
            throw InvalidArgumentException(QStringLiteral("%1 has no property %2").arg(who(), name));
    }

private:
    QHash<QString, Setter> setters_;
};

// The values applied to one control or window, readable afterwards; a later value of a name replaces the earlier.
class StoredProperties {
public:
    void remember(const QString& name, const QVariant& value) {
        for (auto& entry : values_)
            if (entry.first == name) {
                entry.second = value;
                return;
            }
        values_.emplace_back(name, value);
    }
    QVariant value(const QString& name) const {
        for (const auto& entry : values_)
            if (entry.first == name)
                return entry.second;
        return {};
    }

private:
    PropertyList values_;
};
