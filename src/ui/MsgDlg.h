// TMsgDlg: the program's own message dialog. A modal window captioned with
// the application title, with the icon of its type, a message that sizes the
// dialog to its text (short texts centred on one line, long ones wrapped at
// half the screen width and cut with a scroll bar at a third of the work
// area), buttons built from a button set, and an optional folded details
// text behind ">>".
//
// Detail style (error dialogs, and dialogs with details and no buttons):
// sizeable, "OK" and ">>" on the right instead of the button row. Esc and
// the close box answer 2; Enter presses the focused or default button;
// Ctrl+C copies the title, the message as shown and the details.
//
// The class functions create a dialog, show it modally, free it and return
// the modal result. `sender` is accepted for the callers' convenience and not
// used. Main (GUI) thread only; raises nothing.
#pragma once

#include "ui/MsgDlgTypes.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <exception>

class QAction;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTextEdit;

namespace ui {

class TMsgDlg : public QDialog {
    Q_OBJECT

public:
    explicit TMsgDlg(QWidget* parent = nullptr);
    ~TMsgDlg() override;

    QString DlgMessage() const { return FMsg; }
    void SetDlgMessage(const QString& msg) { FMsg = msg; }
    QString Info() const { return FInfo; }
    void SetInfo(const QString& info) { FInfo = info; }
    TMsgDlgType DlgType() const { return FDlgType; }
    void SetDlgType(TMsgDlgType type) { FDlgType = type; }
    TMsgDlgButtons DlgBtns() const { return FBtns; }
    void SetDlgBtns(TMsgDlgButtons buttons) { FBtns = buttons; }

    // Lays the dialog out from the fields above; always true.
    bool Init();

    bool IsDetailStyle() const;
    // The message as shown (trimmed, with its closing full stop).
    QString ShownMessage() const { return FShownMsg; }
    // What Ctrl+C puts on the clipboard.
    QString CopyText() const;
    void CopyInfo();
    void ShowInfo();
    void HideInfo();
    bool InfoShown() const;

    // The buttons of the button row, in bit order (empty in detail style).
    const QList<QPushButton*>& Buttons() const { return FButtons; }
    QPushButton* OkButton() const { return btnOk; }
    QPushButton* InfoButton() const { return btnInfo; }
    QTextEdit* MessageMemo() const { return memMsg; }
    QPlainTextEdit* InfoMemo() const { return memInfo; }

    static int ShowDlg(TMsgDlgType type, QObject* sender, const QString& msg, const QString& info,
                       TMsgDlgButtons buttons);
    // The title is the application title whatever `caption` says; with
    // `expandInfo` the details are unfolded before the dialog is shown.
    static int ShowDlg(TMsgDlgType type, QObject* sender, const QString& msg, const QString& info,
                       TMsgDlgButtons buttons, const QString& caption, bool expandInfo);
    static int ShowConfirmation(QObject* sender, const QString& msg, TMsgDlgButtons buttons);
    static int ShowInformation(QObject* sender, const QString& msg, TMsgDlgButtons buttons);
    static int ShowInformation(QObject* sender, const QString& msg, const QString& info);
    static int ShowWarning(QObject* sender, const QString& msg, TMsgDlgButtons buttons);
    // An error dialog for the exception: a COM error whose message is an
    // error document shows its MESSAGE and ALTERMSG texts, the program's
    // error its Msg and Info, any other exception its message.
    static int ShowException(QObject* sender, const std::exception& e);
    // The message and details ShowException shows for the exception.
    static void ExceptionTexts(const std::exception& e, QString& msg, QString& info);

public Q_SLOTS:
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LayoutMessage();
    void LayoutDetails();
    void CreateButtons();
    int FoldedHeight() const;
    void SetSizeLimits();
    void ClearSizeLimits();
    int S(int n) const;

    QString FMsg;
    QString FInfo;
    TMsgDlgType FDlgType = TMsgDlgType::mtInformation;
    TMsgDlgButtons FBtns;
    int FInitWidth = 0;

    QString FShownMsg;
    int FInfoHeight = 0;
    int FFoldedHeight = 0;
    bool FUnfoldOnShow = false;
    bool FLaidOut = false;
    QWidget* pnlTop = nullptr;
    QLabel* imgIcon = nullptr;
    QWidget* pnlMsg = nullptr;
    QTextEdit* memMsg = nullptr;
    QWidget* pnlInfoBtns = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnInfo = nullptr;
    QWidget* pnlButtons = nullptr;
    QWidget* pnlInfo = nullptr;
    QPlainTextEdit* memInfo = nullptr;
    QAction* actCopyInfo = nullptr;
    QList<QPushButton*> FButtons;
};

} // namespace ui
