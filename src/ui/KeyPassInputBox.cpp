/*
 * Asks for a pass-phrase in a modal input box with masked text. Ask decides where the box runs:
 * there is no box when the application object is not a QApplication, the box opens directly on the
 * GUI thread, and from any other thread the call waits on the GUI thread's answer.
 */
#include "ui/KeyPassInputBox.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QThread>

namespace ui {

bool TKeyPassInputBox::AskOnGuiThread(const QString& caption, const QString& prompt, QString& value)
{
    QInputDialog box;
    box.setWindowTitle(caption);
    box.setLabelText(prompt);
    box.setInputMode(QInputDialog::TextInput);
    box.setTextEchoMode(QLineEdit::Password);
    box.setOkButtonText(QStringLiteral("ОК"));
    box.setCancelButtonText(QStringLiteral("Отмена"));
    // Clears only the context-help button from the default dialog frame.
    box.setWindowFlags(box.windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Wide enough for the caption; the box's own layout sets the dialog's
    // minimum size, so the width goes to the input line.
    if (auto* edit = box.findChild<QLineEdit*>())
        edit->setMinimumWidth(box.fontMetrics().horizontalAdvance(caption) + 80);
    if (box.exec() != QDialog::Accepted)
        return false;
    // The value is written only on OK, so a cancelled box leaves the caller's string as it was.
    value = box.textValue();
    return true;
}

bool TKeyPassInputBox::Ask(const QString& caption, const QString& prompt, QString& value)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!qobject_cast<QApplication*>(app))
        return false;
    if (QThread::currentThread() == app->thread())
        return AskOnGuiThread(caption, prompt, value);
    bool answered = false;
    QString answer;
    // The reference captures stay valid because BlockingQueuedConnection holds this thread until
    // the lambda has finished on the GUI thread. The answer goes to a local and is copied to value
    // only when answered, so a cancel leaves value unchanged.
    QMetaObject::invokeMethod(
        app, [&] { answered = AskOnGuiThread(caption, prompt, answer); }, Qt::BlockingQueuedConnection);
    if (answered)
        value = answer;
    return answered;
}

} // namespace ui
