// The program's message dialog: message texts, sizing, detail style, the
// button rows and their results, keys, copy, ShowException.
#include "ModalDriver.h"

#include "errors/ENError.h"
#include "platform/PlatformErrors.h"
#include "support/ProcessSettings.h"
#include "ui/ModalResult.h"
#include "ui/MsgDlg.h"
#include "ui/NClipboard.h"
#include "ui/NormalizeLineBreaks.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace ui;

namespace {

// Button texts in the order Buttons() returns them.
QStringList Captions(const TMsgDlg& dlg)
{
    QStringList captions;
    for (const QPushButton* button : dlg.Buttons())
        captions << button->text();
    return captions;
}

} // namespace

TEST(MsgDlg, MessageGetsItsClosingFullStop)
{
    struct Case {
        TMsgDlgType Type;
        QString Msg;
        QString Shown;
    };
    // An empty or blank error message becomes the standard error word with a full stop. An empty
    // information message stays empty. A text ending in "!" or "?" is kept as is. A text in spaces
    // is trimmed and then gains a full stop.
    const QList<Case> cases = {
        {TMsgDlgType::mtError, QString(), QStringLiteral("Ошибка.")},
        {TMsgDlgType::mtError, QStringLiteral("   "), QStringLiteral("Ошибка.")},
        {TMsgDlgType::mtInformation, QString(), QString()},
        {TMsgDlgType::mtWarning, QStringLiteral("Файл занят!"), QStringLiteral("Файл занят!")},
        {TMsgDlgType::mtConfirmation, QStringLiteral("Продолжить?"), QStringLiteral("Продолжить?")},
        {TMsgDlgType::mtInformation, QStringLiteral(" Файл скопирован "), QStringLiteral("Файл скопирован.")},
    };
    for (const Case& c : cases) {
        TMsgDlg dlg;
        dlg.SetDlgType(c.Type);
        dlg.SetDlgMessage(c.Msg);
        dlg.SetDlgBtns({mbOK});
        EXPECT_TRUE(dlg.Init());
        EXPECT_EQ(dlg.ShownMessage(), c.Shown) << c.Msg.toStdString();
        // The memo shows exactly the normalized message.
        EXPECT_EQ(dlg.MessageMemo()->toPlainText(), c.Shown);
    }
}

