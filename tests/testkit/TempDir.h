// A temporary folder for one test, removed with everything in it when the
// object goes out of scope. Path() has no trailing separator.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace testkit {

class TempDir {
public:
    TempDir();
    QString Path() const { return FDir.path(); }
    // Path of a name inside the folder.
    QString File(const QString& relative) const { return FDir.filePath(relative); }
    // Writes a file (creating parent folders) and returns its path.
    QString Write(const QString& relative, const QByteArray& content) const;
    QByteArray Read(const QString& relative) const;
    // Whether two names here that differ only by case name two files (Linux)
    // or one (Windows).
    bool CaseSensitive() const;

private:
    QTemporaryDir FDir;
};

// The whole content of a file anywhere; empty when it cannot be read.
QByteArray ReadFile(const QString& path);

} // namespace testkit
