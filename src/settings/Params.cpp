/*
 * Implements the name-keyed parameter store as a vector of name/data pairs, kept sorted
 * case-insensitively, found by binary search and backed by one TKsRegistry key. Values travel as
 * QVariants. Local helpers classify the variant type, fix a parameter's kind from its first value,
 * and convert a value to the integer, bool or text form of that kind before it is written or used
 * as a read default. SetValue is the single entry point for changes: it registers unknown names,
 * notifies listeners of real changes and writes through only in mdNormal mode. Reset and Load rely
 * on the subclass's SetDefaults to fill the list before any registry read.
 */
#include "settings/Params.h"

#include "platform/Exception.h"
#include "platform/PlatformErrors.h"
#include "support/ProcessSettings.h"

#include <QMetaType>

#include <algorithm>
#include <limits>

namespace settings {

namespace {

// Used both for ordering and for equality in FindParam, so "Path" and "PATH" land on the same
// entry.
int CompareNames(const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive); }

// QByteArray counts as text beside QString; both map to the one kind tpString.
bool IsText(const QVariant& v)
{
    const int id = v.typeId();
    return id == QMetaType::QString || id == QMetaType::QByteArray;
}

// Covers every built-in integral metatype, including 64-bit and unsigned ones; Bool is not counted
// here, and callers test it separately.
bool IsWhole(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// Gives the type name used in conversion error texts: String, Boolean or Integer for the three
// handled families, Qt's own type name otherwise (a double gives "double"), and Empty for an
// invalid variant.
QString VariantTypeName(const QVariant& v)
{
    if (IsText(v))
        return QStringLiteral("String");
    if (v.typeId() == QMetaType::Bool)
        return QStringLiteral("Boolean");
    if (IsWhole(v))
        return QStringLiteral("Integer");
    return v.isValid() ? QString::fromLatin1(v.typeName()) : QStringLiteral("Empty");
}

[[noreturn]] void CannotConvert(const QVariant& v, const char* target)
{
    throw errors::EVariantError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                                    .arg(VariantTypeName(v), QLatin1String(target)));
}

// A QByteArray is decoded as UTF-8; any other variant goes through QVariant::toString, so Int 42
// gives "42".
QString TextOf(const QVariant& v)
{
    return v.typeId() == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray()) : v.toString();
}

// The kind a first value fixes.
TParamType KindOf(const QVariant& v)
{
    // UInt and the narrow types become tpInteger even though UInt values may exceed int32;
    // ToInteger wraps them later. Long follows the platform: a 32-bit long gives tpInteger, a
    // 64-bit long gives tpInt64, which SetValue then rejects.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return tpInteger;
    case QMetaType::Bool:
        return tpBool;
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return tpString;
    case QMetaType::LongLong:
        return tpInt64;
    case QMetaType::Long:
        if constexpr (sizeof(long) == 8)
            return tpInt64;
        else
            return tpInteger;
    default:
        throw errors::Exception(QStringLiteral("Неверный тип параметра"));
    }
}

int32_t ToInteger(const QVariant& v)
{
    // True converts to -1 and false to 0.
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? -1 : 0;
    if (IsWhole(v)) {
        bool ok = false;
        // The accepted range runs from the int32 minimum up to the uint32 maximum, and values
        // above the int32 maximum wrap: UInt 4294967295 becomes -1 and 3000000000 becomes
        // -1294967296.
        if (v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::ULong) {
            const qulonglong u = v.toULongLong(&ok);
            if (ok && u <= std::numeric_limits<uint32_t>::max())
                return static_cast<int32_t>(static_cast<uint32_t>(u));
        } else {
            const qlonglong n = v.toLongLong(&ok);
            if (ok && n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<uint32_t>::max())
                return static_cast<int32_t>(static_cast<uint32_t>(n));
        }
        throw errors::EVariantError(QStringLiteral("Overflow while converting variant of type (%1) into type (Integer)")
                                        .arg(VariantTypeName(v)));
    }
    // Text is trimmed and then parsed as an integer, so " 12 " gives 12; text that does not parse
    // falls through to the conversion error.
    if (IsText(v)) {
        int result = 0;
        if (errors::TryTextToInt(TextOf(v).trimmed(), result))
            return result;
    }
    CannotConvert(v, "Integer");
}

bool ToBool(const QVariant& v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    // Any non-zero whole number is true.
    if (IsWhole(v))
        return v.toLongLong() != 0 || v.toULongLong() != 0;
    if (IsText(v)) {
        const QString text = TextOf(v).trimmed();
        // "TRUE" or " false " match ignoring case after trimming; any other text must be an
        // integer, where "0" is false and "7" is true.
        if (text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0)
            return false;
        int number = 0;
        if (errors::TryTextToInt(text, number))
            return number != 0;
    }
    CannotConvert(v, "Boolean");
}

QString ToText(const QVariant& v)
{
    // Bool becomes "True" or "False"; other types, such as double, raise.
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (IsText(v) || IsWhole(v))
        return TextOf(v);
    CannotConvert(v, "String");
}

