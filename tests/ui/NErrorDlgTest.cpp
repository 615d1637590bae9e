// The error list dialog: titles, buttons and answers, rows from an error
// list, folding with remembered heights, copy.
#include "ModalDriver.h"

#include "errors/ENError.h"
#include "support/ProcessSettings.h"
#include "testkit/ScopedEnv.h"
#include "ui/ModalResult.h"
#include "ui/NClipboard.h"
#include "ui/NErrorDlg.h"

#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace ui;

namespace {

// ThreeErrors holds a general MESSAGE and an ERROR-LIST of three ITEMs whose flags are 1, 0 and
// absent. The tests below expect the rows to carry flags 1, 0 and 0, so a missing flags attribute
// reads as 0. The outer MESSAGE never becomes a row.
const QString ThreeErrors = QStringLiteral(
    "<ERROR code=\"1203\"><MESSAGE><![CDATA[общая]]></MESSAGE><ERROR-LIST>"
    "<ITEM flags=\"1\"><MESSAGE><![CDATA[Документ № 15 уже проведён]]></MESSAGE></ITEM>"
    "<ITEM flags=\"0\"><MESSAGE><![CDATA[Недостаточно прав на изменение справочника «Контрагенты»]]></MESSAGE></ITEM>"
    "<ITEM><MESSAGE><![CDATA[Период закрыт]]></MESSAGE></ITEM>"
    "</ERROR-LIST></ERROR>");

// Uses isHidden, not isVisible, because most checks run on a dialog that was never shown.
// isVisible would be false for every child of such a window, while isHidden only reflects an
// explicit hide.
bool Shown(const QWidget* w) { return !w->isHidden(); }

} // namespace

TEST(NErrorDlg, SingleErrorThatCannotBeIgnoredOffersOnlyOk)
{
    // Runs once with Enter and once with Esc. Both must give mrCancel, because the only button
    // left is the cancel button captioned OK, and it is the default.
    for (const auto key : {Qt::Key_Return, Qt::Key_Escape}) {
        TNErrorDlg dlg;
        // Arguments are response, message, alternative text and two flags. Across these tests the
        // fourth flag governs Yes and the fifth governs Yes to all, so false and false leave only
        // OK.
        dlg.Init(QString(), QStringLiteral("Сервер недоступен"), QString(), false, false);
        EXPECT_EQ(dlg.TitleMessage(), QStringLiteral("Ошибки при выполнении операции."));
        EXPECT_FALSE(Shown(dlg.YesButton()));
        EXPECT_FALSE(Shown(dlg.YesToAllButton()));
        EXPECT_EQ(dlg.CancelButton()->text(), QStringLiteral("OK"));
        EXPECT_TRUE(dlg.CancelButton()->isDefault());
        // With an empty response the message itself becomes the single row. Its flag 0 follows the
        // false fourth argument; a true value gives 1 further down.
        EXPECT_EQ(dlg.Rows(), (QList<TNodeData>{{QStringLiteral("Сервер недоступен"), 0}}));
        // OnModal queues an action for the next modal window. It must be set before exec, which
        // blocks until that action closes the dialog.
        uitest::OnModal([key](QWidget* w) { QTest::keyClick(w, key); });
        EXPECT_EQ(dlg.exec(), mrCancel);
    }
}

TEST(NErrorDlg, ButtonsAndKeysGiveTheirResults)
{
    // Each case pairs an action on the running dialog with the result exec must return. What
    // labels the failing case.
    struct Case {
        const char* What;
        std::function<void(TNErrorDlg*)> Act;
        int Result;
    };
    const QList<Case> cases = {
        {"Да", [](TNErrorDlg* d) { d->YesButton()->click(); }, mrYes},
        {"Да для всех", [](TNErrorDlg* d) { d->YesToAllButton()->click(); }, mrYesToAll},
        {"Нет", [](TNErrorDlg* d) { d->CancelButton()->click(); }, mrCancel},
        {"Enter", [](TNErrorDlg* d) { QTest::keyClick(d, Qt::Key_Return); }, mrYes},
        {"Esc", [](TNErrorDlg* d) { QTest::keyClick(d, Qt::Key_Escape); }, mrCancel},
        {"close box", [](TNErrorDlg* d) { d->close(); }, mrCancel},
    };
    for (const Case& c : cases) {
        TNErrorDlg dlg;
        // Both flags are true, so Yes and Yes to all are shown and Enter lands on Yes rather than
        // on Cancel.
        dlg.Init(QString(), QStringLiteral("Документ заблокирован"), QString(), true, true);
        EXPECT_TRUE(Shown(dlg.YesButton()));
        EXPECT_TRUE(Shown(dlg.YesToAllButton()));
        // Capturing c by reference is sound because exec returns only after the action has run.
        uitest::OnModal([&](QWidget* w) { c.Act(static_cast<TNErrorDlg*>(w)); });
        EXPECT_EQ(dlg.exec(), c.Result) << c.What;
    }
}

