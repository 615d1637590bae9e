// TMainForm: the updater's settings dialog, the application's main window in
// settings mode. The user picks where the client is updated from (a share
// folder, the application server, an extended list of share folders), edits
// the share path or the path list, sees the components the update covers,
// and presses OK to store the choice and run one update at once.
//
// The form reads and writes the process-wide updater parameters
// (settings::UpdaterParams(), which must exist): LoadSettings runs in the
// constructor, SaveSettings at OK; Cancel, Esc and the close box store
// nothing. The creator gives the command that runs one interactive update;
// it reports its own success and errors, and when it raises the dialog
// stays open. With the remote kind chosen and the global server session not
// active, OK first opens the session anonymously and reads the server's
// update parameters; a failure there is shown in a message box and the
// dialog stays open. After a successful update the form closes itself
// (finished(), like Cancel).
//
// Raises from the constructor the XML helpers' errors when the resource list
// is malformed. Main (GUI) thread only; the caller owns the form.
#pragma once

#include <QDialog>

#include <functional>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;

namespace ui {

using TRunUpdate = std::function<void()>;
// Opens the global server session and loads the server's update parameters
// when the session is not active yet; raises on failure.
using TConnectServer = std::function<void()>;

class TMainForm : public QDialog {
    Q_OBJECT
public:
    // connectServer empty: the global session of the server layer is used.
    explicit TMainForm(TRunUpdate runUpdate, TConnectServer connectServer = {}, QWidget* parent = nullptr);

    // Controls, named as the form binds them (for the window's users and tests).
    QGroupBox* grpType;
    QRadioButton* cmbShare;
    QLabel* lblPath;
    QLineEdit* edtPath;
    QRadioButton* cmbCORBA;
    QRadioButton* cmbExPathes;
    QLabel* lblExPathes;
    QLineEdit* edtExPathes;
    QGroupBox* grpList;
    QListWidget* lstList;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QAction* OkAction;
    QAction* CancelAction;

    int CountChecked() const { return FCountChecked; }

private:
    void aclPropertyUpdate();
    void OkActionUpdate();
    void OkActionExecute();
    void CancelActionExecute();
    void lstListClickCheck(QListWidgetItem* item);
    void LoadSettings();
    void SaveSettings();
    // Step before an update from the server; false (message shown) on failure.
    bool ConnectServer();

    TRunUpdate FRunUpdate;
    TConnectServer FConnect;
    int FCountChecked = 0;
    bool FRunning = false;
};

} // namespace ui
