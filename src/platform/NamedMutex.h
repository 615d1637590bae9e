// Named mutexes between processes of one user: the single-instance guards.
//
// A mutex is a lock on a file of NamedObjectFolder() ("<name>.lock"): a
// kernel lock of the open file (fcntl open-file-description lock, advisory
// like flock), so it belongs to the TNamedMutex object, is refused to every
// other holder (another process, or another object of this process), and is
// freed by the kernel when the object is destroyed or the process dies in
// any way. The lock file itself stays; it carries no data. The descriptor is
// closed on exec, so a started program never inherits the mutex.
//
// Create is CreateMutex with initial ownership: Created when this object now
// holds the mutex, AlreadyExists when someone else holds it, Failed when the
// lock file cannot be opened (the reason is in errno). IsHeld is OpenMutex:
// true while any holder has it; it only tests and never takes the lock, so
// it cannot make a concurrent Create fail.
//
// Thread-safe; the object is owned by its creator.
#pragma once

#include <QString>

#include <memory>

namespace platform {

class TNamedMutex {
public:
    enum class TCreateResult { Created, AlreadyExists, Failed };

    // Null unless the result is Created.
    static std::unique_ptr<TNamedMutex> Create(const QString& name, TCreateResult* result = nullptr);
    static bool IsHeld(const QString& name);

    ~TNamedMutex();
    TNamedMutex(const TNamedMutex&) = delete;
    TNamedMutex& operator=(const TNamedMutex&) = delete;

    const QString& Name() const { return FName; }

private:
    TNamedMutex(QString name, int fd) : FName(std::move(name)), FFd(fd) {}
    QString FName;
    int FFd;
};

} // namespace platform