TEST(NErrorDlg, IgnorableErrorWithoutIgnoreParametersHasNoYesToAll)
{
    TNErrorDlg dlg;
    // A response that is not XML yields no list, so the message becomes the single row. Response
    // still returns the raw text unchanged.
    dlg.Init(QStringLiteral("не XML"), QStringLiteral("Предупреждение сервера"), QString(), true, false);
    EXPECT_EQ(dlg.TitleMessage(), QStringLiteral("Ошибки при выполнении операции. Игнорировать?"));
    EXPECT_TRUE(Shown(dlg.YesButton()));
    EXPECT_FALSE(Shown(dlg.YesToAllButton()));
    EXPECT_EQ(dlg.CancelButton()->text(), QStringLiteral("Нет"));
    EXPECT_EQ(dlg.Rows(), (QList<TNodeData>{{QStringLiteral("Предупреждение сервера"), 1}}));
    EXPECT_EQ(dlg.Response(), QStringLiteral("не XML"));
}

TEST(NErrorDlg, ErrorListOfTheResponseGivesTheRows)
{
    TNErrorDlg dlg;
    // When the response holds an ERROR-LIST, its items replace the message argument as rows, so
    // the message given here never appears.
    dlg.Init(ThreeErrors, QStringLiteral("не показывается"), QStringLiteral("подробности"), true, false);
    const QList<TNodeData> rows = {{QStringLiteral("Документ № 15 уже проведён"), 1},
                                   {QStringLiteral("Недостаточно прав на изменение справочника «Контрагенты»"), 0},
                                   {QStringLiteral("Период закрыт"), 0}};
    EXPECT_EQ(dlg.Rows(), rows);
    EXPECT_TRUE(dlg.Response().contains(QStringLiteral("ERROR-LIST")));
    EXPECT_EQ(dlg.AltMsg(), QStringLiteral("подробности"));
}

TEST(NErrorDlg, ListWithOneErrorThatCannotBeIgnoredOffersNeitherYes)
{
    TNErrorDlg dlg;
    // Init without arguments starts an empty list, which the ShowError calls then fill one entry
    // at a time. Each entry gives response, message, alternative text, ignore and ignore-all.
    dlg.Init();
    dlg.ShowError({QString(), QStringLiteral("первая"), QStringLiteral("A"), true, true});
    dlg.ShowError({QString(), QStringLiteral("вторая"), QStringLiteral("B"), false, false});
    // CanIgnore turns false once any entry cannot be ignored. Yes to all stays hidden even though
    // CanIgnoreAll is true, so that button needs both.
    EXPECT_FALSE(dlg.CanIgnore());
    EXPECT_TRUE(dlg.CanIgnoreAll());
    EXPECT_FALSE(Shown(dlg.YesButton()));
    EXPECT_FALSE(Shown(dlg.YesToAllButton()));
    EXPECT_EQ(dlg.CancelButton()->text(), QStringLiteral("OK"));
    EXPECT_EQ(dlg.Rows(), (QList<TNodeData>{{QStringLiteral("первая"), 1}, {QStringLiteral("вторая"), 0}}));
    // AltMsg joins the entries' alternative texts with nothing in between: "A" and "B" give "AB".
    EXPECT_EQ(dlg.AltMsg(), QStringLiteral("AB"));

    TNErrorDlg both;
    both.Init();
    both.ShowError({QString(), QStringLiteral("первая"), QString(), true, false});
    // Both entries are ignorable and the second allows ignore-all, so both Yes buttons show. The
    // rows are 1 from the first message plus 3 from the second's ERROR-LIST, giving 4.
    both.ShowError({ThreeErrors, QStringLiteral("вторая"), QString(), true, true});
    EXPECT_TRUE(Shown(both.YesButton()));
    EXPECT_TRUE(Shown(both.YesToAllButton()));
    EXPECT_EQ(both.Rows().size(), 4);
}