TEST(MsgDlg, ShortMessageMakesANarrowDialogWithCentredText)
{
    TMsgDlg dlg;
    dlg.SetDlgType(TMsgDlgType::mtInformation);
    dlg.SetDlgMessage(QStringLiteral("Готово"));
    dlg.SetDlgBtns({mbOK});
    dlg.Init();
    const QRect screen = dlg.screen()->geometry();
    // A short text keeps the dialog under a third of the screen width, centred and without a
    // scroll bar.
    EXPECT_LT(dlg.width(), screen.width() / 3);
    EXPECT_TRUE(dlg.MessageMemo()->document()->defaultTextOption().alignment() & Qt::AlignHCenter);
    EXPECT_EQ(dlg.MessageMemo()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(dlg.windowTitle(), support::ApplicationTitle());
}

TEST(MsgDlg, LongMessageWrapsAndIsCutWithAScrollBar)
{
    QStringList lines;
    // 120 long lines, far more than fit, so the dialog caps the memo at a third of the available
    // height and forces the scroll bar on. The width stays near half the screen.
    for (int i = 1; i <= 120; ++i)
        lines
            << QStringLiteral("Строка %1: не удалось обновить файл C:\\Program Files\\Zuv2\\Forms\\Form%1.dfm").arg(i);
    TMsgDlg dlg;
    dlg.SetDlgType(TMsgDlgType::mtWarning);
    dlg.SetDlgMessage(lines.join(u'\n'));
    dlg.SetDlgBtns({mbOK});
    dlg.Init();
    const QRect area = dlg.screen()->availableGeometry();
    EXPECT_EQ(dlg.MessageMemo()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_LE(dlg.MessageMemo()->height(), area.height() / 3);
    EXPECT_LE(dlg.width(), dlg.screen()->geometry().width() / 2 + 120);
}

// Information with details and no button set gives the detail style: an OK button and a toggle
// button, with an empty button row.
TEST(MsgDlg, InformationWithDetailsIsInDetailStyle)
{
    TMsgDlg dlg;
    dlg.SetDlgType(TMsgDlgType::mtInformation);
    dlg.SetDlgMessage(QStringLiteral("Обновление завершено"));
    dlg.SetInfo(QStringLiteral("Скопировано файлов: 12\nУдалено файлов: 3"));
    dlg.Init();
    ASSERT_TRUE(dlg.IsDetailStyle());
    dlg.show();
    EXPECT_TRUE(dlg.OkButton()->isVisible());
    EXPECT_TRUE(dlg.InfoButton()->isVisible());
    EXPECT_TRUE(dlg.InfoButton()->isEnabled());
    EXPECT_TRUE(dlg.Buttons().isEmpty());
    EXPECT_EQ(dlg.InfoButton()->text(), QStringLiteral(">>"));
    EXPECT_FALSE(dlg.InfoShown());
    const int folded = dlg.height();
    // While folded, the height is fixed: the minimum and maximum height are equal.
    EXPECT_EQ(dlg.minimumHeight(), dlg.maximumHeight());

    dlg.InfoButton()->click();
    EXPECT_TRUE(dlg.InfoShown());
    EXPECT_EQ(dlg.InfoButton()->text(), QStringLiteral("<<"));
    EXPECT_GT(dlg.height(), folded);
    // Unfolding lifts the height limit and grows the dialog; folding back restores the exact
    // folded height.
    EXPECT_EQ(dlg.maximumHeight(), QWIDGETSIZE_MAX);
    EXPECT_EQ(dlg.InfoMemo()->toPlainText(), QStringLiteral("Скопировано файлов: 12\nУдалено файлов: 3"));

    dlg.InfoButton()->click();
    EXPECT_FALSE(dlg.InfoShown());
    EXPECT_EQ(dlg.InfoButton()->text(), QStringLiteral(">>"));
    EXPECT_EQ(dlg.height(), folded);
}

TEST(MsgDlg, ButtonSetBuildsItsButtonsWithTheirResults)
{
    struct Case {
        TMsgDlgBtn Member;
        QString Caption;
        int Result;
    };
    // No and Cancel share one caption and both give mrCancel. Abort has its own caption but still
    // gives mrAbort.
    const QList<Case> cases = {
        {mbYes, QStringLiteral("Да"), mrYes},
        {mbNo, QStringLiteral("Нет"), mrCancel},
        {mbOK, QStringLiteral("\u041EK"), mrOk},
        {mbCancel, QStringLiteral("Нет"), mrCancel},
        {mbAbort, QStringLiteral("Отмена"), mrAbort},
        {mbRetry, QStringLiteral("Повторить"), mrRetry},
        {mbIgnore, QStringLiteral("Игнорировать"), mrIgnore},
        {mbAll, QStringLiteral("Все"), mrAll},
        {mbNoToAll, QStringLiteral("Нет для всех"), mrNoToAll},
        {mbYesToAll, QStringLiteral("Да для всех"), mrYesToAll},
        {mbClose, QStringLiteral("Закрыть"), mrClose},
    };
    for (const Case& c : cases) {
        TMsgDlg dlg;
        dlg.SetDlgType(TMsgDlgType::mtConfirmation);
        dlg.SetDlgMessage(QStringLiteral("Заменить файл?"));
        dlg.SetDlgBtns({c.Member});
        dlg.Init();
        ASSERT_EQ(Captions(dlg), QStringList{c.Caption});
        // Queued before exec, since exec blocks; the callback clicks the single button.
        uitest::OnModal([](QWidget* w) { static_cast<TMsgDlg*>(w)->Buttons().front()->click(); });
        EXPECT_EQ(dlg.exec(), c.Result) << c.Caption.toStdString();
    }
}

TEST(MsgDlg, NoAndCancelAreTwoNoButtonsBothAnsweringTwo)
{
    for (int index : {0, 1, 2}) {
        TMsgDlg dlg;
        dlg.SetDlgType(TMsgDlgType::mtConfirmation);
        dlg.SetDlgMessage(QStringLiteral("Сохранить изменения?"));
        dlg.SetDlgBtns({mbYes, mbNo, mbCancel});
        dlg.Init();
        EXPECT_EQ(Captions(dlg), (QStringList{QStringLiteral("Да"), QStringLiteral("Нет"), QStringLiteral("Нет")}));
        uitest::OnModal([index](QWidget* w) { static_cast<TMsgDlg*>(w)->Buttons().at(index)->click(); });
        // Only the first button gives mrYes. The two No buttons, from mbNo and mbCancel, both give
        // mrCancel.
        EXPECT_EQ(dlg.exec(), index == 0 ? mrYes : mrCancel);
    }
}

TEST(MsgDlg, EnterPressesTheDefaultButtonAndEscAnswersTwo)
{
    struct Case {
        TMsgDlgButtons Buttons;
        Qt::Key Key;
        int Result;
    };
    // Esc gives mrCancel even when no No or Cancel button exists, as the Abort/Retry/Ignore case
    // shows. An empty button set still answers Return with mrOk.
    const QList<Case> cases = {
        {{mbYes, mbNo}, Qt::Key_Return, mrYes},
        {{mbYes, mbNo}, Qt::Key_Escape, mrCancel},
        {{mbOK}, Qt::Key_Enter, mrOk},
        {{mbAbort, mbRetry, mbIgnore}, Qt::Key_Escape, mrCancel},
        {{}, Qt::Key_Return, mrOk},
    };
    for (const Case& c : cases) {
        TMsgDlg dlg;
        dlg.SetDlgType(TMsgDlgType::mtWarning);
        dlg.SetDlgMessage(QStringLiteral("Продолжить обновление?"));
        dlg.SetDlgBtns(c.Buttons);
        dlg.Init();
        uitest::OnModal([&c](QWidget* w) { QTest::keyClick(w, c.Key); });
        EXPECT_EQ(dlg.exec(), c.Result) << int(c.Key);
    }
    // Detail style: Enter is OK.
    TMsgDlg dlg;
    dlg.SetDlgType(TMsgDlgType::mtError);
    dlg.SetDlgMessage(QStringLiteral("Сбой"));
    dlg.Init();
    uitest::OnModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); });
    EXPECT_EQ(dlg.exec(), mrOk);
}

