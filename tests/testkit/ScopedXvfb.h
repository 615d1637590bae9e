// ScopedXvfb: a real X server (Xvfb, no window manager) for the lifetime of
// the object, on a display number the server picks itself among the free
// ones, stopped (terminated, then killed) when the object goes. For the
// tests that look at windows as a person's screen shows them. Started() is
// false when no Xvfb can run here (not installed, or it ended before it
// took a display); the caller skips then. Main thread only, tests only.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QProcess;

namespace testkit {

class ScopedXvfb {
public:
    // screen: "WxHxDepth" of the one screen.
    explicit ScopedXvfb(const QString& screen = QStringLiteral("1280x1024x24"));
    ~ScopedXvfb();
    ScopedXvfb(const ScopedXvfb&) = delete;
    ScopedXvfb& operator=(const ScopedXvfb&) = delete;

    bool Started() const { return !FDisplay.isEmpty(); }
    // ":<number>", the value of DISPLAY for the server's clients.
    QByteArray Display() const { return FDisplay; }
    // Why the server did not start, for the skip message.
    QString Failure() const { return FFailure; }

private:
    std::unique_ptr<QProcess> FServer;
    QByteArray FDisplay;
    QString FFailure;
};

} // namespace testkit
