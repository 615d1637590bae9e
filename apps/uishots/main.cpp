// uishots: shows each window of the program with realistic Russian content,
// grabs it (QWidget::grab) once it is laid out and on the screen, and writes
// it as a PNG file with a drawn caption strip above it (the offscreen
// platform has no window frames). Modal windows are grabbed from inside
// their own modal run and then closed.
//
// Usage: uishots <output folder>   (run with QT_QPA_PLATFORM=offscreen)
//
// On a real display (any other platform, an X server for one) each window
// is grabbed from the screen instead, as a person sees it, once the system
// reports it exposed; a window whose grabbed pixels are all of one colour
// (never painted) is named on standard error and the run ends with exit
// code 1 after all windows are written.
#include "settings/UpdaterParams.h"
#include "support/MessageBox.h"
#include "support/ProcessSettings.h"
#include "ui/InstallWindows.h"
#include "ui/KeyPassInputBox.h"
#include "ui/MsgDlg.h"
#include "ui/NErrorDlg.h"
#include "ui/ProgForm.h"
#include "ui/SettingsForm.h"
#include "ui/StatusForm.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QThread>
#include <QWindow>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

// Folder that every PNG goes to; it is set once from the first argument before any window is
// saved.
QString OutDir;
// Full paths of the saved files in the order they were saved, printed to standard output at the
// end.
QStringList Written;
// Names of windows whose screen grab came out as one colour; any entry makes the exit code 1.
QStringList Blank;

// Only the platform name is compared, so every platform plugin other than offscreen counts as a
// real display.
bool RealDisplay() { return QGuiApplication::platformName() != QStringLiteral("offscreen"); }

// Pumps events until the system shows the window, then a little longer so
// that its paint reaches the screen.
void WaitUntilOnScreen(QWidget* w)
{
    // There is no time limit: the loop ends only once the window has a native handle and that
    // handle reports itself exposed.
    while (!(w->windowHandle() && w->windowHandle()->isExposed())) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    // Twenty more rounds of about 10 ms each, roughly 200 ms in all, give the first paint time to
    // reach the screen before it is grabbed.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
}

// A null image also counts as one colour, so a failed grab is reported as blank; otherwise every
// pixel is compared with the top-left one and the first difference ends the scan.
bool OneColour(const QImage& image)
{
    if (image.isNull())
        return true;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first)
                return false;
    return true;
}

void Save(QWidget* w, const QString& name)
{
    // A few event rounds let pending layout and paint events run before anything is grabbed.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QPixmap body;
    // On a real display the frame rectangle is read from the whole screen (window id 0), so the
    // frame and anything lying over the window appear as a person would see them.
    if (RealDisplay()) {
        WaitUntilOnScreen(w);
        const QRect frame = w->frameGeometry();
        body = w->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
        if (OneColour(body.toImage()))
            Blank << name;
    } else {
        // Offscreen, the widget renders itself into the pixmap; there is no frame to capture,
        // which is why a caption strip is drawn.
        body = w->grab();
    }
    // The strip height is in device-independent pixels: one line of the window's font plus 10.
    const int strip = w->fontMetrics().height() + 10;
    // The image is sized in device pixels: the body plus the strip scaled by the ratio, so at
    // ratio 2 a 26-pixel strip adds 52 rows; giving the image the same ratio lets the painter
    // below work in logical units.
    const qreal ratio = body.devicePixelRatio();
    QImage image(body.width(), body.height() + qRound(strip * ratio), QImage::Format_ARGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The caption rectangle's width is converted back from device pixels to logical ones to match
    // the painter's units.
    const QRect title(0, 0, qRound(body.width() / ratio), strip);
    painter.fillRect(title, QColor(0x2b, 0x57, 0x9a));
    painter.setPen(Qt::white);
    painter.setFont(w->font());
    painter.drawText(title.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, w->windowTitle());
    // The body goes directly under the strip; its own device pixel ratio keeps it at one-to-one
    // scale in the image.
    painter.drawPixmap(0, strip, body);
    painter.end();
    // The PNG format follows from the suffix; the file name is the window's screenshot name.
    const QString file = QDir(OutDir).filePath(name + QStringLiteral(".png"));
    image.save(file);
    Written << file;
}

// Grabs the next modal window under `name`, optionally acts on it first,
// then closes it.
void GrabModal(const QString& name, std::function<void(QWidget*)> before = {})
{
    // Parented to the application and polling every 20 ms, the timer is armed just before the
    // blocking call that opens the modal window, so it fires from inside that window's own modal
    // event loop.
    auto* timer = new QTimer(qApp);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, name, before] {
        // Until a visible modal widget is active, each tick does nothing and the timer keeps
        // running.
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        // Stopped and scheduled for deletion on the first hit, so each call grabs exactly one
        // window.
        timer->stop();
        timer->deleteLater();
        // The optional action runs before the grab, for example to type into a field or unfold
        // details.
        if (before)
            before(modal);
        Save(modal, name);
        // Only a QDialog is ended here, with result code 2, which returns control to the blocking
        // call in main.
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->done(2);
    });
    timer->start();
}