// Comparison by value: the same type compares directly, whole numbers as
// numbers, a text and a number as texts.
bool SameValue(const QVariant& a, const QVariant& b)
{
    if (a.typeId() == b.typeId())
        return a == b;
    if (IsWhole(a) && IsWhole(b))
        return a.toLongLong() == b.toLongLong() && a.toULongLong() == b.toULongLong();
    if (IsText(a) && IsText(b))
        return TextOf(a) == TextOf(b);
    // Example: Int 5 and QString " 5 " are equal after trimming. A bool against an int, or an
    // invalid variant against an empty string, is never equal, so such a set counts as a change.
    if ((IsText(a) && IsWhole(b)) || (IsWhole(a) && IsText(b)))
        return TextOf(a).trimmed() == TextOf(b).trimmed();
    return false;
}

} // namespace

// RegRoot is read here, so it must already be known when a parameter object is constructed; a
// subclass may change Section afterwards.
TParams::TParams() : FReg(std::make_unique<TKsRegistry>())
{
    FReg->SetRootSection(support::RegRoot());
    FReg->SetSection(QStringLiteral("Params"));
}

TParams::~TParams() = default;

// Runs lower_bound under the same case-insensitive order as the list. The index is set even on a
// miss, and SetValue inserts there to keep the list sorted.
bool TParams::FindParam(const QString& Name, size_t& index) const
{
    const auto it = std::lower_bound(
        FValueList.begin(), FValueList.end(), Name,
        [](const auto& entry, const QString& name) { return CompareNames(entry.first, name) < 0; });
    index = static_cast<size_t>(it - FValueList.begin());
    return it != FValueList.end() && CompareNames(it->first, Name) == 0;
}

size_t TParams::IndexOfParam(const QString& Name) const
{
    size_t index = 0;
    if (!FindParam(Name, index))
        throw errors::Exception(QStringLiteral("Параметр %1 не найден").arg(Name));
    return index;
}

// With FMode at mdSetDefault, each SetValue made by SetDefaults updates memory and listeners but
// skips the registry write at its end.
void TParams::Reset()
{
    const TParamMode previous = FMode;
    FMode = mdSetDefault;
    try {
        SetDefaults();
    } catch (...) {
        FMode = previous;
        throw;
    }
    FMode = previous;
}

void TParams::Load()
{
    // Reset comes first so every parameter exists with its default, which then serves as the
    // fallback when the registry has no value.
    Reset();
    for (auto& [name, data] : FValueList) {
        switch (data.vType) {
        case tpInteger:
            // Assigned directly, not through SetValue, so no listeners run and nothing is written
            // back; the variant takes the reader's int32 type.
            data.value = FReg->ReadInteger(name, ToInteger(data.value));
            break;
        case tpBool:
            data.value = FReg->ReadBool(name, ToBool(data.value));
            break;
        case tpString:
            data.value = FReg->ReadString(name, ToText(data.value));
            break;
        // SetValue never registers tpInt64, so no entry has this kind.
        case tpInt64:
            break;
        }
    }
}

void TParams::addListener(const QString& paramName, TClientParamsListener Listener)
{
    // A function pointer already present is not added twice. removeListener drops every equal
    // entry and leaves the vector allocated even when it becomes empty.
    TParamData& data = FValueList[IndexOfParam(paramName)].second;
    if (!data.listeners)
        data.listeners = std::make_unique<std::vector<TClientParamsListener>>();
    if (std::find(data.listeners->begin(), data.listeners->end(), Listener) == data.listeners->end())
        data.listeners->push_back(Listener);
}

void TParams::removeListener(const QString& paramName, TClientParamsListener Listener)
{
    TParamData& data = FValueList[IndexOfParam(paramName)].second;
    if (data.listeners)
        data.listeners->erase(std::remove(data.listeners->begin(), data.listeners->end(), Listener),
                              data.listeners->end());
}

// Unknown names raise through IndexOfParam. The variant comes back in whatever type it was last
// set or loaded with.
QVariant TParams::GetValue(const QString& Name) const { return FValueList[IndexOfParam(Name)].second.value; }

void TParams::SetValue(const QString& Name, const QVariant& Value)
{
    size_t index = 0;
    if (FindParam(Name, index)) {
        TParamData& data = FValueList[index].second;
        // An unchanged value returns here, before the listeners and the write.
        if (SameValue(data.value, Value))
            return;
        data.value = Value;
        if (data.listeners) {
            // A copy: a listener may add or remove listeners.
            const std::vector<TClientParamsListener> listeners = *data.listeners;
            for (TClientParamsListener listener : listeners)
                listener();
        }
    } else {
        // A new name starts with no listeners. Its kind comes from this first value and never
        // changes, even if later values have another type.
        const TParamType kind = KindOf(Value);
        if (kind == tpInt64)
            throw errors::Exception(QStringLiteral("Параметр int64 пока не обрабатывается"));
        TParamData data;
        data.value = Value;
        data.vType = kind;
        FValueList.insert(FValueList.begin() + static_cast<std::ptrdiff_t>(index), {Name, std::move(data)});
    }
    // In mdSetDefault nothing is written; a parameter first registered in mdNormal is written at
    // once.
    if (FMode != mdNormal)
        return;
    // Listeners may have changed the list; look the entry up again.
    const auto& [name, data] = FValueList[IndexOfParam(Name)];
    // Conversion to the stored kind happens only here, so an unconvertible value, such as a double
    // for a tpInteger parameter, is already in memory when the exception leaves.
    switch (data.vType) {
    case tpInteger:
        FReg->WriteInteger(name, ToInteger(data.value));
        break;
    case tpBool:
        FReg->WriteBool(name, ToBool(data.value));
        break;
    case tpString:
        FReg->WriteString(name, ToText(data.value));
        break;
    case tpInt64:
        break;
    }
}

} // namespace settings
