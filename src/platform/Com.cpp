/*
 * Gives COM status codes a message text, raises EComError for failing statuses and converts BSTR
 * texts and variants into QString and QVariant. OleCheck names the status through ComStatusText,
 * and RaiseInterfaceNotSupported raises with a fixed text. The BSTR conversions use the
 * length-prefixed allocator of ComAbi.h.
 */
#include "platform/Com.h"

#include "platform/PlatformErrors.h"

namespace platform {

QString ComStatusText(THResult status)
{
    const char* name = nullptr;
    switch (status) {
    case hr::NotImplemented:
        name = "Not implemented";
        break;
    case hr::NoInterface:
        name = "Interface not supported";
        break;
    case hr::InvalidPointer:
        name = "Invalid pointer";
        break;
    case hr::Abort:
        name = "Operation aborted";
        break;
    case hr::Fail:
        name = "Unspecified error";
        break;
    case hr::Unexpected:
        name = "Catastrophic failure";
        break;
    case hr::OutOfMemory:
        name = "Not enough memory";
        break;
    case hr::InvalidArg:
        name = "The parameter is incorrect";
        break;
    case hr::NoAggregation:
        name = "Class does not support aggregation";
        break;
    case hr::ClassNotAvailable:
        name = "ClassFactory cannot supply requested class";
        break;
    case hr::ClassNotRegistered:
        name = "Class not registered";
        break;
    default:
        break;
    }
    // The cast makes a negative status print as eight unsigned hex digits: hr::Fail gives
    // "Unspecified error (HRESULT 0x80004005)", while an unlisted code gives only "HRESULT 0x…".
    const QString code = QStringLiteral("HRESULT 0x%1").arg(uint32_t(status), 8, 16, QLatin1Char('0'));
    return name ? QStringLiteral("%1 (%2)").arg(QLatin1String(name), code) : code;
}

THResult OleCheck(THResult status)
{
    if (Failed(status))
        throw errors::EComError(ComStatusText(status), status);
    return status;
}

void RaiseInterfaceNotSupported()
{
    throw errors::EComError(QStringLiteral("Interface not supported"), hr::NoInterface);
}

TBStrPtr ToBSTR(const QString& text)
{
    // Null is the BSTR form of the empty text, so nothing is allocated; a non-null result must be
    // freed or handed on by the caller.
    if (text.isEmpty())
        return nullptr;
    return BStrAlloc(reinterpret_cast<const char16_t*>(text.utf16()), uint32_t(text.size()));
}

QString FromBSTR(const char16_t* text)
{
    if (!text)
        return {};
    // The length comes from the prefix, not from a terminating zero, so zeros embedded in the text
    // are kept.
    return QString::fromUtf16(text, qsizetype(BStrLength(text)));
}

QVariant FromVariant(const TComVariant& value)
{
    switch (value.vt) {
    case TVarType::Int32:
        return QVariant(int(value.lVal));
    case TVarType::Int64:
        return QVariant(qlonglong(value.llVal));
    case TVarType::Double:
        return QVariant(value.dblVal);
    case TVarType::Boolean:
        // Any value other than VariantFalse counts as true, not only VariantTrue.
        return QVariant(value.boolVal != VariantFalse);
    case TVarType::BStr:
        return QVariant(FromBSTR(value.bstrVal));
    // Empty, Null and any type not listed give an invalid QVariant.
    default:
        return {};
    }
}

} // namespace platform