// One long message with a deep path, shared by several windows to show how they wrap long text.
const QString LongError = QStringLiteral(
    "Не удалось обновить файл: C:\\Program Files\\Tesmar\\Zuv2\\Клиент\\Формы\\Справочники\\Контрагенты\\"
    "КарточкаКонтрагентаРасширенная.dfm. Файл занят другим процессом или у текущего пользователя нет прав на "
    "запись в папку клиента. Закройте все окна программы и повторите обновление, а если ошибка повторится, "
    "обратитесь к администратору системы.");

// An XML error with three items, passed to the error dialog as its first field.
const QString ErrorList = QStringLiteral(
    "<ERROR code=\"1203\"><MESSAGE><![CDATA[Ошибки проверки документа]]></MESSAGE><ERROR-LIST>"
    "<ITEM flags=\"1\"><MESSAGE><![CDATA[Документ № 15 от 07.10.2025 уже проведён; повторное проведение изменит "
    "остатки на складе «Центральный»]]></MESSAGE></ITEM>"
    "<ITEM flags=\"0\"><MESSAGE><![CDATA[Недостаточно прав на изменение справочника «Контрагенты»]]></MESSAGE></ITEM>"
    "<ITEM flags=\"1\"><MESSAGE><![CDATA[Период закрыт: изменения задним числом требуют подтверждения главного "
    "бухгалтера]]></MESSAGE></ITEM>"
    "</ERROR-LIST></ERROR>");

} // namespace

