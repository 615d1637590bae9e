// TKsRegistry: the updater's access object for one registry key.
//
// The key is RootSection + Section below the chosen root key (a leading
// backslash makes it an absolute path). Every typed operation opens that key
// afresh (creating it when missing), so nothing is cached: each read and
// write goes to the registry. Reads leave the key open; writes close it
// again, also when the write fails.
//
// Reads come in two forms: strict (a missing value raises "Parameter %s not
// found in the registry, the path: %s" with the full path) and with a default
// (a missing value yields the default). A value of another registry type
// than the read expects raises platform::ERegistryError; a write through a
// key opened with tKEY_READ raises platform::ERegistryAccessError.
//
// Stored value formats:
//   Integer                       REG_DWORD, 32-bit signed
//   Bool                          REG_DWORD, 1 / 0; any non-zero reads true
//   String                        REG_SZ
//   ExpandString                  REG_EXPAND_SZ (read back with ReadString)
//   Float, Date, Time, DateTime   REG_BINARY, 8 bytes, an IEEE double; date
//                                 and time as days since 30.12.1899 with the
//                                 time of day as the fraction
//   Currency                      REG_BINARY, 8 bytes, a 64-bit integer
//                                 holding the amount times 10000 (the C++
//                                 value is that integer)
//   BinaryData                    REG_BINARY, the caller's buffer
//
// A QObject so that an owner may free it; with no owner the creator frees
// it. Main thread only (one object, one thread).
#pragma once

#include "platform/Registry.h"
#include "support/DateTime.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

namespace settings {

enum TTypeSection { tHKEY_LOCAL_MACHINE, tHKEY_CURRENT_USER };
enum TTypeAccess { tKEY_ALL_ACCESS, tKEY_READ, tKEY_WRITE };

class TKsRegistry : public QObject {
public:
    // RootSection "\Software\", TypeSection tHKEY_CURRENT_USER, TypeAccess
    // tKEY_ALL_ACCESS, Section empty.
    explicit TKsRegistry(QObject* AOwner = nullptr);
    // No owner, Section := aSection.
    static std::unique_ptr<TKsRegistry> CreateSection(const QString& aSection);
    ~TKsRegistry() override;

    const QString& RootSection() const { return FRootSection; }
    // A non-empty value gets a trailing backslash when it has none.
    void SetRootSection(const QString& value);
    const QString& Section() const { return FSection; }
    void SetSection(const QString& value) { FSection = value; }
    TTypeSection TypeSection() const { return FTypeSection; }
    void SetTypeSection(TTypeSection value);
    TTypeAccess TypeAccess() const { return FTypeAccess; }
    void SetTypeAccess(TTypeAccess value);
    platform::TRegistry& Reg() { return *FReg; }

    // Closes any open key, then opens RootSection + Section, creating it.
    // Raises "Impossible to open section in the registry, the path:  %s"
    // when the key cannot be opened or created, also when the stored hive
    // cannot be read (damaged file) or written.
    void Open();
    void Close();
    bool ValueExists(const QString& Name);
    // Deletes RootSection + Section with its sub-keys, without opening it.
    bool DeleteKey();
    // Deletes from the key that is open now; false when none is.
    bool DeleteValue(const QString& Name);
    // "" keeps Section, "Empty" in any letter case clears it, anything else
    // becomes Section.
    void SetSectionWithRules(const QString& aSection);

    bool ReadBool(const QString& Name);
    bool ReadBool(const QString& Name, bool Default);
    int64_t ReadCurrency(const QString& Name);
    int64_t ReadCurrency(const QString& Name, int64_t Default);
    support::DateTime ReadDate(const QString& Name);
    support::DateTime ReadDate(const QString& Name, support::DateTime Default);
    support::DateTime ReadDateTime(const QString& Name);
    support::DateTime ReadDateTime(const QString& Name, support::DateTime Default);
    double ReadFloat(const QString& Name);
    double ReadFloat(const QString& Name, double Default);
    int32_t ReadInteger(const QString& Name);
    int32_t ReadInteger(const QString& Name, int32_t Default);
    QString ReadString(const QString& Name);
    QString ReadString(const QString& Name, const QString& Default);
    support::DateTime ReadTime(const QString& Name);
    support::DateTime ReadTime(const QString& Name, support::DateTime Default);
    // Number of bytes read; raises when the value does not fit the buffer.
    int ReadBinaryData(const QString& Name, void* Buffer, int BufSize);

    void WriteBool(const QString& Name, bool Value);
    void WriteCurrency(const QString& Name, int64_t Value);
    void WriteDate(const QString& Name, support::DateTime Value);
    void WriteDateTime(const QString& Name, support::DateTime Value);
    void WriteFloat(const QString& Name, double Value);
    void WriteInteger(const QString& Name, int32_t Value);
    void WriteString(const QString& Name, const QString& Value);
    void WriteTime(const QString& Name, support::DateTime Value);
    void WriteExpandString(const QString& Name, const QString& Value);
    void WriteBinaryData(const QString& Name, const void* Buffer, int BufSize);

    // Days since 30.12.1899 with the time of day as the fraction (before that
    // date the fraction still counts forward from the day's midnight), to the
    // millisecond.
    static double DateTimeToDays(support::DateTime value);
    static support::DateTime DaysToDateTime(double days);

private:
    QString RootKeyName() const;
    QString FullPath() const;
    template <typename T, typename Read> T ReadStrict(const QString& Name, Read read);
    template <typename T, typename Read> T ReadOr(const QString& Name, T Default, Read read);
    template <typename Write> void WriteValue(Write write);

    std::unique_ptr<platform::TRegistry> FReg;
    QString FSection;
    TTypeSection FTypeSection = tHKEY_CURRENT_USER;
    TTypeAccess FTypeAccess = tKEY_ALL_ACCESS;
    QString FRootSection;
};

} // namespace settings
