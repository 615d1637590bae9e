/*
 * Writes boot log lines to a per-user file whose folder is resolved once and cached under a mutex.
 * Every write builds the file name anew from the cached folder and the current log prefix, then
 * opens the file, appends one line and closes it, swallowing all errors.
 */
#include "support/BootLog.h"

#include "platform/Exception.h"
#include "platform/Folders.h"
#include "support/ProcessSettings.h"
#include "support/DateTime.h"

#include <QFile>

#include <cxxabi.h>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <typeinfo>

namespace support {

namespace {

std::mutex FolderLock;
std::optional<QString> Folder;

QString ResolveFolder()
{
    QString folder = platform::AppDataFolder() + AppName() + QStringLiteral("/ClientLog/");
    platform::ForceDirectories(folder);
    return folder;
}

QString ClassNameOf(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const errors::Exception*>(&error))
        return own->ClassName();
    // Other exceptions show their demangled type name, or the raw mangled name when demangling
    // fails.
    int status = 0;
    char* demangled = abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status);
    const QString name = QString::fromLatin1(status == 0 && demangled ? demangled : typeid(error).name());
    std::free(demangled);
    return name;
}

QString MessageOf(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const errors::Exception*>(&error))
        return own->Message();
    return QString::fromUtf8(error.what());
}

} // namespace

void InitBootLog()
{
    // Resolved before the lock is taken; if resolving raises, the cached folder keeps its old
    // value.
    QString folder = ResolveFolder();
    std::lock_guard lock(FolderLock);
    Folder = std::move(folder);
}

QString BootLogFolder()
{
    {
        std::lock_guard lock(FolderLock);
        if (Folder)
            return *Folder;
    }
    // A failure caches nothing, so the next line retries the resolution; two threads may both
    // resolve, and the later store wins.
    try {
        InitBootLog();
    } catch (...) {
        return {};
    }
    std::lock_guard lock(FolderLock);
    return Folder.value_or(QString());
}

QString BootLogFileName()
{
    const QString folder = BootLogFolder();
    if (folder.isEmpty())
        return {};
    const QString prefix = LogPrefix();
    // An empty prefix gives "ZuvBoot.log", and the prefix "A" gives "ZuvBoot_A.log".
    return folder
        + (prefix.isEmpty() ? QStringLiteral("ZuvBoot.log")
                            : QStringLiteral("ZuvBoot_") + prefix + QStringLiteral(".log"));
}

void WriteBootLog(const QString& text, bool rewrite) noexcept
{
    try {
        const QString fileName = BootLogFileName();
        if (fileName.isEmpty())
            return;
        const QByteArray line = (support::Now().ToString() + u' ' + text + QStringLiteral("\r\n")).toUtf8();
        QFile file(fileName);
        // Unbuffered, so the whole line reaches the file in one write; rewrite truncates instead
        // of appending.
        const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Unbuffered
            | (rewrite ? QIODevice::Truncate : QIODevice::Append);
        if (!file.open(mode))
            return;
        file.write(line);
        file.close();
    } catch (...) {
        // The line is lost; logging never disturbs the caller.
    }
}

void LogException(const std::exception& error) noexcept
{
    try {
        WriteBootLog(ClassNameOf(error) + QStringLiteral(": ") + MessageOf(error));
    } catch (...) {}
}

} // namespace support
