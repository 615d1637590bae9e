// The windows behind the server layer's interfaces, as InstallWindows puts
// them there: status forms from CreateStatusForm, the message dialogs and
// the error list dialog.
#include "ModalDriver.h"

#include "server/ErrorListDialog.h"
#include "server/MessageDialogs.h"
#include "server/StatusFormIntf.h"
#include "ui/InstallWindows.h"
#include "ui/MsgDlg.h"
#include "ui/NErrorDlg.h"
#include "ui/StatusFormAdapter.h"
#include "ui/WindowBlocker.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace ui;

namespace {

// Minimal server error for the dialog tests. Only the message, ignorable flag and parameter flag
// vary; every other member returns an empty or fixed value or does nothing.
class TFakeServerError final : public server::INServerError {
public:
    TFakeServerError(QString message, bool ignorable, bool params)
        : FMessage(std::move(message)), FIgnorable(ignorable), FParams(params)
    {}
    QString GetSourceType() const override { return QStringLiteral("error:"); }
    QString GetSourceData() const override { return {}; }
    QString GetMessage() const override { return FMessage; }
    // The brackets let the error list test check how the dialog joins the texts of several errors.
    QString GetExInfo() const override { return QStringLiteral("[") + FMessage + QStringLiteral("]"); }
    QString GetParams() const override { return {}; }
    int32_t GetCode() const override { return -1; }
    bool GetIgnorable() const override { return FIgnorable; }
    bool HasIgnoreParams() const override { return FParams; }
    int GetIgnoreParamCount() const override { return 0; }
    QString GetIgnoreParamCode(int) const override { return {}; }
    QString GetIgnoreParamValue(int) const override { return {}; }
    QString GetResponseData() const override { return {}; }
    bool GetHandled() const override { return false; }
    void SetHandled(bool) override {}
    void ApplyIgnore(const server::INServerJobPtr&, bool) override {}
    // Both raise methods throw this ENError, which carries the message and an empty second text.
    errors::ENError CreateException() const override { return errors::ENError(FMessage, QString()); }
    [[noreturn]] void RaiseException() const override { throw CreateException(); }
    [[noreturn]] void RaiseError() const override { throw CreateException(); }
    void ReRaise(std::exception_ptr&) const override {}
    void HandleError(const server::INServerJobPtr&, bool&, bool) override {}

private:
    QString FMessage;
    bool FIgnorable;
    bool FParams;
};

} // namespace

TEST(StatusFormAdapter, FlagsChooseTheButtons)
{
    // The returned value is held until the end of the test, so the installed windows stay in place
    // while the server interfaces are used.
    const auto installed = InstallWindows();
    struct Case {
        int32_t Flags;
        bool Cancel;
        bool Hide;
    };
    // Bit 1 of the flags shows the cancel button and bit 2 the background button; 3 shows both and
    // 0 neither.
    for (const Case& c : {Case{0, false, false}, Case{1, true, false}, Case{2, false, true}, Case{3, true, true}}) {
        const server::IStatusFormPtr status = server::CreateStatusForm(c.Flags);
        // The cast only succeeds if CreateStatusForm produced the ui adapter, which proves
        // InstallWindows took effect.
        auto* adapter = dynamic_cast<TStatusFormAdapter*>(status.get());
        ASSERT_NE(adapter, nullptr);
        EXPECT_EQ(!adapter->Form()->CancelButton()->isHidden(), c.Cancel) << c.Flags;
        EXPECT_EQ(!adapter->Form()->BackgroundButton()->isHidden(), c.Hide) << c.Flags;
        // Creating a form never shows it; that is left to the caller.
        EXPECT_FALSE(adapter->Form()->isVisible());
    }
}

TEST(StatusFormAdapter, DrivesTheFormAsAJobDoes)
{
    const auto installed = InstallWindows();
    const server::IStatusFormPtr status = server::CreateStatusForm(3);
    auto* form = static_cast<TStatusFormAdapter*>(status.get())->Form();
    status->SetCaption(QStringLiteral("Сравнение файлов"));
    status->SetInfo(QStringLiteral("Обработано 40 из 100"));
    status->SetProgressMode(true);
    status->SetProgressMax(100);
    status->SetProgressPosition(40);
    EXPECT_EQ(status->GetCaption(), QStringLiteral("Сравнение файлов"));
    EXPECT_EQ(status->GetInfo(), QStringLiteral("Обработано 40 из 100"));
    EXPECT_EQ(status->GetProgressMax(), 100);
    EXPECT_EQ(status->GetProgressPosition(), 40);
    status->SetProgressMode(false);
    EXPECT_FALSE(status->GetProgressMode());

    // OnModal must be queued before ShowModal, since ShowModal blocks. Closing the form from
    // inside its modal run returns the close result, while Esc returns the cancel result.
    uitest::OnModal([status](QWidget*) { status->Close(); });
    EXPECT_EQ(status->ShowModal(), server::StatusCloseResult);
    uitest::OnModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_EQ(status->ShowModal(), server::StatusCancelResult);
    // The non-modal Show, Hide and Close change only visibility.
    status->Show();
    EXPECT_TRUE(form->isVisible());
    status->Hide();
    EXPECT_FALSE(form->isVisible());
    status->Show();
    status->Close();
    EXPECT_FALSE(form->isVisible());
}

