// Windows: a local channel is a named pipe (QLocalServer's Windows side),
// \\.\pipe\ClientUpdater-<scope>-<name> (NamedObjects_win.h: the scope
// keeps users and test runs apart). The server is made with
// QLocalServer::UserAccessOption, so the pipe's access list admits only
// this user.
//
// A pipe name is not exclusive: Qt creates every pipe instance without
// FILE_FLAG_FIRST_PIPE_INSTANCE, so a second server could add instances to
// a live server's pipe and take half its clients. The name is therefore
// claimed first with a marker, a kernel event of the session named after
// the channel: whoever creates it holds the name while the server object
// lives (the marker's handle belongs to a child object of the server), and
// the system closes it when the process ends, a killed one included, so a
// dead listener's name is free at once and nothing is left behind to take
// over. With the marker held, a pipe of that name that answers belongs to
// nobody of ours (a name planted by someone else): refused.
#include "platform/LocalChannel.h"

#include "platform/NamedObjects_win.h"

#include <QLocalServer>
#include <QObject>

#include <windows.h>

namespace platform {

namespace {

// Holds the claim on a channel name for as long as it lives.
class TChannelMarker final : public QObject {
public:
    TChannelMarker(HANDLE handle, QObject* parent) : QObject(parent), FHandle(handle) {}
    ~TChannelMarker() override { CloseHandle(FHandle); }
    TChannelMarker(const TChannelMarker&) = delete;
    TChannelMarker& operator=(const TChannelMarker&) = delete;

private:
    HANDLE FHandle;
};

// The server name without the pipe folder some callers may put in front.
QString BareName(const QString& serverName)
{
    const QString folder = QStringLiteral("\\\\.\\pipe\\");
    return serverName.startsWith(folder) ? serverName.mid(folder.size()) : serverName;
}

bool PipeExists(const QString& bareName)
{
    const std::wstring path = (QStringLiteral("\\\\.\\pipe\\") + bareName).toStdWString();
    if (WaitNamedPipeW(path.c_str(), 1))
        return true;
    return GetLastError() != ERROR_FILE_NOT_FOUND;
}

} // namespace

QString LocalChannelName(const QString& name) { return win::PipeName(name); }

bool ListenOnLocalChannel(QLocalServer& server, const QString& serverName)
{
    const QString bare = BareName(serverName);
    const std::wstring markerName = (QStringLiteral("Local\\") + bare + QStringLiteral("-listener")).toStdWString();
    HANDLE marker = CreateEventW(nullptr, TRUE, FALSE, markerName.c_str());
    if (!marker)
        return false;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(marker);
        SetLastError(ERROR_ALREADY_EXISTS);
        return false; // a live listener of ours has the name
    }
    if (PipeExists(bare)) {
        CloseHandle(marker);
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    auto* claim = new TChannelMarker(marker, &server);
    server.setSocketOptions(QLocalServer::UserAccessOption);
    if (server.listen(bare))
        return true;
    const DWORD error = GetLastError();
    delete claim;
    SetLastError(error);
    return false;
}

} // namespace platform
