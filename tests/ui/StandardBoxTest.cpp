// The standard box behind TDlg and the program's message box host, the busy
// cursor, the pass-phrase prompt and the installation of all of them.
#include "ModalDriver.h"

#include "platform/Exception.h"
#include "server/KeyPassPrompt.h"
#include "support/BusyCursor.h"
#include "support/MessageBox.h"
#include "support/ProcessSettings.h"
#include "ui/Dlg.h"
#include "ui/ErrorListDialogAdapter.h"
#include "ui/InstallWindows.h"
#include "ui/KeyPassInputBox.h"
#include "ui/MessageBoxHost.h"
#include "ui/MessageDialogsAdapter.h"
#include "ui/ModalResult.h"
#include "ui/ProgForm.h"
#include "ui/StatusFormAdapter.h"
#include "update/ProgressWindow.h"

#include <QAbstractButton>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace ui;

namespace {

// Returns the box's button captions sorted, so the comparison ignores button order.
QStringList ButtonTexts(QWidget* w)
{
    QStringList texts;
    for (QAbstractButton* b : static_cast<QMessageBox*>(w)->buttons())
        texts << b->text();
    texts.sort();
    return texts;
}

// Clicks the button of the box captioned `text`.
void Press(QWidget* w, const QString& text)
{
    for (QAbstractButton* b : static_cast<QMessageBox*>(w)->buttons()) {
        if (b->text() == text) {
            b->click();
            return;
        }
    }
    // When no caption matches, the test fails and the box is rejected, so the blocked exec still
    // returns.
    ADD_FAILURE() << "no button " << text.toStdString();
    static_cast<QDialog*>(w)->reject();
}

} // namespace

TEST(MessageBoxHost, ShowsTheTextAndAnswersTheButtonPressed)
{
    // Each case gives the flags, the expected captions, an action and the id ShowMessageBox must
    // return.
    struct Case {
        int Flags;
        QStringList Buttons;
        std::function<void(QWidget*)> Act;
        int Result;
    };
    using namespace support;
    // Esc maps by button set: Ok alone gives IdOk, YesNo gives IdNo and YesNoCancel gives
    // IdCancel. Enter picks Ok, Yes or Retry.
    const QList<Case> cases = {
        {mb::Ok | mb::IconInformation,
         {QStringLiteral("ОК")},
         [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); },
         mb::IdOk},
        {mb::Ok | mb::IconError, {QStringLiteral("ОК")}, [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }, mb::IdOk},
        {mb::YesNo | mb::IconQuestion,
         {QStringLiteral("Да"), QStringLiteral("Нет")},
         [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); },
         mb::IdYes},
        {mb::YesNo | mb::IconQuestion,
         {QStringLiteral("Да"), QStringLiteral("Нет")},
         [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); },
         mb::IdNo},
        {mb::YesNoCancel,
         {QStringLiteral("Да"), QStringLiteral("Нет"), QStringLiteral("Отмена")},
         [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); },
         mb::IdCancel},
        {mb::OkCancel | mb::IconWarning,
         {QStringLiteral("ОК"), QStringLiteral("Отмена")},
         [](QWidget* w) { Press(w, QStringLiteral("Отмена")); },
         mb::IdCancel},
        {mb::AbortRetryIgnore,
         {QStringLiteral("Прервать"), QStringLiteral("Повторить"), QStringLiteral("Пропустить")},
         [](QWidget* w) { Press(w, QStringLiteral("Пропустить")); },
         mb::IdIgnore},
        {mb::RetryCancel,
         {QStringLiteral("Повторить"), QStringLiteral("Отмена")},
         [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); },
         mb::IdRetry},
    };
    // One host is reused for every case.
    TMessageBoxHost host;
    for (const Case& c : cases) {
        QStringList expected = c.Buttons;
        expected.sort();
        uitest::OnModal([&](QWidget* w) {
            EXPECT_EQ(w->windowTitle(), QStringLiteral("Обновление клиентской части"));
            EXPECT_EQ(ButtonTexts(w), expected);
            // Only the start of the text is checked.
            EXPECT_TRUE(static_cast<QMessageBox*>(w)->text().startsWith(QStringLiteral("Ошибка в процессе")));
            c.Act(w);
        });
        EXPECT_EQ(host.ShowMessageBox(QStringLiteral("Обновление клиентской части"),
                                      QStringLiteral("Ошибка в процессе обновления. \n\rТекст ошибки: нет доступа"),
                                      c.Flags),
                  c.Result)
            << c.Flags;
    }
}

TEST(TDlg, ConfirmAnswersAndCancelAborts)
{
    uitest::OnModal([](QWidget* w) { Press(w, QStringLiteral("Да")); });
    // Confirm returns true for Yes and false for Esc.
    EXPECT_TRUE(TDlg::Confirm(QStringLiteral("Продолжить?")));
    uitest::OnModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_FALSE(TDlg::Confirm(QStringLiteral("Продолжить?")));
    // With the second argument true, a third button appears and Esc throws EAbort instead of
    // returning false.
    uitest::OnModal([](QWidget* w) {
        EXPECT_EQ(ButtonTexts(w).size(), 3);
        QTest::keyClick(w, Qt::Key_Escape);
    });
    EXPECT_THROW(TDlg::Confirm(QStringLiteral("Продолжить?"), true), errors::EAbort);

    uitest::OnModal([](QWidget* w) {
        EXPECT_EQ(static_cast<QMessageBox*>(w)->text(),
                  QStringLiteral("Для пользователя с именем 'ivanov' уже существует открытая сессия"));
        Press(w, QStringLiteral("Нет"));
    });
    // Each %s is filled in order from the list, giving the text checked above.
    EXPECT_FALSE(TDlg::Confirm(QStringLiteral("Для пользователя с %s '%s' уже существует открытая сессия"), false,
                               {QStringLiteral("именем"), QStringLiteral("ivanov")}));

    uitest::OnModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); });
    // Warn with true throws EAbort even after the box is closed with Enter.
    EXPECT_THROW(TDlg::Warn(QStringLiteral("Внимание"), true), errors::EAbort);
    uitest::OnModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); });
    EXPECT_NO_THROW(TDlg::Info(QStringLiteral("Готово")));
    uitest::OnModal([](QWidget* w) { Press(w, QStringLiteral("Нет")); });
    // YesNoCancel returns the modal result of the button pressed, here mrNo.
    EXPECT_EQ(TDlg::YesNoCancel(QStringLiteral("Сохранить?")), mrNo);
}

