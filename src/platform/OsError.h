// What a failed operating-system call said: the system's own error code and
// its text, as the platform layer reports it to the layers above.
//
// A platform function that reports failure by its result (false, null, an
// empty value) leaves the system's error state of the calling thread as the
// failing call set it; LastOsError() reads that state. Read it right after
// the call that failed, before any other call on the same thread. Nothing
// above the platform layer reads the system's error state itself.
//
// Thread: any; the error state is per thread. Raises nothing.
#pragma once

#include <QString>

namespace platform {

struct TOsError {
    // The system's code for the failure; 0 means no failure. Its meaning is
    // the system's own: compare it only through the functions below.
    int Code = 0;

    bool IsSet() const { return Code != 0; }
    // The system's description of Code followed by the code itself.
    QString Text() const;
    // The failure was that the file or folder named does not exist.
    bool IsNotFound() const;
    // The failure was that the name exists already.
    bool IsAlreadyExists() const;
};

// The error state the last failing call of this thread left behind.
TOsError LastOsError();

// The system's description of a code, followed by the code itself.
QString OsErrorText(int code);

// The system's own error for "not a valid file name", for a check above the
// platform that refuses a name before any system call sees it (EOSError
// with this code reads like the system's own refusal).
TOsError InvalidNameError();

} // namespace platform
