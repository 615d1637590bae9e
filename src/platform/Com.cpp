#include "platform/Com.h"

#include "platform/PlatformErrors.h"

namespace platform {

QString ComStatusText(HRESULT hr)
{
    const char* name = nullptr;
    switch (hr) {
    case E_NOTIMPL:
        name = "Not implemented";
        break;
    case E_NOINTERFACE:
        name = "Interface not supported";
        break;
    case E_POINTER:
        name = "Invalid pointer";
        break;
    case E_ABORT:
        name = "Operation aborted";
        break;
    case E_FAIL:
        name = "Unspecified error";
        break;
    case E_UNEXPECTED:
        name = "Catastrophic failure";
        break;
    case E_OUTOFMEMORY:
        name = "Not enough memory";
        break;
    case E_INVALIDARG:
        name = "The parameter is incorrect";
        break;
    case CLASS_E_NOAGGREGATION:
        name = "Class does not support aggregation";
        break;
    case CLASS_E_CLASSNOTAVAILABLE:
        name = "ClassFactory cannot supply requested class";
        break;
    case REGDB_E_CLASSNOTREG:
        name = "Class not registered";
        break;
    default:
        break;
    }
    const QString code = QStringLiteral("HRESULT 0x%1").arg(uint32_t(hr), 8, 16, QLatin1Char('0'));
    return name ? QStringLiteral("%1 (%2)").arg(QLatin1String(name), code) : code;
}

HRESULT OleCheck(HRESULT hr)
{
    if (Failed(hr))
        throw errors::EComError(ComStatusText(hr), hr);
    return hr;
}

void RaiseInterfaceNotSupported() { throw errors::EComError(QStringLiteral("Interface not supported"), E_NOINTERFACE); }

BSTR ToBSTR(const QString& text)
{
    if (text.isEmpty())
        return nullptr;
    return SysAllocStringLen(reinterpret_cast<const char16_t*>(text.utf16()), uint32_t(text.size()));
}

QString FromBSTR(const char16_t* text)
{
    if (!text)
        return {};
    return QString::fromUtf16(text, qsizetype(SysStringLen(text)));
}

QVariant FromVariant(const VARIANT& value)
{
    switch (value.vt) {
    case VT_I4:
        return QVariant(int(value.lVal));
    case VT_I8:
        return QVariant(qlonglong(value.llVal));
    case VT_R8:
        return QVariant(value.dblVal);
    case VT_BOOL:
        return QVariant(value.boolVal != VARIANT_FALSE);
    case VT_BSTR:
        return QVariant(FromBSTR(value.bstrVal));
    default:
        return {};
    }
}

} // namespace platform
