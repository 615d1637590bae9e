// The HTTP libraries by the value of the "HttpLib" connection setting, in one
// table: "INDY" is the pooled library on libcurl (HttpLibCurl.h) and the
// default; "WINHTTP" is the per-request library the system offers
// (SystemHttpLib.h: Qt Network on Linux, WinHTTP on Windows).
// Names compare ignoring letter case; an empty or unknown value gives the
// default. Any thread; the table is constant.
#pragma once

#include "server/HttpLib.h"

#include <QString>

#include <span>

namespace server {

struct THttpLibEntry {
    const char* SettingValue; // as written in the "HttpLib" setting
    IfxHttpLibPtr (*Create)();
};

// Every library, the default first.
std::span<const THttpLibEntry> HttpLibTable();

// The entry for a setting value (the default for an empty or unknown one).
const THttpLibEntry& FindHttpLib(const QString& settingValue);

// A new library for a setting value.
IfxHttpLibPtr CreateHttpLib(const QString& settingValue);

} // namespace server
