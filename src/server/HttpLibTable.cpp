/*
 * Maps each "HttpLib" setting value to a library factory through one constant array, whose first
 * entry is the fallback; lookup and creation both walk that array.
 */
#include "server/HttpLibTable.h"

#include "server/HttpLibCurl.h"
#include "server/SystemHttpLib.h"

namespace server {

namespace {

IfxHttpLibPtr CreateCurl() { return CreateCurlHttpLib(); }

constexpr THttpLibEntry Libraries[] = {
    {"INDY", &CreateCurl},
    {"WINHTTP", &CreateSystemHttpLib},
};

} // namespace

std::span<const THttpLibEntry> HttpLibTable() { return Libraries; }

const THttpLibEntry& FindHttpLib(const QString& settingValue)
{
    for (const THttpLibEntry& entry : Libraries) {
        if (settingValue.compare(QLatin1String(entry.SettingValue), Qt::CaseInsensitive) == 0)
            return entry;
    }
    // Reached when no entry matches, an empty value included, so the first entry, INDY, answers.
    return Libraries[0];
}

IfxHttpLibPtr CreateHttpLib(const QString& settingValue) { return FindHttpLib(settingValue).Create(); }

} // namespace server
