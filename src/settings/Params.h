// TParams: an abstract store of named, typed parameters kept in one registry
// key.
//
// A subclass registers every parameter in SetDefaults by calling SetValue
// with its default; the variant type of that first value fixes the kind:
// 8/16/32-bit integers (signed or unsigned) -> tpInteger, bool -> tpBool,
// QString or QByteArray -> tpString. A 64-bit integer raises "Параметр int64
// пока не обрабатывается", anything else "Неверный тип параметра"; nothing is
// registered then.
//
// Load resets every parameter to its default (listeners hear about values
// that change, nothing is written) and then reads the stored values over the
// defaults (no listener, no write). Afterwards each SetValue that really
// changes a value stores it, calls the parameter's listeners in the order
// they were added, and writes it to the registry as its kind (REG_DWORD for
// tpInteger and tpBool, REG_SZ for tpString); a value that cannot be
// converted to the kind raises errors::EVariantError after the listeners ran.
// Setting the same value again does nothing at all. Registry errors propagate;
// values already changed in memory stay changed.
//
// Names compare ignoring letter case. The key is support::RegRoot() +
// CurrentSection ("Params" unless a subclass sets another).
//
// Main thread only; no locks. Owns its TKsRegistry and the listener lists.
#pragma once

#include "settings/KsRegistry.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <utility>
#include <vector>

namespace settings {

enum TParamMode { mdNormal, mdSetDefault };
enum TParamType { tpInteger, tpBool, tpString, tpInt64 };

using TClientParamsListener = void (*)();

struct TParamData {
    QVariant value;
    TParamType vType = tpInteger;
    // Null until the first listener is added.
    std::unique_ptr<std::vector<TClientParamsListener>> listeners;
};

class TParams {
public:
    TParams();
    virtual ~TParams();
    TParams(const TParams&) = delete;
    TParams& operator=(const TParams&) = delete;

    virtual void Load();
    // SetDefaults in mdSetDefault mode; the previous mode comes back also
    // when SetDefaults fails.
    void Reset();

    QString CurrentSection() const { return FReg->Section(); }
    void SetCurrentSection(const QString& value) { FReg->SetSection(value); }

    // Unknown names raise "Параметр %s не найден".
    void addListener(const QString& paramName, TClientParamsListener Listener);
    void removeListener(const QString& paramName, TClientParamsListener Listener);

    TParamMode Mode() const { return FMode; }

protected:
    virtual void SetDefaults() = 0;
    QVariant GetValue(const QString& Name) const;
    void SetValue(const QString& Name, const QVariant& Value);

private:
    // Binary search; false with the insertion point when missing.
    bool FindParam(const QString& Name, size_t& index) const;
    size_t IndexOfParam(const QString& Name) const;

    TParamMode FMode = mdNormal;
    std::vector<std::pair<QString, TParamData>> FValueList; // sorted by name, ignoring case

protected:
    // Declared after the list so that it is freed first.
    std::unique_ptr<TKsRegistry> FReg;
};

} // namespace settings
