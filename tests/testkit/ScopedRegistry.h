// A registry of its own for one test: a temporary folder (the TempDir this
// object is) named by UPDATER_REGISTRY_DIR for the lifetime of the object;
// afterwards the variable is as it was and the folder is gone. Main thread
// only, tests only.
//
// Where the registry is the system's (Windows), UPDATER_REGISTRY_KEY names
// a scratch key below the real HKEY_CURRENT_USER for the same lifetime
// (Software\ClientUpdater-Tests\<the folder's name>): the platform's
// registry calls, in this process and in the children it starts, take both
// root keys from it (Registry_win.cpp); the system's own libraries keep the
// real ones. Afterwards the variable is as it was and the scratch key is
// deleted.
#pragma once

#include "platform/Registry.h"
#include "testkit/ScopedEnv.h"
#include "testkit/TempDir.h"

#include <QDir>
#include <QFile>

#include <optional>

namespace testkit {

class TScopedRegistry : public TempDir {
public:
    TScopedRegistry() : FEnv("UPDATER_REGISTRY_DIR", Path().toUtf8())
    {
#ifdef Q_OS_WIN
        FKeyEnv.emplace("UPDATER_REGISTRY_KEY", ScratchKey().toUtf8());
#endif
    }
    ~TScopedRegistry()
    {
#ifdef Q_OS_WIN
        FKeyEnv.reset(); // the real root keys again
        platform::TRegistry registry;
        registry.DeleteKey(ScratchKey());
#endif
    }
    TScopedRegistry(const TScopedRegistry&) = delete;
    TScopedRegistry& operator=(const TScopedRegistry&) = delete;

    // What the root holds, as .reg text: on Linux the store's own file, on
    // Windows its "Software" key exported (the same text writer); empty when
    // nothing was written.
    QString StoredText(platform::TRegRootKey root = platform::RegRoot::CurrentUser) const
    {
#ifdef Q_OS_WIN
        const QString file = File(QStringLiteral("stored-text.reg"));
        QFile::remove(file);
        if (!platform::RegExportKey(root, QStringLiteral("\\Software"), file))
            return {};
        const QString text = QString::fromUtf8(Read(QStringLiteral("stored-text.reg")));
        QFile::remove(file);
        return text;
#else
        const bool user = root == platform::RegRoot::CurrentUser;
        return QString::fromUtf8(Read(user ? QStringLiteral("HKEY_CURRENT_USER.reg") : QStringLiteral("HKEY_LOCAL_MACHINE.reg")));
#endif
    }

    // The scratch key, below the real HKEY_CURRENT_USER (Windows); its
    // sub-keys "HKEY_CURRENT_USER" and "HKEY_LOCAL_MACHINE" are the roots the
    // programs see.
    QString ScratchKey() const { return QStringLiteral("Software\\ClientUpdater-Tests\\") + QDir(Path()).dirName(); }

private:

    TScopedEnv FEnv;
    std::optional<TScopedEnv> FKeyEnv;
};

} // namespace testkit
