// Drives modal dialogs in the window tests: OnModal(fn) runs fn with the
// next modal widget once it is shown (polled from the event loop the modal
// run spins), so a test can press its keys or buttons and the modal call
// returns. A dialog nobody answers is rejected after a few seconds so that a
// failing test cannot hang the suite.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace uitest {

inline void OnModal(std::function<void(QWidget*)> fn, QWidget* skip = nullptr)
{
    auto* timer = new QTimer(qApp);
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    QPointer<QWidget> skipped(skip);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, fn, elapsed, skipped] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != skipped && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            fn(modal);
            return;
        }
        if (elapsed->elapsed() > 5000) {
            timer->stop();
            timer->deleteLater();
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->done(-1);
        }
    });
    timer->start();
}

// Spins the event loop until `done` holds or `ms` pass.
inline bool WaitFor(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

} // namespace uitest