TEST(NErrorDlg, UnfoldShowsDetailsAndTheResponseOnlyForDevelopers)
{
    {
        // The developer variable is unset for this block.
        const testkit::TScopedEnv env("developer", std::nullopt);
        TNErrorDlg dlg;
        dlg.Init(ThreeErrors, QStringLiteral("m"), QString(), false, false);
        EXPECT_FALSE(dlg.DetailsShown());
        dlg.DetailsButton()->click();
        EXPECT_TRUE(dlg.DetailsShown());
        // The button reads ">>" while the details are unfolded and "<<" while they are folded.
        EXPECT_EQ(dlg.DetailsButton()->text(), QStringLiteral(">>"));
        // With the developer variable unset and no alternative text, only the first tab is
        // visible. The second block shows both the details tab and the server-response tab when
        // both are present.
        EXPECT_TRUE(dlg.Pages()->isTabVisible(0));
        EXPECT_FALSE(dlg.Pages()->isTabVisible(1));
        EXPECT_FALSE(dlg.Pages()->isTabVisible(2));
        dlg.DetailsButton()->click();
        EXPECT_FALSE(dlg.DetailsShown());
        EXPECT_EQ(dlg.DetailsButton()->text(), QStringLiteral("<<"));
    }
    {
        const testkit::TScopedEnv env("developer", "1");
        TNErrorDlg dlg;
        dlg.Init(ThreeErrors, QStringLiteral("m"), QStringLiteral("Подробный текст"), false, false);
        dlg.ShowDetails();
        EXPECT_TRUE(dlg.Pages()->isTabVisible(1));
        EXPECT_TRUE(dlg.Pages()->isTabVisible(2));
        // Unfolding makes the details tab the current one.
        EXPECT_EQ(dlg.Pages()->currentIndex(), 1);
        EXPECT_EQ(dlg.Pages()->tabText(2), QStringLiteral("Ответ сервера"));
    }
}

TEST(NErrorDlg, EachStateKeepsTheHeightTheUserGaveIt)
{
    TNErrorDlg dlg;
    dlg.Init(QString(), QStringLiteral("m"), QStringLiteral("подробно"), true, false);
    dlg.show();
    const int folded = dlg.height();
    dlg.ShowDetails();
    // Grows the unfolded height by 57 by hand. Folding must return exactly to the folded height,
    // and unfolding again must bring back this enlarged height rather than a default.
    dlg.resize(dlg.width(), dlg.height() + 57);
    const int enlarged = dlg.height();
    dlg.HideDetails();
    EXPECT_EQ(dlg.height(), folded);
    dlg.ShowDetails();
    EXPECT_EQ(dlg.height(), enlarged);
}

TEST(NErrorDlg, CopyPutsTitleRowsAndDetailsOnTheClipboard)
{
    TNErrorDlg dlg;
    // With an empty message the rows come from the list alone.
    dlg.Init(ThreeErrors, QString(), QStringLiteral("Код 1203"), true, false);
    uitest::OnModal([](QWidget* w) {
        // Ctrl+C is sent to the running modal dialog; Esc then closes it so exec returns.
        QTest::keyClick(w, Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(w, Qt::Key_Escape);
    });
    EXPECT_EQ(dlg.exec(), mrCancel);
    // The clipboard gets the application title, then each row, then the alternative text, each
    // joined by "\r\r". The general MESSAGE of the ERROR is not included.
    EXPECT_EQ(ClipboardText(),
              support::ApplicationTitle()
                  + QStringLiteral("\r\rДокумент № 15 уже проведён\r\r"
                                   "Недостаточно прав на изменение справочника «Контрагенты»"
                                   "\r\rПериод закрыт\r\rКод 1203"));
}

TEST(NErrorDlg, ShowDlgOfTheProgramsErrorOffersYesToAllOnlyWithIgnoreParameters)
{
    // This error has no ignore parameters. With ignoring allowed, ShowDlg offers Yes but keeps Yes
    // to all hidden.
    errors::ENError plain(QStringLiteral("Нарушение ограничения"), QStringLiteral("детали"));
    uitest::OnModal([](QWidget* w) {
        EXPECT_TRUE(static_cast<TNErrorDlg*>(w)->YesToAllButton()->isHidden());
        static_cast<TNErrorDlg*>(w)->YesButton()->click();
    });
    EXPECT_EQ(TNErrorDlg::ShowDlg(plain, true), mrYes);

    // A copy with one ignore parameter added is what makes Yes to all appear.
    errors::ENError withParams = plain;
    withParams.AddIgnoreParam(QStringLiteral("1203"), QStringLiteral("DOC"));
    uitest::OnModal([](QWidget* w) { static_cast<TNErrorDlg*>(w)->YesToAllButton()->click(); });
    EXPECT_EQ(TNErrorDlg::ShowDlg(withParams, true), mrYesToAll);

    // With an empty list, ShowDlg returns 0 and opens no modal window, which is why no OnModal
    // action is queued here.
    EXPECT_EQ(TNErrorDlg::ShowDlg(QList<TErrorDlgEntry>()), 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