// BlockCount on an unrelated window counts the soft-modal blocks currently in force. Each setModal
// adds one, and unsetModal removes only the block that form holds.
TEST(StatusFormAdapter, NestedSoftModalAndReleaseOfTheLastReference)
{
    const auto installed = InstallWindows();
    QWidget other;
    other.show();
    const server::IStatusFormPtr outer = server::CreateStatusForm(1);
    outer->unsetModal(); // without setModal: only Close
    EXPECT_EQ(BlockCount(&other), 0);
    outer->setModal();
    server::IStatusFormPtr inner = server::CreateStatusForm(1);
    inner->setModal();
    // The outer and inner forms each hold one block.
    EXPECT_EQ(BlockCount(&other), 2);
    inner->unsetModal();
    EXPECT_EQ(BlockCount(&other), 1);
    // A second unsetModal on a form that holds no block leaves the count unchanged.
    inner->unsetModal();
    EXPECT_EQ(BlockCount(&other), 1);
    outer->unsetModal();
    EXPECT_EQ(BlockCount(&other), 0);
    // Dropping the last block of a form also hides that form.
    EXPECT_FALSE(static_cast<TStatusFormAdapter*>(outer.get())->Form()->isVisible());

    inner->setModal();
    EXPECT_EQ(BlockCount(&other), 1);
    // Releasing the last reference to a form that is still modal removes its block.
    inner.reset();
    EXPECT_EQ(BlockCount(&other), 0);
}

TEST(MessageDialogsAdapter, ShowsTheProgramsDialogs)
{
    const auto installed = InstallWindows();
    // The dialog is checked from inside its own modal run, and clicking the last button ends it
    // with the yes-to-all result.
    uitest::OnModal([](QWidget* w) {
        auto* dlg = qobject_cast<TMsgDlg*>(w);
        ASSERT_NE(dlg, nullptr);
        EXPECT_TRUE(dlg->InfoShown());
        // The warning text gains its closing full stop.
        EXPECT_EQ(dlg->ShownMessage(), QStringLiteral("Часть файлов изменена вручную."));
        dlg->Buttons().back()->click();
    });
    EXPECT_EQ(server::MessageDialogs().ShowDlg(
                  server::TMsgDlgType::mtWarning, QStringLiteral("Часть файлов изменена вручную"),
                  QStringLiteral("Forms\\A.dfm"), server::mbYes | server::mbNo | server::mbYesToAll, true),
              server::mrYesToAll);

    uitest::OnModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); });
    // Return presses the default button, which confirms.
    EXPECT_TRUE(server::MessageDialogs().Confirm(QStringLiteral("Продолжить?"), false));
    uitest::OnModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    // With the second argument true, a refusal by Esc raises EAbort instead of returning false.
    EXPECT_THROW(server::MessageDialogs().Confirm(QStringLiteral("Продолжить?"), true), errors::EAbort);

    uitest::OnModal([](QWidget* w) {
        auto* dlg = qobject_cast<TMsgDlg*>(w);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->ShownMessage(), QStringLiteral("Нет связи."));
        EXPECT_EQ(dlg->Info(), QStringLiteral("таймаут"));
        QTest::keyClick(w, Qt::Key_Escape);
    });
    // The exception's second text becomes the dialog's detail text, and the message gains a full
    // stop.
    server::MessageDialogs().ShowException(errors::ENError(QStringLiteral("Нет связи"), QStringLiteral("таймаут")));
}

TEST(ErrorListDialogAdapter, ShowsServerErrors)
{
    const auto installed = InstallWindows();
    const server::INServerErrorList list = {
        std::make_shared<TFakeServerError>(QStringLiteral("первая"), true, false),
        std::make_shared<TFakeServerError>(QStringLiteral("вторая"), true, true),
    };
    uitest::OnModal([](QWidget* w) {
        auto* dlg = qobject_cast<TNErrorDlg*>(w);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->Rows().size(), 2);
        // The alternative message joins the GetExInfo texts of all errors in list order, which
        // here gives one bracketed text per error.
        EXPECT_EQ(dlg->AltMsg(), QStringLiteral("[первая][вторая]"));
        dlg->YesToAllButton()->click();
    });
    EXPECT_EQ(server::ErrorListDialog().ShowDlg(list), server::ErrorListIgnoreAll);

    uitest::OnModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); });
    // The overload for a single error takes the Return key as plain ignore.
    EXPECT_EQ(server::ErrorListDialog().ShowDlg(list.front()), server::ErrorListIgnore);
    // No OnModal is queued, so this returns only if an empty list shows no dialog; the result is
    // then 0.
    EXPECT_EQ(server::ErrorListDialog().ShowDlg(server::INServerErrorList()), 0);
}