TEST(TDlg, FormatMessageFillsPlaceholdersInTurn)
{
    // %s and %d take the list's values in order, and %% becomes a single %.
    EXPECT_EQ(FormatText(QStringLiteral("%s из %d, 100%%"), {QStringLiteral("3"), QStringLiteral("7")}),
              QStringLiteral("3 из 7, 100%"));
    // Placeholders left without a value stay as written.
    EXPECT_EQ(FormatText(QStringLiteral("%s и %s"), {QStringLiteral("a")}), QStringLiteral("a и %s"));
}

TEST(KeyPassInputBox, AsksWithHiddenInputOnTheGuiThreadForAnotherThread)
{
    for (const bool accept : {true, false}) {
        std::atomic<bool> done{false};
        bool answered = false;
        QString value = QStringLiteral("прежнее");
        // Ask is called from another thread. The dialog appears on the GUI thread, where OnModal
        // drives it, and the requester blocks until it has an answer.
        std::thread requester([&] {
            TKeyPassInputBox box;
            answered = box.Ask(QStringLiteral("Запрос пароля на использование ключа"),
                               QStringLiteral("Пароль для защиты ключа"), value);
            done = true;
        });
        // Types into the password field, then accepts with Enter or cancels with Esc.
        uitest::OnModal([accept](QWidget* w) {
            auto* box = qobject_cast<QInputDialog*>(w);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Запрос пароля на использование ключа"));
            EXPECT_EQ(box->labelText(), QStringLiteral("Пароль для защиты ключа"));
            EXPECT_EQ(box->textEchoMode(), QLineEdit::Password);
            auto* edit = box->findChild<QLineEdit*>();
            ASSERT_NE(edit, nullptr);
            QTest::keyClicks(edit, QStringLiteral("secret1"));
            QTest::keyClick(edit, accept ? Qt::Key_Return : Qt::Key_Escape);
        });
        // Waits on the GUI thread until the requester has its answer, and only then joins.
        EXPECT_TRUE(uitest::WaitFor([&] { return done.load(); }));
        requester.join();
        EXPECT_EQ(answered, accept);
        // The value changes only when the dialog is accepted; cancelling leaves the previous
        // value.
        EXPECT_EQ(value, accept ? QStringLiteral("secret1") : QStringLiteral("прежнее"));
    }
}

TEST(InstallWindows, InstallsTheWindowsAndPutsTheStandInsBack)
{
    // Kept so the prompt in place after the block can be compared with it.
    server::IKeyPassPrompt* const before = server::KeyPassPromptHook().Installed();
    {
        // The returned object keeps the windows installed while it lives. Leaving the block puts
        // the previous ones back, as the checks after it show.
        const auto installed = InstallWindows();
        auto window = update::CreateProgressWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_NE(dynamic_cast<TProgForm*>(window.get()), nullptr);
        EXPECT_NE(dynamic_cast<TKeyPassInputBox*>(&server::KeyPassPrompt()), nullptr);
        EXPECT_NE(dynamic_cast<TMessageBoxHost*>(&support::MessageBoxHost()), nullptr);
        EXPECT_NE(dynamic_cast<TStatusFormFactory*>(&server::StatusFormFactory()), nullptr);
        EXPECT_NE(dynamic_cast<TMessageDialogsAdapter*>(&server::MessageDialogs()), nullptr);
        EXPECT_NE(dynamic_cast<TErrorListDialogAdapter*>(&server::ErrorListDialog()), nullptr);
        {
            // Busy scopes nest: the inner one keeps the wait cursor, the outer one still holds it
            // afterwards, and the cursor is removed only when the outer scope ends.
            support::TBusyCursorScope busy;
            ASSERT_NE(QApplication::overrideCursor(), nullptr);
            EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
            {
                support::TBusyCursorScope nested;
                EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
            }
            EXPECT_NE(QApplication::overrideCursor(), nullptr);
        }
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        uitest::OnModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); });
        // The message box goes through the installed host and returns IdOk on Enter.
        EXPECT_EQ(support::ShowMessageBox(QStringLiteral("Обновление завершено"), support::mb::IconInformation),
                  support::mb::IdOk);
    }
    // Once the windows are uninstalled, no progress window is created.
    EXPECT_EQ(update::CreateProgressWindow(), nullptr);
    EXPECT_EQ(server::KeyPassPromptHook().Installed(), before);
    EXPECT_EQ(dynamic_cast<TMessageBoxHost*>(&support::MessageBoxHost()), nullptr);
    EXPECT_EQ(dynamic_cast<TStatusFormFactory*>(&server::StatusFormFactory()), nullptr);
    EXPECT_EQ(dynamic_cast<TMessageDialogsAdapter*>(&server::MessageDialogs()), nullptr);
    EXPECT_EQ(dynamic_cast<TErrorListDialogAdapter*>(&server::ErrorListDialog()), nullptr);
}
