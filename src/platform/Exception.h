// General exception types of the program.
//
// Exception: the general exception with a message text (UTF-16). Every error
// the program raises derives from it, so a top-level handler can always show
// or log Message(). ClassName() names the concrete class as the boot log
// prints it ("ENError: ...").
// EAbort: the silent abort. It ends an operation without any message;
// top-level handlers pass over it (used after an error was already shown and
// on Cancel in confirmations).
//
// Thread-safe as values; thrown by value, caught by reference.
#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace errors {

class Exception : public std::exception {
public:
    explicit Exception(QString message = {});
    ~Exception() override;

    const QString& Message() const { return FMessage; }
    void SetMessage(const QString& message);

    // Name of the concrete class, as written by LogException.
    virtual QString ClassName() const { return QStringLiteral("Exception"); }

    // UTF-8 form of Message(), for std::exception users.
    const char* what() const noexcept override;

protected:
    QString FMessage;

private:
    QByteArray FWhat;
};

class EAbort : public Exception {
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
    QString ClassName() const override { return QStringLiteral("EAbort"); }
};

// Throws the silent abort.
[[noreturn]] void Abort();

} // namespace errors
