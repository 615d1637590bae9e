#include "server/SystemProxy.h"

#include "platform/Folders.h"
#include "platform/Registry.h"

namespace server {

namespace {

QString EnvironmentProxy()
{
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"}) {
        const QString value = platform::GetEnv(QString::fromLatin1(name)).trimmed();
        if (!value.isEmpty())
            return ProxyFromEnvironmentValue(value);
    }
    return {};
}

const QString InternetSettingsKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");

// The user's "ProxyServer" setting; empty when the key or value is missing.
// Raises when the value cannot be read.
QString RegistryProxy()
{
    platform::TRegistry registry(platform::RegAccess::Read);
    registry.SetRootKey(platform::RegRoot::CurrentUser);
    if (!registry.OpenKeyReadOnly(InternetSettingsKey))
        return {};
    if (!registry.ValueExists(QStringLiteral("ProxyServer")))
        return {};
    return registry.ReadString(QStringLiteral("ProxyServer"));
}

} // namespace

void SplitProxyValue(const QString& value, QString& host, QString& port)
{
    const qsizetype colon = value.indexOf(u':');
    if (colon < 0) {
        host = value.trimmed();
        port.clear();
        return;
    }
    host = value.left(colon).trimmed();
    port = value.mid(colon + 1).trimmed();
}

QString ProxyFromEnvironmentValue(const QString& value)
{
    QString rest = value.trimmed();
    const qsizetype scheme = rest.indexOf(QLatin1String("://"));
    if (scheme >= 0)
        rest = rest.mid(scheme + 3);
    const qsizetype slash = rest.indexOf(u'/');
    if (slash >= 0)
        rest = rest.left(slash);
    const qsizetype at = rest.lastIndexOf(u'@');
    if (at >= 0)
        rest = rest.mid(at + 1);
    return rest;
}

bool GetSystemProxy(QString& host, QString& port)
{
    try {
        QString value = RegistryProxy();
        if (value.trimmed().isEmpty())
            value = EnvironmentProxy();
        QString h;
        QString p;
        SplitProxyValue(value, h, p);
        if (h.isEmpty())
            return false;
        host = h;
        port = p;
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace server
