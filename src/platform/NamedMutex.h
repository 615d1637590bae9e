// Named mutexes between the processes of one user: the single-instance
// guards. Names are any text; NamedObjects.h keeps the names of one user
// apart from every other user's.
//
// A mutex belongs to the TNamedMutex object that holds it. While that object
// lives, every other holder is refused: another process, and another object
// of this process too. The mutex is free again when the object is destroyed
// or its process ends in any way, a killed process included. A program the
// holder starts never inherits the mutex.
//
// Create is CreateMutex with initial ownership: Created when this object now
// holds the mutex, AlreadyExists when someone else holds it, Failed when the
// system refused; after Failed, LastOsError() (OsError.h) read right after
// the call gives the reason. IsHeld is OpenMutex: true while any holder has
// the mutex; it only tests and never takes it, so it cannot make a
// concurrent Create fail.
//
// Create and IsHeld are thread-safe. The object is owned by its creator and
// must be destroyed on the thread that created it.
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
    struct TImpl; // the system's hold on the mutex
    TNamedMutex(QString name, std::unique_ptr<TImpl> impl);
    QString FName;
    std::unique_ptr<TImpl> FImpl;
};

} // namespace platform
