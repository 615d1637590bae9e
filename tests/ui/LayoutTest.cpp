// No text of a window is cut: every visible label and button of each window,
// filled with long Russian texts, gets at least the size its text needs, and
// lies inside its window. Runs at the scale factor of the environment; CTest
// runs it at 1 and at 2 (test_ui_scale2).
#include "ModalDriver.h"
#include "testkit/TempUpdaterParams.h"

#include "ui/MsgDlg.h"
#include "ui/NErrorDlg.h"
#include "ui/ProgForm.h"
#include "ui/SettingsForm.h"
#include "ui/StatusForm.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace ui;

namespace {

// Long enough to need wrapping. The long path has no spaces, so the wrap must also cope with a run
// that cannot be broken at a word.
const QString LongText = QStringLiteral(
    "Не удалось обновить файл: C:\\Program Files\\Tesmar\\Zuv2\\Клиент\\Формы\\Справочники\\Контрагенты\\"
    "КарточкаКонтрагентаРасширенная.dfm. Файл занят другим процессом или у текущего пользователя нет прав на "
    "запись в папку клиента. Закройте все окна программы и повторите обновление.");

// Shows the window, waits until it is exposed and pumps events five times so that pending layout
// and resize events settle. It then checks each visible descendant in window coordinates.
void ExpectNothingCut(QWidget* window, const char* what)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    const QRect inside = window->rect();
    for (QWidget* child : window->findChildren<QWidget*>()) {
        // Hidden widgets, such as folded detail areas, are skipped because they take no space.
        if (!child->isVisible())
            continue;
        const QRect rect(child->mapTo(window, QPoint(0, 0)), child->size());
        EXPECT_TRUE(inside.contains(rect)) << what << ": " << child->metaObject()->className() << " outside";
        if (auto* label = qobject_cast<QLabel*>(child); label && !label->text().isEmpty()) {
            // A wrapping label must be at least as tall as its text needs at its current width.
            // Any other label must be at least as wide as its size hint.
            if (label->wordWrap())
                EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                    << what << ": " << label->text().toStdString();
            else
                EXPECT_GE(label->width(), label->sizeHint().width()) << what << ": " << label->text().toStdString();
        }
        if (auto* button = qobject_cast<QPushButton*>(child)) {
            // Only the text's own width and the font's line height are required; padding is not
            // counted.
            EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()))
                << what << ": " << button->text().toStdString();
            EXPECT_GE(button->height(), button->fontMetrics().height()) << what << ": " << button->text().toStdString();
        }
    }
}

} // namespace

TEST(Layout, MessageDialogsCutNothing)
{
    TMsgDlg error;
    error.SetDlgType(TMsgDlgType::mtError);
    error.SetDlgMessage(LongText);
    error.SetInfo(LongText + QStringLiteral("\nПопытка 3 из 3"));
    error.Init();
    ExpectNothingCut(&error, "error");
    // Unfolding the details changes the layout, so the same checks run again.
    error.ShowInfo();
    ExpectNothingCut(&error, "error unfolded");

    TMsgDlg buttons;
    buttons.SetDlgType(TMsgDlgType::mtWarning);
    buttons.SetDlgMessage(LongText);
    // Every button kind at once, so that the widest possible button row must still fit.
    buttons.SetDlgBtns({mbYes, mbNo, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbClose});
    buttons.Init();
    ExpectNothingCut(&buttons, "all buttons");
}

TEST(Layout, ErrorListDialogCutsNothing)
{
    TNErrorDlg dlg;
    dlg.Init();
    // One error carries the long text in both text fields, and the second has a shorter message,
    // so that rows of different lengths are laid out.
    dlg.ShowError({QString(), LongText, LongText, true, true});
    dlg.ShowError({QString(), QStringLiteral("Недостаточно прав на изменение справочника «Контрагенты»"), QString(),
                   true, false});
    ExpectNothingCut(&dlg, "error list");
    dlg.ShowDetails();
    ExpectNothingCut(&dlg, "error list unfolded");
}

TEST(Layout, StatusAndProgressWindowsCutNothing)
{
    TStatusForm status;
    status.SetCaption(QStringLiteral("Сравнение файлов клиента с сервером приложений"));
    status.SetInfo(LongText);
    ExpectNothingCut(&status, "status");

    TProgForm prog;
    prog.SetStatusText(LongText);
    ExpectNothingCut(&prog, "progress");
}

TEST(Layout, SettingsDialogCutsNothing)
{
    // The long text is also put into the parameters' path, so the settings window is laid out with
    // it.
    const testkit::TempUpdaterParams params;
    params->Set_UpdateKind(1);
    params->SetPath(LongText);
    // The window is created with an empty callback, so only its layout is tested.
    TMainForm form([] {});
    ExpectNothingCut(&form, "settings");
}
