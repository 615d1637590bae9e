/*
 * Starts Xvfb as a child process and blocks until it reports the display it took. Any failure
 * leaves FDisplay empty, puts the reason in FFailure and keeps no process, so the destructor stops
 * only a server that started.
 */
#include "testkit/ScopedXvfb.h"

#include <QProcess>
#include <QStandardPaths>

namespace testkit {

ScopedXvfb::ScopedXvfb(const QString& screen)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty()) {
        FFailure = QStringLiteral("Xvfb is not installed");
        return;
    }
    FServer = std::make_unique<QProcess>();
    // -displayfd 1: the server takes the first free display number and
    // writes it on its standard output once it accepts clients.
    FServer->start(program, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                             QStringLiteral("0"), screen, QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!FServer->waitForStarted(-1)) {
        FFailure = QStringLiteral("Xvfb did not start: ") + FServer->errorString();
        FServer.reset();
        return;
    }
    QByteArray out;
    // Output may come in pieces, so reading goes on until a whole line holds the number; for
    // example "99\n" becomes ":99".
    while (!out.contains('\n')) {
        if (!FServer->waitForReadyRead(-1)) {
            FFailure = QStringLiteral("Xvfb ended before it took a display: ")
                + QString::fromLocal8Bit(FServer->readAllStandardError()).trimmed();
            FServer.reset();
            return;
        }
        out += FServer->readAllStandardOutput();
    }
    FDisplay = ':' + out.left(out.indexOf('\n')).trimmed();
}

ScopedXvfb::~ScopedXvfb()
{
    if (!FServer)
        return;
    FServer->terminate();
    // Ten seconds for the polite termination, then a kill that cannot be refused, waited for
    // without bound.
    if (!FServer->waitForFinished(10000)) {
        FServer->kill();
        FServer->waitForFinished(-1);
    }
}

} // namespace testkit
