/*
 * Describes records by lists of properties, each with its type name, flags, getter and setter, so
 * that copying, validating and exchanging them with JSON need no code per class. Copying reads a
 * value through the getter, deep-copies it and hands it to the other record's setter; JSON goes
 * through the same getters and setters, but is written for plain types only. A small dictionary
 * that keeps insertion order serves as one of the values that can be cloned. Failures are thrown
 * as exceptions, and a copy or a JSON read that throws midway leaves the properties already set as
 * they are.
 */
#include "updater/Information.h"

#include "updater/Rore.h"

#include <QPainter>
#include <limits>
#include <utility>

namespace Rore {

// --- Dictionary ---

qsizetype Dictionary::indexOf(const QVariant& key) const {
    // Linear search by QVariant equality, which compares numbers across types: int 1 and double
    // 1.0 find the same entry.
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        if (entries_[i].first == key)
            return i;
    }
    return -1;
}

bool Dictionary::HasKey(const QVariant& key) const {
    return indexOf(key) >= 0;
}

QVariant Dictionary::Value(const QVariant& key) const {
    const qsizetype i = indexOf(key);
    if (i < 0)
        throw KeyNotFoundException(QStringLiteral("Key not found: ") + key.toString());
    return entries_[i].second;
}

void Dictionary::setValue(const QVariant& key, const QVariant& value) {
    const qsizetype i = indexOf(key);
    // Replacing keeps the entry's position and its first key, so a key never occurs twice and the
    // order stays that of first insertion.
    if (i < 0)
        entries_.append({key, value});
    else
        entries_[i].second = value;
}

void Dictionary::Remove(const QVariant& key) {
    const qsizetype i = indexOf(key);
    if (i >= 0)
        entries_.removeAt(i);
}

QList<QVariant> Dictionary::Keys() const {
    QList<QVariant> keys;
    for (const auto& e : entries_)
        keys << e.first;
    return keys;
}

QList<QVariant> Dictionary::Values() const {
    QList<QVariant> values;
    for (const auto& e : entries_)
        values << e.second;
    return values;
}

// --- Property list ---

bool PropertyInfo::isPlainType() const {
    // The integer test is a bare prefix, so every type name beginning with "Int" or "UInt" counts
    // as a whole number. ConvertToJSON and convertMember branch on the same names; a type added
    // here needs a branch in both.
    return typeName == u"String" || typeName == u"Double" || typeName == u"Single" || typeName == u"Text" ||
           typeName == u"Boolean" || typeName.startsWith(u"Int") || typeName.startsWith(u"UInt");
}

const PropertyList& Information::BaseProperties() {
    // Reading IsValid through the list runs the validation and so rewrites mInvalidReason even on
    // a const record, hence the const_cast. It has no setter, so code that writes properties must
    // check for one or for the writeable flag first.
    static const PropertyList list = {
        {"IsValid", "Boolean", true, false, true, true, false,
         [](const Information& r) { return QVariant(const_cast<Information&>(r).IsValid()); }, nullptr},
        {"mInvalidReason", "String", false, false, false, true, true,
         [](const Information& r) { return QVariant(r.mInvalidReason); },
         [](Information& r, const QVariant& v) { r.mInvalidReason = v.toString(); }},
    };
    return list;
}

// The name is matched exactly, case included; null means there is no such property.
const PropertyInfo* Information::property(const QString& name) const {
    for (const PropertyInfo& p : properties()) {
        if (p.name == name)
            return &p;
    }
    return nullptr;
}

// --- Validation ---

bool Information::IsValid() {
    // Starting from an empty text clears the reason of an earlier failed check once the record
    // passes.
    QString reason;
    const bool valid = !Event_IsInvalid(reason);
    mInvalidReason = reason;
    return valid;
}

// True means invalid, the reverse of IsValid. This base version accepts every record and leaves
// the reason empty.
bool Information::Event_IsInvalid(QString&) {
    return false;
}

// --- Copy ---

InformationPtr Information::CopyConstruct() const {
    throw RoreException(QStringLiteral("Can't find constructor"), QStringLiteral("Rore.Information.CloneValue"));
}

QVariant Information::CloneValue(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<InformationPtr>()) {
        const InformationPtr record = value.value<InformationPtr>();
        if (!record)
            return value;
        // The base CopyConstruct throws, so a record held as a value can be cloned only if its
        // class supplies its own.
        return QVariant::fromValue(record->CopyConstruct());
    }
    if (value.metaType() == QMetaType::fromType<PicturePtr>()) {
        const PicturePtr source = value.value<PicturePtr>();
        if (!source)
            return value;
        auto copy = std::make_shared<Picture>();
        copy->Width = source->Width;
        copy->Height = source->Height;
        // The pixels are painted onto a new transparent image, so the copy has this format
        // whatever the source had. A null bitmap gives a null copy, on which no painter can be
        // opened, hence the check below.
        copy->bitmap = QImage(source->bitmap.size(), QImage::Format_ARGB32_Premultiplied);
        copy->bitmap.fill(Qt::transparent);
        if (!source->bitmap.isNull()) {
            QPainter painter(&copy->bitmap);
            painter.drawImage(0, 0, source->bitmap);
        }
        return QVariant::fromValue(copy);
    }
    if (value.metaType() == QMetaType::fromType<DictionaryPtr>()) {
        const DictionaryPtr source = value.value<DictionaryPtr>();
        if (!source)
            return value;
        auto copy = std::make_shared<Dictionary>();
        const QList<QVariant> keys = source->Keys();
        const QList<QVariant> values = source->Values();
        // Keys() and Values() both follow entry order, so index i pairs them. Both are cloned
        // recursively, and one value that can't be cloned fails the whole dictionary.
        for (qsizetype i = 0; i < keys.size(); ++i)
            copy->setValue(CloneValue(keys[i]), CloneValue(values[i]));
        return QVariant::fromValue(copy);
    }
    if (!value.isValid())
        return value;
    if (value.metaType() == QMetaType::fromType<ForeignObject>()) {
        if (!value.value<ForeignObject>().object)
            return value;
        throw RoreException(QStringLiteral("Can't clone property"), QStringLiteral("Rore.Information.CloneValue"));
    }
    // Lists are refused even when empty, rather than passed on with pointers inside that both
    // records would share.
    if (value.metaType().id() == QMetaType::QVariantList || value.metaType().id() == QMetaType::QStringList)
        throw RoreException(QStringLiteral("Can't clone property"), QStringLiteral("Rore.Information.CloneValue"));
    // Whatever gets here is copied as a plain QVariant. A new pointer type without its own branch
    // above would end up shared between the original and its clone.
    return value;
}

