#pragma once
// Manifest records: the base of the update entry and the binary entry. Each record class lists its properties
// in a table (name, type, flags, getter, setter), and the generic services walk that table: validation through a
// hook, a deep copy, a writer to JSON and a reader from JSON by exact member name.
//
// A record class: derive from Information, give its table (the inherited entries first, then its own in
// alphabetical order of name, letter case ignored) from properties(), its full class name from FullClassName(),
// its copy from CopyConstruct(), and its validation rules in Event_IsInvalid().
#include "platform/Exceptions.h"
#include "platform/Json.h"

#include <QImage>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

namespace Rore {

class Information;

// A picture with its size in display points (its bitmap may hold more pixels than that).
struct Picture {
    QImage bitmap;
    int Width = 0;
    int Height = 0;
};
using PicturePtr = std::shared_ptr<Picture>;
using InformationPtr = std::shared_ptr<Information>;

// A dictionary of dynamic keys and values that keeps its insertion order.
class Dictionary {
public:
    bool HasKey(const QVariant& key) const;
    QVariant Value(const QVariant& key) const; // raises KeyNotFoundException when absent
    void setValue(const QVariant& key, const QVariant& value);
    void Remove(const QVariant& key);
    QList<QVariant> Keys() const;
    QList<QVariant> Values() const;
    int Count() const { return static_cast<int>(entries_.size()); }

private:
    qsizetype indexOf(const QVariant& key) const;
    QList<QPair<QVariant, QVariant>> entries_;
};
using DictionaryPtr = std::shared_ptr<Dictionary>;

// An object the records hold but cannot copy (a network connection): its class name and where it is.
struct ForeignObject {
    QString className;
    const void* object = nullptr;
};

} // namespace Rore

Q_DECLARE_METATYPE(Rore::PicturePtr)
Q_DECLARE_METATYPE(Rore::DictionaryPtr)
Q_DECLARE_METATYPE(Rore::InformationPtr)
Q_DECLARE_METATYPE(Rore::ForeignObject)

namespace Rore {

// One entry of a record class's property list.
struct PropertyInfo {
    QString name;     // exactly as declared; also the JSON member name
    QString typeName; // "String", "Boolean", "Int64", "Double", "Picture", "Dictionary" or a class name
    bool isPublic = true;
    bool isShared = false;
    bool isComputed = false;
    bool readable = true;
    bool writeable = true;
    std::function<QVariant(const Information&)> get;
    std::function<void(Information&, const QVariant&)> set;

    bool isPlainType() const; // text, number or Boolean
};
using PropertyList = std::vector<PropertyInfo>;

class Information {
public:
    virtual ~Information() = default;

    // Evaluates the record anew: runs the class's validation and keeps its reason.
    bool IsValid();
    QString InvalidReason() const { return mInvalidReason; }

    // The record as a JSON object: its public, readable, writeable, per-object properties of plain type.
    virtual Json ConvertToJSON() const;

    virtual const PropertyList& properties() const = 0;
    virtual QString FullClassName() const = 0;
    // A new record of the same class holding deep copies of this one's values.
    virtual InformationPtr CopyConstruct() const;

    // The base's own entries of the property list (subclasses put them first in theirs).
    static const PropertyList& BaseProperties();
    const PropertyInfo* property(const QString& name) const; // exact name; nullptr when none

protected:
    Information() = default;
    Information(const Information&) = delete;
    Information& operator=(const Information&) = delete;

    // The class's validation: answers true when the record is not valid, after writing a reason.
    virtual bool Event_IsInvalid(QString& reason);
    // The copy: raises RoreException "Must clone from like types" for a source of another class, and passes a
    // value that cannot be copied on with the property's name appended.
    void CopyFrom(const Information& source);
    // One value's clone: records by their own copy, pictures and dictionaries anew, plain values as they are.
    static QVariant CloneValue(const QVariant& value);

    QString mInvalidReason;
};

// Fills the target's writeable properties from the members of the same name (letter case included). Members
// that hold objects or arrays are left to the record itself; members that match nothing are ignored. A member
// of the wrong JSON type raises TypeMismatchException naming it; null gives the property's empty value.
void JSONToProperties(const Json& object, Information& target);

} // namespace Rore
