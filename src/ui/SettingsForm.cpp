/*
 * Update settings dialog: radio buttons choosing the update kind with their path edits, and a
 * checklist of components read from the stored resource data. LoadSettings fills the controls from
 * settings::UpdaterParams, SaveSettings writes the kind and paths back, and aclPropertyUpdate with
 * OkActionUpdate keeps the edits and OK enabled to match. OK saves, connects for the remote kind,
 * runs the update callback and closes the dialog only when that finished without an exception;
 * FRunning blocks re-entry meanwhile.
 */
#include "ui/SettingsForm.h"

#include "errors/ErrorText.h"
#include "server/NServer.h"
#include "settings/UpdaterParams.h"
#include "support/MessageBox.h"
#include "support/XmlUtils.h"
#include "update/UpdateEngine.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ui {

namespace {

// The hourglass for the life of the object; OK is enabled again at the end.
class TBusyOk {
public:
    // The destructor also runs when an exception unwinds the scope, so the cursor and the OK
    // button are restored on every exit.
    explicit TBusyOk(QPushButton* ok) : FOk(ok)
    {
        FOk->setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~TBusyOk()
    {
        QApplication::restoreOverrideCursor();
        FOk->setEnabled(true);
    }
    TBusyOk(const TBusyOk&) = delete;
    TBusyOk& operator=(const TBusyOk&) = delete;

private:
    QPushButton* FOk;
};

// Default connector: opens the global session only when it is not active yet, then loads the
// update parameters from the server; an exception from either reaches ConnectServer.
void ConnectGlobalSession()
{
    server::TNServer& session = server::GlobalSession();
    if (session.Active())
        return;
    session.OpenNoBody();
    update::TUpdateEngine::LoadParamsFromServer();
}

// Label beside its edit, indented under the radio button they belong to:
// one line each, so that the form keeps its client area of 507 x 206.
QHBoxLayout* EditRow(QLabel* label, QLineEdit* edit)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(20, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(label);
    row->addWidget(edit, 1);
    label->setBuddy(edit);
    return row;
}

} // namespace

// An empty connectServer is replaced by ConnectGlobalSession; runUpdate may stay empty, and OK
// then only saves and closes.
TMainForm::TMainForm(TRunUpdate runUpdate, TConnectServer connectServer, QWidget* parent)
    : QDialog(parent), FRunUpdate(std::move(runUpdate)),
      FConnect(connectServer ? std::move(connectServer) : TConnectServer(ConnectGlobalSession))
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Обновление клиентской части"));
    // Modeless, so other windows stay usable while it is open.
    setModal(false);

    grpType = new QGroupBox(QStringLiteral("Тип обновления"), this);
    cmbShare = new QRadioButton(QStringLiteral("Общая папка"), grpType);
    lblPath = new QLabel(QStringLiteral("Полный путь"), grpType);
    edtPath = new QLineEdit(grpType);
    cmbCORBA = new QRadioButton(QStringLiteral("Удаленное соединение"), grpType);
    cmbExPathes = new QRadioButton(QStringLiteral("Расширенный список"), grpType);
    lblExPathes = new QLabel(QStringLiteral("Список путей"), grpType);
    edtExPathes = new QLineEdit(grpType);
    auto* typeLayout = new QVBoxLayout(grpType);
    typeLayout->setSpacing(2);
    typeLayout->addWidget(cmbShare);
    typeLayout->addLayout(EditRow(lblPath, edtPath));
    typeLayout->addWidget(cmbCORBA);
    typeLayout->addWidget(cmbExPathes);
    typeLayout->addLayout(EditRow(lblExPathes, edtExPathes));
    typeLayout->addStretch(1);

    grpList = new QGroupBox(QStringLiteral("Компоненты"), this);
    lstList = new QListWidget(grpList);
    // The list takes the room the form gives it (it scrolls), rather than
    // asking for its default size, which would make the form taller.
    lstList->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    auto* listLayout = new QVBoxLayout(grpList);
    listLayout->addWidget(lstList);

    OkAction = new QAction(QStringLiteral("OK"), this);
    OkAction->setToolTip(QStringLiteral("Принять изменения"));
    CancelAction = new QAction(QStringLiteral("Отмена"), this);
    btnOK = new QPushButton(OkAction->text(), this);
    btnOK->setToolTip(OkAction->toolTip());
    btnOK->setDefault(true);
    btnCancel = new QPushButton(CancelAction->text(), this);
    btnCancel->setAutoDefault(false);
    // The buttons only trigger the actions; OkActionUpdate sets the enabled state on both the
    // action and the button.
    connect(btnOK, &QPushButton::clicked, OkAction, &QAction::trigger);
    connect(btnCancel, &QPushButton::clicked, CancelAction, &QAction::trigger);
    connect(OkAction, &QAction::triggered, this, &TMainForm::OkActionExecute);
    connect(CancelAction, &QAction::triggered, this, &TMainForm::CancelActionExecute);

