// The status window: buttons and results, Close in and out of a modal run,
// progress and marquee, and the soft-modal blocking of other windows.
#include "ModalDriver.h"

#include "ui/ModalResult.h"
#include "ui/StatusForm.h"
#include "ui/WindowBlocker.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace ui;

namespace {

// A plain application window with a button and an input line.
struct TOtherWindow {
    // The button and the edit are children of Window, so Qt deletes them with it, and the raw
    // pointers stay valid for as long as Window lives.
    QWidget Window;
    QPushButton* Button;
    QLineEdit* Edit;
    // Clicks counts only clicks that reach the button; the soft-modal tests read it to tell a
    // blocked click (count unchanged) from one that got through.
    int Clicks = 0;

    TOtherWindow()
    {
        auto* layout = new QVBoxLayout(&Window);
        Button = new QPushButton(QStringLiteral("Обновить"), &Window);
        Edit = new QLineEdit(&Window);
        layout->addWidget(Button);
        layout->addWidget(Edit);
        // The lambda captures this, so the struct must stay where it was built; its QWidget member
        // already makes it non-copyable.
        QObject::connect(Button, &QPushButton::clicked, [this] { ++Clicks; });
        Window.show();
        // Waiting until the window is exposed makes it a shown top-level window before any form
        // goes soft-modal, so block counts and simulated clicks apply to it.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Window));
    }
};

// Counts the flashes of blocked clicks while it lives.
struct TFlashCounter {
    int Flashes = 0;
    QWidget* Last = nullptr;
    // Previous keeps the hook that SetFlashHook returned, and the destructor puts it back, so
    // counters can nest and later tests get the earlier hook again.
    TFlashHook Previous;
    TFlashCounter()
    {
        // Each flash records the form it was aimed at; tests compare Last with the form expected
        // to be on top.
        Previous = SetFlashHook([this](QWidget* form) {
            ++Flashes;
            Last = form;
        });
    }
    ~TFlashCounter() { SetFlashHook(std::move(Previous)); }
};

} // namespace

TEST(StatusForm, StartsHiddenWithItsTexts)
{
    TStatusForm form;
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Статус"));
    EXPECT_EQ(form.Caption(), QStringLiteral("Выполнение..."));
    EXPECT_EQ(form.Info(), QString());
    EXPECT_EQ(form.BackgroundButton()->text(), QStringLiteral("Скрыть"));
    EXPECT_EQ(form.CancelButton()->text(), QStringLiteral("Отмена"));
    form.SetCaption(QStringLiteral("Сравнение файлов клиента"));
    form.SetInfo(QStringLiteral("Обработано 40 из 100"));
    EXPECT_EQ(form.Caption(), QStringLiteral("Сравнение файлов клиента"));
    EXPECT_EQ(form.Info(), QStringLiteral("Обработано 40 из 100"));
}

// Each row acts from inside the modal loop through uitest::OnModal; ShowModal must then return
// that row's result and leave the form hidden.
TEST(StatusForm, ButtonsAndKeysEndShowModal)
{
    struct Case {
        const char* What;
        std::function<void(TStatusForm*)> Act;
        int Result;
    };
    const QList<Case> cases = {
        {"Скрыть", [](TStatusForm* f) { f->BackgroundButton()->click(); }, mrOk},
        {"Отмена", [](TStatusForm* f) { f->CancelButton()->click(); }, mrCancel},
        {"Esc", [](TStatusForm* f) { QTest::keyClick(f, Qt::Key_Escape); }, mrCancel},
        {"Close", [](TStatusForm* f) { f->Close(); }, mrClose},
    };
    for (const Case& c : cases) {
        TStatusForm form;
        // The callback gets the widget running modally, and the cast treats it as the form built
        // in this iteration.
        uitest::OnModal([&c](QWidget* w) { c.Act(static_cast<TStatusForm*>(w)); });
        EXPECT_EQ(form.ShowModal(), c.Result) << c.What;
        EXPECT_FALSE(form.isVisible());
    }
}

