// The settings dialog: enable rules per update kind, the component list,
// the settings' round trip through the registry, OK and Cancel.
#include "settings/UpdaterParams.h"
#include "testkit/RecordingMessageBoxHost.h"
#include "testkit/TempUpdaterParams.h"
#include "ui/SettingsForm.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <stdexcept>

using ui::TMainForm;

namespace {

// Share path for kind 1.
const QString SharePath = QStringLiteral("\\\\fileserver\\Обновления\\Клиент");
// Two extra paths separated by ';', used for kind 4.
const QString ExPathes = QStringLiteral("\\\\srv1\\upd;\\\\srv2\\upd");

// One row of the enable table: stored kind, path and extra paths, the radio button expected to be
// checked, and the expected enabled state of the path field, the extra-paths field and OK.
struct TEnableCase {
    int Kind;
    QString Path;
    QString ExPathes;
    QRadioButton* TMainForm::*Checked; // nullptr: none
    bool PathEnabled;
    bool ExPathesEnabled;
    bool OkEnabled;
};

} // namespace

TEST(SettingsForm, KeepsItsClientAreaOf507By206)
{
    // For kinds 1 and 4 the size is fixed: the minimum equals the maximum, so the dialog cannot be
    // resized.
    for (const int kind : {1, 4}) {
        SCOPED_TRACE(kind);
        const testkit::TempUpdaterParams params;
        params->Set_UpdateKind(kind);
        params->SetPath(SharePath);
        params->SetExPathes(ExPathes);
        TMainForm form([] {});
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        EXPECT_EQ(form.size(), QSize(507, 206));
        EXPECT_EQ(form.minimumSize(), form.maximumSize());
    }
}

TEST(SettingsForm, EnableRulesFollowTheUpdateKind)
{
    // For kind 1, OK needs a path and extra paths do not count. Kind 2 needs no field at all. Kind
    // 4 needs extra paths. Kinds 3 and 0 check no choice and disable both fields and OK.
    const TEnableCase cases[] = {
        {1, SharePath, {}, &TMainForm::cmbShare, true, false, true},
        {1, {}, ExPathes, &TMainForm::cmbShare, true, false, false},
        {2, {}, {}, &TMainForm::cmbCORBA, false, false, true},
        {4, SharePath, ExPathes, &TMainForm::cmbExPathes, false, true, true},
        {4, SharePath, {}, &TMainForm::cmbExPathes, false, true, false},
        {3, SharePath, ExPathes, nullptr, false, false, false},
        {0, SharePath, ExPathes, nullptr, false, false, false},
    };
    for (const TEnableCase& c : cases) {
        SCOPED_TRACE(c.Kind);
        const testkit::TempUpdaterParams params;
        params->Set_UpdateKind(c.Kind);
        params->SetPath(c.Path);
        params->SetExPathes(c.ExPathes);
        TMainForm form([] {});
        // Walks the three radio buttons through member pointers; only the expected one may be
        // checked, and with nullptr none is.
        for (QRadioButton* TMainForm::*kind : {&TMainForm::cmbShare, &TMainForm::cmbCORBA, &TMainForm::cmbExPathes})
            EXPECT_EQ((form.*kind)->isChecked(), kind == c.Checked);
        EXPECT_EQ(form.edtPath->text(), c.Path);
        EXPECT_EQ(form.edtExPathes->text(), c.ExPathes);
        EXPECT_EQ(form.edtPath->isEnabled(), c.PathEnabled);
        EXPECT_EQ(form.lblPath->isEnabled(), c.PathEnabled);
        EXPECT_EQ(form.edtExPathes->isEnabled(), c.ExPathesEnabled);
        EXPECT_EQ(form.lblExPathes->isEnabled(), c.ExPathesEnabled);
        EXPECT_EQ(form.btnOK->isEnabled(), c.OkEnabled);
    }
}

TEST(SettingsForm, ChoiceAndTypingEnableOk)
{
    const testkit::TempUpdaterParams params; // stored kind 3, no server: none chosen
    TMainForm form([] {});
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_FALSE(form.btnOK->isEnabled());
    // Choosing a radio button enables its field, but OK waits until that field has text.
    form.cmbShare->click();
    EXPECT_TRUE(form.edtPath->isEnabled());
    EXPECT_FALSE(form.btnOK->isEnabled());
    // A single typed character is enough to enable OK.
    QTest::keyClicks(form.edtPath, QStringLiteral("X"));
    EXPECT_TRUE(form.btnOK->isEnabled());
    // Switching to extra paths disables the path field, and OK turns off again because the
    // extra-paths field is empty, even though the path field still holds "X".
    form.cmbExPathes->click();
    EXPECT_FALSE(form.edtPath->isEnabled());
    EXPECT_TRUE(form.edtExPathes->isEnabled());
    EXPECT_FALSE(form.btnOK->isEnabled());
}