void Information::CopyFrom(const Information& source) {
    if (FullClassName() != source.FullClassName())
        throw RoreException(QStringLiteral("Must clone from like types"),
                            QStringLiteral("Rore.Information.Constructor"));
    // Computed properties go first and stored ones second, so a stored value has the last word
    // over anything a computed setter changed.
    for (const bool computedPass : {true, false}) {
        for (const PropertyInfo& p : properties()) {
            if (p.isComputed != computedPass || !p.readable || !p.writeable || p.isShared)
                continue;
            QVariant clone;
            try {
                clone = CloneValue(p.get(source));
            } catch (const RoreException& e) {
                // Rethrown with the property's name, since CloneValue knows only the value: "Can't
                // clone property (Name)".
                throw RoreException(e.message() + QStringLiteral(" (") + p.name + u')', e.location());
            }
            p.set(*this, clone);
        }
    }
}

// --- JSON ---

Json Information::ConvertToJSON() const {
    Json out = Json::object();
    for (const PropertyInfo& p : properties()) {
        if (p.isShared || !p.readable || !p.writeable || !p.isPublic || !p.isPlainType())
            continue;
        const QVariant v = p.get(*this);
        const std::string name = p.name.toStdString();
        if (p.typeName == u"Boolean")
            out[name] = v.toBool();
        else if (p.typeName.startsWith(u"Int") || p.typeName.startsWith(u"UInt"))
            out[name] = v.toLongLong();
        else if (p.typeName == u"Double" || p.typeName == u"Single")
            out[name] = v.toDouble();
        else
            out[name] = v.toString().toStdString();
    }
    return out;
}

namespace {

// Must stay noreturn: convertMember ends some branches with this call and no return value.
[[noreturn]] void wrongType(const PropertyInfo& p, const char* wanted) {
    throw TypeMismatchException(QStringLiteral("The member \"") + p.name + QStringLiteral("\" must be ") +
                                QString::fromLatin1(wanted));
}

// A member's value converted to the property's type; a value of another JSON type is refused rather than
// guessed at, so a damaged manifest is reported instead of read as something else.
QVariant convertMember(const PropertyInfo& p, const Json& v) {
    if (p.typeName == u"String" || p.typeName == u"Text") {
        if (v.is_null())
            return QString();
        if (!v.is_string())
            wrongType(p, "a text");
        return JsonUtil::toQString(v.get<std::string>());
    }
    if (p.typeName == u"Boolean") {
        if (v.is_null())
            return false;
        if (!v.is_boolean())
            wrongType(p, "true or false");
        return v.get<bool>();
    }
    if (p.typeName.startsWith(u"Int") || p.typeName.startsWith(u"UInt")) {
        if (v.is_null())
            return qint64(0);
        // The JSON library counts unsigned numbers as integers too, and parses 5 as unsigned but
        // -5 as signed. Unsigned values are therefore tested separately, against the qint64
        // maximum: 9223372036854775807 passes, one more is refused.
        if (v.is_number_integer() && !v.is_number_unsigned())
            return qint64(v.get<std::int64_t>());
        if (v.is_number_unsigned() && v.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<qint64>::max()))
            return qint64(v.get<std::uint64_t>());
        if (v.is_number_float()) {
            const double d = v.get<double>();
            if (d == static_cast<double>(static_cast<qint64>(d)) && d >= -9.2e18 && d <= 9.2e18)
                return static_cast<qint64>(d);
        }
        wrongType(p, "a whole number");
    }
    if (p.typeName == u"Double" || p.typeName == u"Single") {
        if (v.is_null())
            return 0.0;
        // Whole numbers are accepted too: 2 is read as 2.0.
        if (!v.is_number())
            wrongType(p, "a number");
        return v.get<double>();
    }
    // An object-typed property takes no plain value.
    if (v.is_null())
        return QVariant();
    wrongType(p, "an object");
}

} // namespace

void JSONToProperties(const Json& object, Information& target) {
    if (!object.is_object())
        throw TypeMismatchException(QStringLiteral("A manifest record must be a JSON object"));
    for (const PropertyInfo& p : target.properties()) {
        if (!p.writeable || !p.set)
            continue;
        // A missing member leaves the target's value alone, while an explicit null resets it to
        // empty text, false or zero.
        const auto it = object.find(p.name.toStdString());
        if (it == object.end())
            continue;
        // Nested objects and arrays are passed over without an error, even where the property is a
        // plain type.
        if (it->is_object() || it->is_array())
            continue;
        p.set(target, convertMember(p, *it));
    }
}

} // namespace Rore