TEST(MsgDlg, CopyWithoutDetailsHasNoTrailingBlankLines)
{
    TMsgDlg dlg;
    dlg.SetDlgType(TMsgDlgType::mtInformation);
    dlg.SetDlgMessage(QStringLiteral("Файл скопирован"));
    dlg.SetDlgBtns({mbOK});
    dlg.Init();
    uitest::OnModal([](QWidget* w) {
        QTest::keyClick(w, Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(w, Qt::Key_Escape);
    });
    // Ctrl+C copies the window title and the shown message, joined by CRLF, with no trailing line
    // break.
    dlg.exec();
    EXPECT_EQ(ClipboardText(), support::ApplicationTitle() + QStringLiteral("\r\nФайл скопирован."));

    TMsgDlg withInfo;
    withInfo.SetDlgType(TMsgDlgType::mtError);
    withInfo.SetDlgMessage(QStringLiteral("Сбой"));
    withInfo.SetInfo(QStringLiteral("Код 17"));
    withInfo.Init();
    // CopyInfo can be called without exec. With details present, the details are added as a third
    // CRLF-joined part.
    withInfo.CopyInfo();
    EXPECT_EQ(ClipboardText(), support::ApplicationTitle() + QStringLiteral("\r\nСбой.\r\nКод 17"));
}

TEST(MsgDlg, ShowExceptionTexts)
{
    QString msg;
    QString info;
    // Both texts have their bare LFs turned into CRLF.
    TMsgDlg::ExceptionTexts(errors::ENError(QStringLiteral("Первая\nвторая"), QStringLiteral("a\r\nb\nc")), msg, info);
    EXPECT_EQ(msg, QStringLiteral("Первая\r\nвторая"));
    EXPECT_EQ(info, QStringLiteral("a\r\nb\r\nc"));

    // A COM error with plain text becomes the message with no details. No full stop is added here;
    // that happens when the dialog shows it.
    TMsgDlg::ExceptionTexts(errors::EComError(QStringLiteral("Отказ CORBA"), -1), msg, info);
    EXPECT_EQ(msg, QStringLiteral("Отказ CORBA"));
    EXPECT_EQ(info, QString());

    // When the text is an ERROR document, MESSAGE supplies the message and ALTERMSG the details,
    // both taken from their CDATA.
    TMsgDlg::ExceptionTexts(errors::EComError(QStringLiteral("<ERROR><MESSAGE><![CDATA[Нет связи]]></MESSAGE>"
                                                             "<ALTERMSG><![CDATA[таймаут]]></ALTERMSG></ERROR>"),
                                              -1),
                            msg, info);
    EXPECT_EQ(msg, QStringLiteral("Нет связи"));
    EXPECT_EQ(info, QStringLiteral("таймаут"));
}

TEST(MsgDlg, ShowExceptionOfAComErrorWithoutDocumentHasNoDetails)
{
    uitest::OnModal([](QWidget* w) {
        auto* dlg = static_cast<TMsgDlg*>(w);
        EXPECT_TRUE(dlg->IsDetailStyle());
        EXPECT_FALSE(dlg->InfoButton()->isEnabled());
        EXPECT_EQ(dlg->ShownMessage(), QStringLiteral("Отказ CORBA."));
        dlg->OkButton()->click();
    });
    // The parent is null. The dialog is in detail style, but its toggle button is disabled because
    // the details are empty.
    EXPECT_EQ(TMsgDlg::ShowException(nullptr, errors::EComError(QStringLiteral("Отказ CORBA"), -1)), mrOk);
}

TEST(MsgDlg, ShowDlgWithExpandedDetails)
{
    uitest::OnModal([](QWidget* w) {
        auto* dlg = static_cast<TMsgDlg*>(w);
        EXPECT_TRUE(dlg->InfoShown());
        EXPECT_EQ(dlg->windowTitle(), support::ApplicationTitle());
        QTest::keyClick(w, Qt::Key_Escape);
    });
    // With the last argument true, the details open unfolded. The window title stays the
    // application title even though another title is passed in. Esc answers mrCancel.
    EXPECT_EQ(TMsgDlg::ShowDlg(TMsgDlgType::mtWarning, nullptr, QStringLiteral("Внимание"),
                               QStringLiteral("подробности"), {}, QStringLiteral("другой заголовок"), true),
              mrCancel);
}

TEST(NormalizeLineBreaks, BareLineFeedsBecomeCrLf)
{
    // Only bare LFs change; existing CRLF pairs and a lone CR stay as they are.
    EXPECT_EQ(NormalizeLineBreaks(QStringLiteral("a\nb\r\nc\n")), QStringLiteral("a\r\nb\r\nc\r\n"));
    EXPECT_EQ(NormalizeLineBreaks(QStringLiteral("a\rb")), QStringLiteral("a\rb"));
    EXPECT_EQ(NormalizeLineBreaks(QString()), QString());
    // LF followed by CR counts as one break, as do CRLF and a lone CR; each becomes a single LF.
    EXPECT_EQ(UnixLineBreaks(QStringLiteral("a\n\rb\r\nc\rd")), QStringLiteral("a\nb\nc\nd"));
}