TEST(SettingsForm, ComponentsComeFromTheResourceList)
{
    const testkit::TempUpdaterParams params;
    params->Set_UpdateKind(2);
    {
        TMainForm form([] {});
        // The default resource data gives two lines. The optional one is unchecked and checkable.
        // The required one is checked and is neither enabled nor checkable. CountChecked includes
        // the required line, giving 1, then 2 once the optional line is checked.
        ASSERT_EQ(form.lstList->count(), 2);
        const QListWidgetItem* optional = form.lstList->item(0);
        const QListWidgetItem* required = form.lstList->item(1);
        EXPECT_EQ(optional->text(), QStringLiteral("Конфигурация подключения"));
        EXPECT_EQ(optional->checkState(), Qt::Unchecked);
        EXPECT_TRUE(optional->flags() & Qt::ItemIsUserCheckable);
        EXPECT_EQ(required->text(), QStringLiteral("Клиентское приложение"));
        EXPECT_EQ(required->checkState(), Qt::Checked);
        EXPECT_FALSE(required->flags() & (Qt::ItemIsEnabled | Qt::ItemIsUserCheckable));
        EXPECT_EQ(form.CountChecked(), 1);
        form.lstList->item(0)->setCheckState(Qt::Checked);
        EXPECT_EQ(form.CountChecked(), 2);
    }
    // Only the updater itself is required: nothing counts until a line is checked.
    params->SetResData(QStringLiteral("<RESOURCELIST><RESOURCE>"
                                      "<RESOURCE NAME=\"UPDATER\" CAPTION=\"Программа обновления\" REQUIRED=\"1\"/>"
                                      "<RESOURCE NAME=\"CONFIG\" CAPTION=\"Настройки\" REQUIRED=\"0\"/>"
                                      "</RESOURCE></RESOURCELIST>"));
    TMainForm form([] {});
    // UPDATER is not listed, so only the CONFIG line appears. With nothing checked, CountChecked
    // is 0 and OK stays disabled until that line is checked.
    ASSERT_EQ(form.lstList->count(), 1);
    EXPECT_EQ(form.CountChecked(), 0);
    EXPECT_FALSE(form.btnOK->isEnabled());
    form.lstList->item(0)->setCheckState(Qt::Checked);
    EXPECT_TRUE(form.btnOK->isEnabled());
}

TEST(SettingsForm, MalformedResourceListFailsTheCreation)
{
    const testkit::TempUpdaterParams params;
    // An unclosed list makes the constructor throw.
    params->SetResData(QStringLiteral("<RESOURCELIST><RESOURCE>"));
    EXPECT_ANY_THROW(TMainForm form([] {}));
}

TEST(SettingsForm, OkStoresTheChoiceAndRunsTheUpdate)
{
    const testkit::TempUpdaterParams params;
    params->Set_UpdateKind(1);
    params->SetPath(SharePath);
    int runs = 0;
    int kindSeen = -1;
    TMainForm form([&] {
        ++runs;
        kindSeen = settings::UpdaterParams().Get_UpdateKind();
    });
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Switches from kind 1 to kind 4 before OK. The callback already sees 4, so the choice is
    // stored before the update runs.
    form.cmbExPathes->click();
    form.edtExPathes->setText(ExPathes);
    // Return acts as OK.
    QTest::keyClick(&form, Qt::Key_Return);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(kindSeen, 4);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);

    // Init rereads the stored settings. The path survives even though the kind changed.
    settings::TUpdaterParams::Init(); // read back from the registry
    EXPECT_EQ(settings::UpdaterParams().Get_UpdateKind(), 4);
    EXPECT_EQ(settings::UpdaterParams().Path(), SharePath);
    EXPECT_EQ(settings::UpdaterParams().ExPathes(), ExPathes);
}

TEST(SettingsForm, FailedUpdateKeepsTheDialogOpen)
{
    const testkit::TempUpdaterParams params;
    params->Set_UpdateKind(1);
    params->SetPath(SharePath);
    int runs = 0;
    TMainForm form([&] {
        ++runs;
        // The form catches this exception: the dialog stays open, OK is enabled again and the busy
        // cursor is removed.
        throw std::runtime_error("copy failed");
    });
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.btnOK, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.btnOK->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(SettingsForm, FailedConnectionIsShownAndKeepsTheDialogOpen)
{
    const testkit::TempUpdaterParams params;
    params->Set_UpdateKind(2);
    const testkit::RecordingMessageBoxHost boxes;
    int runs = 0;
    // The second callback is the connection step. When it throws, the update callback never runs
    // and one error box is shown.
    TMainForm form([&] { ++runs; }, [] { throw std::runtime_error("refused"); });
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.btnOK, Qt::LeftButton);
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.btnOK->isEnabled());
    ASSERT_EQ(boxes.Boxes.size(), 1);
    // The box text is a fixed prefix, then "\r\r", then the exception's text.
    EXPECT_EQ(boxes.Boxes[0].Text, QStringLiteral("Не удалось подключиться к серверу приложения. \r\rrefused"));
    EXPECT_EQ(boxes.Boxes[0].Flags, support::mb::IconError);
}

TEST(SettingsForm, CancelAndEscCloseWithoutSaving)
{
    for (const bool esc : {false, true}) {
        SCOPED_TRACE(esc);
        const testkit::TempUpdaterParams params;
        params->Set_UpdateKind(1);
        params->SetPath(SharePath);
        int runs = 0;
        TMainForm form([&] { ++runs; });
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        // Changes made before Cancel or Esc must be discarded: the stored kind and path stay as
        // they were.
        form.cmbCORBA->click();
        form.edtPath->setText(QStringLiteral("C:\\другая"));
        if (esc)
            QTest::keyClick(&form, Qt::Key_Escape);
        else
            QTest::mouseClick(form.btnCancel, Qt::LeftButton);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(runs, 0);
        // Rereads the stored settings to confirm nothing was written.
        settings::TUpdaterParams::Init();
        EXPECT_EQ(settings::UpdaterParams().Get_UpdateKind(), 1);
        EXPECT_EQ(settings::UpdaterParams().Path(), SharePath);
    }
}
