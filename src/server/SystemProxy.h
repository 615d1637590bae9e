// The proxy the current user's system settings name.
//
// GetSystemProxy looks first at the string value "ProxyServer" of the current
// user's key "Software\Microsoft\Windows\CurrentVersion\Internet Settings"
// in the registry store (a value of another type counts as an error), then, when that names none, at the
// proxy of the user's environment (http_proxy, HTTP_PROXY, https_proxy,
// HTTPS_PROXY; the first that is set). The value is split at its first ":"
// into host and port, both trimmed; without a ":" the port is empty. True when
// a host was found; false on any error. Never raises. The separate "ProxyEnable" switch of the
// Internet settings is not looked at.
#pragma once

#include <QString>

namespace server {

bool GetSystemProxy(QString& host, QString& port);

// "host:port" split at the first ":" (both parts trimmed).
void SplitProxyValue(const QString& value, QString& host, QString& port);

// The "host:port" part of an environment proxy URL such as
// "http://user:secret@proxy:3128/": scheme, credentials and path removed.
QString ProxyFromEnvironmentValue(const QString& value);

} // namespace server
