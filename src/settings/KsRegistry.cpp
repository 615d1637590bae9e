#include "settings/KsRegistry.h"

#include "platform/Exception.h"
#include "platform/PlatformErrors.h"

#include <cmath>

namespace settings {

TKsRegistry::TKsRegistry(QObject* AOwner) : QObject(AOwner), FReg(std::make_unique<platform::TRegistry>())
{
    SetRootSection(QStringLiteral("\\Software\\"));
    SetTypeSection(tHKEY_CURRENT_USER);
    SetTypeAccess(tKEY_ALL_ACCESS);
}

std::unique_ptr<TKsRegistry> TKsRegistry::CreateSection(const QString& aSection)
{
    auto result = std::make_unique<TKsRegistry>();
    result->SetSection(aSection);
    return result;
}

TKsRegistry::~TKsRegistry() = default;

void TKsRegistry::SetRootSection(const QString& value)
{
    FRootSection = value;
    if (!FRootSection.isEmpty() && !FRootSection.endsWith(u'\\'))
        FRootSection += u'\\';
}

void TKsRegistry::SetTypeSection(TTypeSection value)
{
    FTypeSection = value;
    FReg->SetRootKey(value == tHKEY_LOCAL_MACHINE ? platform::RegRoot::LocalMachine : platform::RegRoot::CurrentUser);
}

void TKsRegistry::SetTypeAccess(TTypeAccess value)
{
    if (value == FTypeAccess)
        return;
    FTypeAccess = value;
    switch (value) {
    case tKEY_READ:
        FReg->SetAccess(platform::RegAccess::Read);
        break;
    case tKEY_WRITE:
        FReg->SetAccess(platform::RegAccess::Write);
        break;
    case tKEY_ALL_ACCESS:
        FReg->SetAccess(platform::RegAccess::AllAccess);
        break;
    }
}

QString TKsRegistry::RootKeyName() const
{
    return FReg->RootKey() == platform::RegRoot::LocalMachine ? QStringLiteral("HKEY_LOCAL_MACHINE")
                                                           : QStringLiteral("HKEY_CURRENT_USER");
}

QString TKsRegistry::FullPath() const { return RootKeyName() + FRootSection + FSection; }

void TKsRegistry::Open()
{
    Close();
    bool opened = false;
    QString reason;
    try {
        opened = FReg->OpenKey(FRootSection + FSection, true);
    } catch (const platform::ERegistryError& e) {
        // A store that cannot be read or written cannot open the key either;
        // callers see the message of a key that cannot be opened, followed by
        // what is wrong with the store (a damaged file names file and line).
        reason = e.Message();
    }
    if (!opened) {
        QString text = QStringLiteral("Impossible to open section in the registry, the path:  ") + FullPath();
        if (!reason.isEmpty())
            text += QStringLiteral("\r\n") + reason;
        throw errors::Exception(text);
    }
}

void TKsRegistry::Close() { FReg->CloseKey(); }

bool TKsRegistry::ValueExists(const QString& Name)
{
    Open();
    return FReg->ValueExists(Name);
}

bool TKsRegistry::DeleteKey() { return FReg->DeleteKey(FRootSection + FSection); }

bool TKsRegistry::DeleteValue(const QString& Name) { return FReg->DeleteValue(Name); }

void TKsRegistry::SetSectionWithRules(const QString& aSection)
{
    if (aSection.isEmpty())
        return;
    if (QString::compare(aSection, QStringLiteral("Empty"), Qt::CaseInsensitive) == 0)
        FSection.clear();
    else
        FSection = aSection;
}

template <typename T, typename Read> T TKsRegistry::ReadStrict(const QString& Name, Read read)
{
    Open();
    if (!FReg->ValueExists(Name))
        throw errors::Exception(
            QStringLiteral("Parameter %1 not found in the registry, the path: %2").arg(Name, FullPath()));
    return read();
}

template <typename T, typename Read> T TKsRegistry::ReadOr(const QString& Name, T Default, Read read)
{
    Open();
    if (!FReg->ValueExists(Name))
        return Default;
    return read();
}

template <typename Write> void TKsRegistry::WriteValue(Write write)
{
    struct Closer {
        TKsRegistry* self;
        ~Closer() { self->Close(); }
    };
    Open();
    Closer closer{this};
    write();
}

double TKsRegistry::DateTimeToDays(support::DateTime value)
{
    constexpr int64_t day = support::DateTime::MSecsPerDay;
    const int64_t msecs = value.MSecs();
    int64_t days = msecs / day;
    int64_t rest = msecs % day;
    if (rest < 0) {
        --days;
        rest += day;
    }
    const double fraction = static_cast<double>(rest) / day;
    return days >= 0 ? days + fraction : days - fraction;
}

support::DateTime TKsRegistry::DaysToDateTime(double days)
{
    constexpr int64_t day = support::DateTime::MSecsPerDay;
    // Years 1 to 9999.
    if (!std::isfinite(days) || days < -693594.0 || days >= 2958466.0)
        throw errors::EConvertError(QStringLiteral("%1 is not a valid date-time value").arg(days));
    const double whole = std::trunc(days);
    const auto rest = static_cast<int64_t>(std::llround(std::fabs(days - whole) * day));
    return support::DateTime::FromMSecs(static_cast<int64_t>(whole) * day + rest);
}

// Reads ---------------------------------------------------------------------

bool TKsRegistry::ReadBool(const QString& Name)
{
    return ReadStrict<bool>(Name, [&] { return FReg->ReadBool(Name); });
}

bool TKsRegistry::ReadBool(const QString& Name, bool Default)
{
    return ReadOr<bool>(Name, Default, [&] { return FReg->ReadBool(Name); });
}

int64_t TKsRegistry::ReadCurrency(const QString& Name)
{
    return ReadStrict<int64_t>(Name, [&] { return FReg->ReadCurrency(Name); });
}

int64_t TKsRegistry::ReadCurrency(const QString& Name, int64_t Default)
{
    return ReadOr<int64_t>(Name, Default, [&] { return FReg->ReadCurrency(Name); });
}

support::DateTime TKsRegistry::ReadDateTime(const QString& Name)
{
    return ReadStrict<support::DateTime>(Name, [&] { return DaysToDateTime(FReg->ReadFloat(Name)); });
}

support::DateTime TKsRegistry::ReadDateTime(const QString& Name, support::DateTime Default)
{
    return ReadOr<support::DateTime>(Name, Default, [&] { return DaysToDateTime(FReg->ReadFloat(Name)); });
}

support::DateTime TKsRegistry::ReadDate(const QString& Name) { return ReadDateTime(Name); }
support::DateTime TKsRegistry::ReadDate(const QString& Name, support::DateTime Default)
{
    return ReadDateTime(Name, Default);
}
support::DateTime TKsRegistry::ReadTime(const QString& Name) { return ReadDateTime(Name); }
support::DateTime TKsRegistry::ReadTime(const QString& Name, support::DateTime Default)
{
    return ReadDateTime(Name, Default);
}

double TKsRegistry::ReadFloat(const QString& Name)
{
    return ReadStrict<double>(Name, [&] { return FReg->ReadFloat(Name); });
}

double TKsRegistry::ReadFloat(const QString& Name, double Default)
{
    return ReadOr<double>(Name, Default, [&] { return FReg->ReadFloat(Name); });
}

int32_t TKsRegistry::ReadInteger(const QString& Name)
{
    return ReadStrict<int32_t>(Name, [&] { return FReg->ReadInteger(Name); });
}

int32_t TKsRegistry::ReadInteger(const QString& Name, int32_t Default)
{
    return ReadOr<int32_t>(Name, Default, [&] { return FReg->ReadInteger(Name); });
}

QString TKsRegistry::ReadString(const QString& Name)
{
    return ReadStrict<QString>(Name, [&] { return FReg->ReadString(Name); });
}

QString TKsRegistry::ReadString(const QString& Name, const QString& Default)
{
    return ReadOr<QString>(Name, Default, [&] { return FReg->ReadString(Name); });
}

int TKsRegistry::ReadBinaryData(const QString& Name, void* Buffer, int BufSize)
{
    return ReadStrict<int>(Name, [&] { return FReg->ReadBinaryData(Name, Buffer, BufSize); });
}

// Writes --------------------------------------------------------------------

void TKsRegistry::WriteBool(const QString& Name, bool Value)
{
    WriteValue([&] { FReg->WriteBool(Name, Value); });
}

void TKsRegistry::WriteCurrency(const QString& Name, int64_t Value)
{
    WriteValue([&] { FReg->WriteCurrency(Name, Value); });
}

void TKsRegistry::WriteDateTime(const QString& Name, support::DateTime Value)
{
    WriteValue([&] { FReg->WriteFloat(Name, DateTimeToDays(Value)); });
}

void TKsRegistry::WriteDate(const QString& Name, support::DateTime Value) { WriteDateTime(Name, Value); }
void TKsRegistry::WriteTime(const QString& Name, support::DateTime Value) { WriteDateTime(Name, Value); }

void TKsRegistry::WriteFloat(const QString& Name, double Value)
{
    WriteValue([&] { FReg->WriteFloat(Name, Value); });
}

void TKsRegistry::WriteInteger(const QString& Name, int32_t Value)
{
    WriteValue([&] { FReg->WriteInteger(Name, Value); });
}

void TKsRegistry::WriteString(const QString& Name, const QString& Value)
{
    WriteValue([&] { FReg->WriteString(Name, Value); });
}

void TKsRegistry::WriteExpandString(const QString& Name, const QString& Value)
{
    WriteValue([&] { FReg->WriteExpandString(Name, Value); });
}

void TKsRegistry::WriteBinaryData(const QString& Name, const void* Buffer, int BufSize)
{
    WriteValue([&] { FReg->WriteBinaryData(Name, Buffer, BufSize); });
}

} // namespace settings