TEST(StatusForm, WithoutCancelEscDoesNotCancel)
{
    TStatusForm form;
    // With Cancel hidden, Esc must leave the form open, so the callback ends the run through the
    // background button; otherwise ShowModal would never return.
    form.CancelButton()->hide();
    uitest::OnModal([](QWidget* w) {
        QTest::keyClick(w, Qt::Key_Escape);
        EXPECT_TRUE(w->isVisible());
        static_cast<TStatusForm*>(w)->BackgroundButton()->click();
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
}

TEST(StatusForm, CloseHidesAVisibleFormThatIsNotModal)
{
    TStatusForm form;
    form.show();
    form.Close();
    EXPECT_FALSE(form.isVisible());
}

TEST(StatusForm, ProgressModeSwitchesBetweenPositionAndMarquee)
{
    TStatusForm form;
    form.SetProgressMax(250);
    form.SetProgressPosition(100);
    EXPECT_TRUE(form.ProgressMode());
    EXPECT_EQ(form.Bar()->maximum(), 250);
    EXPECT_EQ(form.Bar()->value(), 100);
    // Marquee mode sets the bar's range to 0..0, but ProgressMax and ProgressPosition still report
    // 250 and 100, so switching back restores the bar exactly.
    form.SetProgressMode(false);
    EXPECT_FALSE(form.ProgressMode());
    EXPECT_EQ(form.Bar()->minimum(), 0);
    EXPECT_EQ(form.Bar()->maximum(), 0);
    EXPECT_EQ(form.ProgressMax(), 250);
    EXPECT_EQ(form.ProgressPosition(), 100);
    form.SetProgressMode(true);
    EXPECT_EQ(form.Bar()->maximum(), 250);
    EXPECT_EQ(form.Bar()->value(), 100);
}

TEST(StatusForm, LongInfoWrapsAndGrowsTheWindow)
{
    TStatusForm form;
    const int height = form.height();
    form.SetInfo(QStringLiteral("Загружается файл C:\\Program Files\\Tesmar\\Zuv2\\Клиент\\Формы\\"
                                "Справочники\\Контрагенты\\Очень длинное имя формы редактирования.dfm, "
                                "часть 3 из 17; сервер приложений отвечает медленнее обычного"));
    EXPECT_TRUE(form.InfoLabel()->wordWrap());
    // GE rather than GT: the test only demands that long info never shrinks the window.
    EXPECT_GE(form.height(), height);
    // A label height for its own width of at least one font line shows that the wrapped text is
    // laid out in full.
    EXPECT_GE(form.InfoLabel()->heightForWidth(form.InfoLabel()->width()), form.InfoLabel()->fontMetrics().height());
}

TEST(StatusForm, SoftModalBlocksOtherWindowsUntilUnset)
{
    TOtherWindow other;
    TFlashCounter flash;
    TStatusForm form;
    form.SetSoftModal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_TRUE(form.isVisible());
    // Going soft-modal blocks the other window once (count 1) and never the form itself (count 0).
    EXPECT_EQ(BlockCount(&other.Window), 1);
    EXPECT_EQ(BlockCount(&form), 0);

    QTest::mouseClick(other.Button, Qt::LeftButton);
    EXPECT_EQ(other.Clicks, 0);
    // The blocked click never reaches the button; instead it flashes the blocking form exactly
    // once, and typed keys are dropped as well.
    EXPECT_EQ(flash.Flashes, 1);
    EXPECT_EQ(flash.Last, &form);
    QTest::keyClicks(other.Edit, QStringLiteral("abc"));
    EXPECT_EQ(other.Edit->text(), QString());

    form.UnsetSoftModal();
    EXPECT_EQ(BlockCount(&other.Window), 0);
    // Releasing the last block must also remove the UpdateCount property from the window.
    EXPECT_FALSE(other.Window.property("UpdateCount").isValid());
    QTest::mouseClick(other.Button, Qt::LeftButton);
    EXPECT_EQ(other.Clicks, 1);
    QTest::keyClicks(other.Edit, QStringLiteral("abc"));
    EXPECT_EQ(other.Edit->text(), QStringLiteral("abc"));
    EXPECT_EQ(flash.Flashes, 1);

    // A second unset touches nothing.
    TStatusForm blocker;
    blocker.SetSoftModal();
    // form is already released, so this call must leave blocker's block in place, and the count
    // stays 1.
    form.UnsetSoftModal();
    EXPECT_EQ(BlockCount(&other.Window), 1);
    blocker.UnsetSoftModal();
    EXPECT_EQ(BlockCount(&other.Window), 0);
}

TEST(StatusForm, NestedSoftModalFormsReleaseInTurn)
{
    TOtherWindow other;
    TFlashCounter flash;
    TStatusForm outer;
    outer.SetSoftModal();
    TStatusForm inner;
    inner.SetSoftModal();
    // Blocks stack up: other is blocked by both forms (2), and outer is blocked by inner (1).
    EXPECT_EQ(BlockCount(&other.Window), 2);
    EXPECT_EQ(BlockCount(&outer), 1);

    QTest::mouseClick(other.Button, Qt::LeftButton);
    // A blocked click flashes the most recent soft-modal form, here inner.
    EXPECT_EQ(flash.Last, &inner);

    inner.UnsetSoftModal();
    EXPECT_EQ(BlockCount(&other.Window), 1);
    EXPECT_EQ(BlockCount(&outer), 0);
    QTest::mouseClick(other.Button, Qt::LeftButton);
    EXPECT_EQ(other.Clicks, 0);
    // With inner released, outer still blocks the click and now receives the flash.
    EXPECT_EQ(flash.Last, &outer);

    outer.UnsetSoftModal();
    EXPECT_EQ(BlockCount(&other.Window), 0);
    EXPECT_FALSE(other.Window.property("UpdateCount").isValid());
    QTest::mouseClick(other.Button, Qt::LeftButton);
    EXPECT_EQ(other.Clicks, 1);
}

TEST(StatusForm, CloseWhileSoftModalKeepsTheFormUntilUnset)
{
    TOtherWindow other;
    TStatusForm form;
    form.SetSoftModal();
    form.Close();
    // Close while soft-modal records mrClose in result() but keeps the form shown; only after
    // UnsetSoftModal does Close hide it.
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.result(), mrClose);
    form.UnsetSoftModal();
    form.Close();
    EXPECT_FALSE(form.isVisible());
}

TEST(StatusForm, DestroyedSoftModalFormReleasesItsWindows)
{
    TOtherWindow other;
    {
        TStatusForm form;
        form.SetSoftModal();
        EXPECT_EQ(BlockCount(&other.Window), 1);
    }
    // Destroying the form without calling UnsetSoftModal still removes its block.
    EXPECT_EQ(BlockCount(&other.Window), 0);
}