int main(int argc, char** argv)
{
    // The application is created before the argument check, so Qt first removes its own options
    // (such as -platform) from argc and argv.
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: uishots <output folder>\n");
        // Exit code 2 keeps a usage error apart from the code 1 given for blank windows.
        return 2;
    }
    OutDir = QString::fromLocal8Bit(argv[1]);
    // mkpath also creates missing parent folders; its result is not checked.
    QDir().mkpath(OutDir);
    support::SetApplicationTitle(QStringLiteral("Обновление клиентской части"));
    const auto windows = ui::InstallWindows();

    using namespace ui;

    // Each GrabModal is armed immediately before the blocking call it captures, so the pairs run,
    // and are named, in screenshot order.
    GrabModal(QStringLiteral("01-msgdlg-error-long"));
    TMsgDlg::ShowDlg(TMsgDlgType::mtError, nullptr, LongError,
                     QStringLiteral("EOSError: Access denied (13)\nФайл: Forms\\Справочники\\Контрагенты\\"
                                    "КарточкаКонтрагентаРасширенная.dfm\nПопытка 3 из 3"),
                     {});
    GrabModal(QStringLiteral("02-msgdlg-error-details"));
    TMsgDlg::ShowDlg(TMsgDlgType::mtError, nullptr, LongError,
                     QStringLiteral("EOSError: Access denied (13)\nФайл: Forms\\Справочники\\Контрагенты\\"
                                    "КарточкаКонтрагентаРасширенная.dfm\nПопытка 3 из 3"),
                     {}, QString(), true);
    GrabModal(QStringLiteral("03-msgdlg-confirmation"));
    TMsgDlg::ShowConfirmation(nullptr, QStringLiteral("Закрыть открытую сессию и продолжить?"), {mbYes, mbNo});
    GrabModal(QStringLiteral("04-msgdlg-warning-buttons"));
    TMsgDlg::ShowDlg(
        TMsgDlgType::mtWarning, nullptr,
        QStringLiteral("Сервер приложений сообщил: часть файлов клиента изменена вручную. Заменить их версиями "
                       "с сервера?"),
        QString(), {mbYes, mbNo, mbYesToAll, mbNoToAll, mbAbort});
    GrabModal(QStringLiteral("05-msgdlg-many-lines"));
    {
        QStringList lines;
        // Sixty lines give a message far taller than a usual dialog.
        for (int i = 1; i <= 60; ++i)
            lines << QStringLiteral("Предупреждение %1: файл Forms\\Form%1.dfm будет заменён").arg(i);
        TMsgDlg::ShowWarning(nullptr, lines.join(u'\n'), {mbOK});
    }
    GrabModal(QStringLiteral("06-msgdlg-information-details"));
    TMsgDlg::ShowInformation(nullptr, QStringLiteral("Обновление завершено"),
                             QStringLiteral("Скопировано файлов: 12\nУдалено файлов: 3"));

    GrabModal(QStringLiteral("07-errordlg-three-errors"));
    TNErrorDlg::ShowDlg(TErrorDlgEntry{ErrorList, QStringLiteral("Ошибки проверки документа"),
                                       QStringLiteral("Код 1203: проверка документа перед проведением"), true, true});
    // The variable is set only around the next dialog and removed after it; the action passed to
    // GrabModal unfolds that dialog's details before the grab.
    qputenv("developer", "1");
    GrabModal(QStringLiteral("08-errordlg-unfolded"), [](QWidget* w) { static_cast<TNErrorDlg*>(w)->ShowDetails(); });
    TNErrorDlg::ShowDlg(TErrorDlgEntry{
        ErrorList, QStringLiteral("Ошибки проверки документа"),
        QStringLiteral("Код 1203: проверка документа перед проведением.\nИсточник: DocumentPost.Validate"), true,
        true});
    qunsetenv("developer");
    GrabModal(QStringLiteral("09-errordlg-single"));
    // Empty first and third fields with both flags false give the dialog a single message.
    TNErrorDlg::ShowDlg(TErrorDlgEntry{QString(), LongError, QString(), false, false});

    {
        // Non-modal windows are shown and saved directly; Save pumps events itself, so show() is
        // enough before it.
        TStatusForm status;
        status.SetCaption(QStringLiteral("Сравнение файлов клиента с сервером"));
        status.SetInfo(QStringLiteral("Обработано 40 из 100 файлов: Forms\\Справочники\\Контрагенты.dfm"));
        status.SetProgressMax(100);
        status.SetProgressPosition(40);
        status.show();
        Save(&status, QStringLiteral("10-status-40"));
        // The same window is saved a second time after switching its progress mode and hiding the
        // cancel button.
        status.SetProgressMode(false);
        status.CancelButton()->hide();
        status.SetInfo(QStringLiteral("Ожидание ответа сервера приложений. Задание поставлено в очередь и будет "
                                      "выполнено, как только освободится обработчик; окно можно скрыть, "
                                      "работа продолжится в фоне."));
        Save(&status, QStringLiteral("11-status-marquee"));
        status.hide();
    }
    {
        TProgForm prog;
        prog.SetCaption(QStringLiteral("Обновление файлов программы"));
        prog.SetMax(10);
        prog.Show();
        // Four status lines are set before the grab.
        for (int i = 0; i < 4; ++i)
            prog.SetStatus(QStringLiteral("Копируется файл: Forms\\Form%1.dfm").arg(i));
        Save(&prog, QStringLiteral("12-progform"));
        prog.SetStatus(QStringLiteral("Копируется файл: C:\\Program Files\\Tesmar\\Zuv2\\Клиент\\Формы\\"
                                      "Справочники\\Контрагенты\\КарточкаКонтрагентаРасширенная.dfm"));
        Save(&prog, QStringLiteral("13-progform-long"));
        prog.Close();
        // A second form with no caption or maximum set, shot as its default look.
        TProgForm first;
        first.Show();
        first.SetStatus(QStringLiteral("Ожидание завершения клиента"));
        Save(&first, QStringLiteral("14-progform-default"));
    }

    GrabModal(QStringLiteral("15-messagebox-update-failed"));
    support::ShowMessageBox(QStringLiteral("Ошибка в процессе обновления. \n\rТекст ошибки: ") + LongError,
                            support::mb::IconError);
    GrabModal(QStringLiteral("16-messagebox-yesno"));
    support::ShowMessageBox(QStringLiteral("Нет соединения с сервером приложений.\r\rПопробовать восстановить?"),
                            support::mb::YesNo | support::mb::IconQuestion);
    GrabModal(QStringLiteral("17-keypass"), [](QWidget* w) {
        if (auto* edit = w->findChild<QLineEdit*>())
            edit->setText(QStringLiteral("секрет"));
    });
    // Receives whatever the dialog returns for the password; it is not used afterwards.
    QString pass;
    TKeyPassInputBox().Ask(QStringLiteral("Запрос пароля на использование ключа"),
                           QStringLiteral("Пароль для защиты ключа"), pass);

    {
        // The settings dialog over updater parameters in a throw-away registry.
        const QTemporaryDir registry;
        // The settings live in a temporary folder that QTemporaryDir removes at the end of the
        // block, after Done and the unsetenv below.
        qputenv("UPDATER_REGISTRY_DIR", registry.path().toUtf8());
        // The root must be set before Init, which is called once for all three forms.
        support::SetRegRoot(QStringLiteral("\\Software\\Tesmar\\ClientUpdater\\1.0\\"));
        settings::TUpdaterParams::Init();
        // The update kind is set before each form is built, and each form is destroyed at the end
        // of its block before the next one is made.
        settings::UpdaterParams().Set_UpdateKind(1);
        settings::UpdaterParams().SetPath(QStringLiteral("\\\\fileserver\\Обновления\\Клиент"));
        settings::UpdaterParams().SetExPathes(QStringLiteral("\\\\srv1\\upd;\\\\srv2\\upd"));
        {
            // The empty callback leaves OK without any effect; only the third form uses it.
            TMainForm form([] {});
            form.show();
            Save(&form, QStringLiteral("18-settings-share"));
        }
        settings::UpdaterParams().Set_UpdateKind(4);
        {
            TMainForm form([] {});
            form.show();
            Save(&form, QStringLiteral("19-settings-expathes"));
        }
        // OK with a share folder that lacks the server interface library:
        // the update's error box over the dialog, shown from OK's handler.
        settings::UpdaterParams().Set_UpdateKind(1);
        {
            TMainForm form([] {
                support::ShowMessageBox(QStringLiteral("Ошибка в процессе обновления. \n\rТекст ошибки: Папка: "
                                                       "\\\\fileserver\\Обновления\\Клиент не содержит "
                                                       "необходимых файлов."),
                                        support::mb::IconError);
            });
            form.show();
            // On a real display the form is brought on screen first, so the error box opens over a
            // window that has already been painted.
            if (RealDisplay())
                WaitUntilOnScreen(&form);
            // Armed before the click: the click runs the callback, whose message box blocks in a
            // modal loop that the timer catches and closes.
            GrabModal(QStringLiteral("20-settings-ok-error-box"));
            form.btnOK->click();
        }
        // Done runs while the temporary registry folder still exists.
        settings::TUpdaterParams::Done();
        qunsetenv("UPDATER_REGISTRY_DIR");
    }

    for (const QString& file : Written)
        std::printf("%s\n", qPrintable(file));
    std::printf("Screenshots in %s\n", qPrintable(QDir(OutDir).absolutePath()));
    for (const QString& name : Blank)
        std::fprintf(stderr, "Blank window (never painted on the screen): %s\n", qPrintable(name));
    // Every window is written even when some are blank; only the exit code reports them.
    return Blank.isEmpty() ? 0 : 1;
}
