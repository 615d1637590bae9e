// A file held open the way a running program holds its own files: on
// Windows without delete sharing, so that nobody can rename or delete it
// meanwhile (only reading and writing are shared); on Linux an ordinary open,
// which keeps nobody from renaming it. Held() tells whether the open
// worked. The file is let go when the object goes. Any thread, tests only.
//
// RunsUnderWine: whether this Windows program runs under wine, whose
// Restart Manager, unlike the system's, names no program holding a file.
#pragma once

#include <QString>

#include <memory>

namespace testkit {

class TFileHold {
public:
    explicit TFileHold(const QString& path);
    ~TFileHold();
    TFileHold(const TFileHold&) = delete;
    TFileHold& operator=(const TFileHold&) = delete;
    bool Held() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

bool RunsUnderWine();

} // namespace testkit
