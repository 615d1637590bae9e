// The result codes and the error form of the "WINHTTP" libraries (the
// system's own HTTP library, SystemHttpLib.h, and the Qt one, HttpLibQt.h),
// so that both fail alike: errors::EComError whose code is the WinHTTP
// result code (0x80070000 | the WinHTTP error number) and whose message ends
// in "\rError code: " and that code in decimal. The "cannot connect"
// category (SameError 901) is the same for both: the cannot-connect code
// (connection refused, host or network unreachable) and the time-out code.
// Any thread; nothing here keeps state.
#pragma once

#include <QString>

#include <cstdint>
#include <exception>

namespace server {

// 0x80070000 | a WinHTTP error number (12029 -> 0x80072EFD).
constexpr int32_t WinHttpResult(uint32_t winHttpError) { return static_cast<int32_t>(0x80070000u | winHttpError); }

constexpr int32_t WinHttpErrTimeout = WinHttpResult(12002);
constexpr int32_t WinHttpErrUnrecognizedScheme = WinHttpResult(12006);
constexpr int32_t WinHttpErrNameNotResolved = WinHttpResult(12007);
constexpr int32_t WinHttpErrOperationCancelled = WinHttpResult(12017);
constexpr int32_t WinHttpErrCannotConnect = WinHttpResult(12029);
constexpr int32_t WinHttpErrConnectionError = WinHttpResult(12030);
constexpr int32_t WinHttpErrClientAuthCertNeeded = WinHttpResult(12044);
constexpr int32_t WinHttpErrInvalidServerResponse = WinHttpResult(12152);
constexpr int32_t WinHttpErrSecureFailure = WinHttpResult(12175);
constexpr int32_t WinHttpErrProxyAuthRequired = WinHttpResult(12185);

// Raises errors::EComError(message + "\rError code: " + code, code).
[[noreturn]] void RaiseWinHttpError(const QString& message, int32_t code);

// Raises the unrecognised-scheme error unless the URL is an http or https
// one (the URL may come from settings a server publishes: a local file or
// another protocol is never reached).
void CheckWinHttpScheme(const QString& url);

// True for an errors::EComError with the cannot-connect or the time-out code.
bool IsWinHttpCannotConnect(const std::exception& error);

} // namespace server
