// Windows: the Restart Manager (a session of its own per call, the file
// registered as its only resource, RmGetList). The program's name is the
// base name of its image (QueryFullProcessImageNameW), or the name the
// Restart Manager gives when the image cannot be read. Wine's Restart
// Manager answers every question with an empty list.
#include "platform/FileHolders.h"

#include "platform/Files.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>
#include <restartmanager.h>

#include <vector>

namespace platform {

namespace {

QString ImageNameOf(DWORD processId, const wchar_t* fallback)
{
    if (HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId)) {
        wchar_t image[MAX_PATH] = {};
        DWORD length = MAX_PATH;
        const BOOL read = QueryFullProcessImageNameW(process, 0, image, &length);
        CloseHandle(process);
        if (read)
            return QFileInfo(QString::fromWCharArray(image, int(length))).fileName();
    }
    return QString::fromWCharArray(fallback);
}

} // namespace

QStringList ProgramsHoldingFile(const QString& path)
{
    DWORD session = 0;
    wchar_t key[CCH_RM_SESSION_KEY + 1] = {};
    if (RmStartSession(&session, 0, key) != ERROR_SUCCESS)
        return {};
    QStringList holders;
    const std::wstring name = QDir::toNativeSeparators(QtPath(path)).toStdWString();
    LPCWSTR files[] = {name.c_str()};
    if (RmRegisterResources(session, 1, files, 0, nullptr, 0, nullptr) == ERROR_SUCCESS) {
        std::vector<RM_PROCESS_INFO> found(kMaxFileHolders);
        UINT needed = 0;
        UINT count = UINT(found.size());
        DWORD reasons = 0;
        const DWORD status = RmGetList(session, &needed, &count, found.data(), &reasons);
        // More holders than the bound (ERROR_MORE_DATA) fill in nothing:
        // then none is named.
        if (status == ERROR_SUCCESS) {
            for (UINT i = 0; i < count && i < found.size(); ++i) {
                const DWORD pid = found[i].Process.dwProcessId;
                holders.append(QStringLiteral("%1 (%2)").arg(ImageNameOf(pid, found[i].strAppName)).arg(pid));
            }
        }
    }
    RmEndSession(session);
    return holders;
}

} // namespace platform