    auto* groups = new QHBoxLayout;
    groups->addWidget(grpType, 1);
    groups->addWidget(grpList, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* form = new QVBoxLayout(this);
    form->addLayout(groups, 1);
    form->addLayout(buttons);

    // The edits' and OK's enabled state follows every change of the choice.
    const auto refresh = [this] { aclPropertyUpdate(); };
    for (QRadioButton* kind : {cmbShare, cmbCORBA, cmbExPathes})
        connect(kind, &QRadioButton::toggled, this, refresh);
    connect(edtPath, &QLineEdit::textChanged, this, refresh);
    connect(edtExPathes, &QLineEdit::textChanged, this, refresh);
    connect(lstList, &QListWidget::itemChanged, this, &TMainForm::lstListClickCheck);

    // The radio and edit signals are connected before LoadSettings, so its setChecked and setText
    // calls already refresh the controls.
    LoadSettings();
    aclPropertyUpdate();

    // A fixed single border: the client area is not resizable. It is 507 x
    // 206; only fonts too large for it make it grow, so that nothing is cut.
    setFixedSize(sizeHint().expandedTo(QSize(507, 206)));
}

void TMainForm::aclPropertyUpdate()
{
    edtPath->setEnabled(cmbShare->isChecked());
    lblPath->setEnabled(edtPath->isEnabled());
    edtExPathes->setEnabled(cmbExPathes->isChecked());
    lblExPathes->setEnabled(edtExPathes->isEnabled());
    OkActionUpdate();
}

void TMainForm::OkActionUpdate()
{
    // OK is enabled only when no update runs, at least one component is checked and the chosen
    // kind has a source: a non-empty path for the share, always for remote, a non-empty list for
    // the extended kind. With no kind chosen it stays disabled.
    const bool source = (cmbShare->isChecked() && !edtPath->text().isEmpty()) || cmbCORBA->isChecked()
        || (cmbExPathes->isChecked() && !edtExPathes->text().isEmpty());
    const bool enabled = !FRunning && FCountChecked > 0 && source;
    OkAction->setEnabled(enabled);
    btnOK->setEnabled(enabled);
}

void TMainForm::lstListClickCheck(QListWidgetItem* item)
{
    // FCountChecked follows each user toggle; required rows cannot be toggled, and LoadSettings
    // blocks the list's signals so its own setCheckState calls are not counted again here.
    if (item->checkState() == Qt::Checked)
        ++FCountChecked;
    else
        --FCountChecked;
    aclPropertyUpdate();
}

void TMainForm::LoadSettings()
{
    FCountChecked = 0;
    settings::TUpdaterParams& params = settings::UpdaterParams();
    // Stored kinds 1, 2 and 4 map to the three radio buttons; any other value leaves none checked.
    switch (params.UpdateKind()) {
    case 1:
        cmbShare->setChecked(true);
        break;
    case 2:
        cmbCORBA->setChecked(true);
        break;
    case 4:
        cmbExPathes->setChecked(true);
        break;
    default:
        break;
    }
    edtPath->setText(params.Path());
    edtExPathes->setText(params.ExPathes());
    // Long paths show their beginning (the server's name), not their end.
    edtPath->setCursorPosition(0);
    edtExPathes->setCursorPosition(0);

    // Blocks itemChanged while the rows are built; FCountChecked is counted directly below
    // instead.
    const QSignalBlocker quiet(lstList);
    lstList->clear();
    const support::XmlNode root = support::LoadDOMElement(params.ResData(), true);
    const support::XmlNode container = support::FindChildElement(root, QStringLiteral("RESOURCE"));
    // Without a RESOURCE element the list stays empty and the count stays at zero, which keeps OK
    // disabled.
    if (container.IsNull())
        return;
    for (support::XmlNode res = support::FindChildElement(container, QStringLiteral("RESOURCE")); !res.IsNull();
         res = support::NextSiblingElement(res)) {
        // The component named UPDATER is never listed.
        if (res.Attribute(QStringLiteral("NAME")) == QStringLiteral("UPDATER"))
            continue;
        auto* line = new QListWidgetItem(res.Attribute(QStringLiteral("CAPTION")), lstList);
        if (res.Attribute(QStringLiteral("REQUIRED")) == QStringLiteral("1")) {
            line->setFlags(Qt::ItemIsSelectable); // checked for good, the user cannot change it
            line->setCheckState(Qt::Checked);
            ++FCountChecked;
        } else {
            line->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            line->setCheckState(Qt::Unchecked);
        }
    }
}

void TMainForm::SaveSettings()
{
    settings::TUpdaterParams& params = settings::UpdaterParams();
    // No checked button stores kind 0.
    int kind = 0;
    if (cmbShare->isChecked())
        kind = 1;
    else if (cmbCORBA->isChecked())
        kind = 2;
    else if (cmbExPathes->isChecked())
        kind = 4;
    params.Set_UpdateKind(kind);
    params.SetPath(edtPath->text());
    params.SetExPathes(edtExPathes->text());
}

bool TMainForm::ConnectServer()
{
    // Only std::exception is caught and reported in a message box, worded by whether a connection
    // ini is configured; false keeps the form open.
    try {
        FConnect();
        return true;
    } catch (const std::exception& error) {
        const QString text = settings::UpdaterParams().ConnectionIni().isEmpty()
            ? QStringLiteral("Не удалось подключиться к серверу приложения. ")
            : QStringLiteral("Не удалось подключиться к серверу обновлений.");
        support::ShowMessageBox(text + QStringLiteral("\r\r") + errors::ErrorText(error), support::mb::IconError);
        return false;
    }
}

void TMainForm::OkActionExecute()
{
    if (FRunning || !OkAction->isEnabled())
        return;
    // Settings are saved before connecting, so they are kept even when the connection or the
    // update fails.
    SaveSettings();
    bool done = false;
    {
        FRunning = true;
        const TBusyOk busy(btnOK);
        try {
            // Only the remote kind needs a connection; a failed connection leaves done false.
            if (!cmbCORBA->isChecked() || ConnectServer()) {
                if (FRunUpdate)
                    FRunUpdate();
                done = true;
            }
        } catch (...) {
            // The update reported its error itself; the dialog stays open.
        }
        FRunning = false;
    }
    // The busy guard has already re-enabled OK unconditionally; this recomputes the real state now
    // that FRunning is false.
    aclPropertyUpdate();
    if (done)
        accept();
}

// Cancel closes without saving anything.
void TMainForm::CancelActionExecute() { reject(); }

} // namespace ui
