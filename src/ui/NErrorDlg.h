// TNErrorDlg: the error list dialog. Shows the errors the application server
// returned for a task, one row each, and, when the server allows it, asks
// whether they may be ignored: "Да" (6, ignore once), "Да для всех" (14,
// ignore always) or "Нет" (2; also Esc and the close box). Without the
// choice the only answer button is "OK" (2).
//
// Folded, only the rows show; "<<" unfolds the tabs "Подробно" (the detail
// text, when there is one) and, for developers (environment variable
// "developer" = "1"), "Ответ сервера" (the raw response). Each state keeps
// the height the user last gave it. Ctrl+C copies the title, the rows and the
// detail text (not the response).
//
// The class functions ShowDlg create a dialog, show it modally, free it and
// return the modal result (0 for an empty list, without a window).
// Main (GUI) thread only; a response that is not XML is shown as plain text,
// nothing is raised.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <cstdint>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace errors {
class ENError;
}

namespace ui {

// One row: its text and flags (bit 0 set: ignorable, image 1).
struct TNodeData {
    QString Msg;
    int32_t Flags = 0;
    bool operator==(const TNodeData&) const = default;
};

// One error of a list as the dialog reads it.
struct TErrorDlgEntry {
    QString ResponseData;
    QString Message;
    QString ExInfo;
    bool Ignorable = false;
    bool HasIgnoreParams = false;
};

class TNErrorDlg : public QDialog {
    Q_OBJECT

public:
    explicit TNErrorDlg(QWidget* parent = nullptr);
    ~TNErrorDlg() override;

    // Empty dialog for a list: ignorable until an error says otherwise.
    void Init();
    // One error.
    void Init(const QString& responseData, const QString& message, const QString& exInfo, bool canIgnore,
              bool canIgnoreAll);
    // Adds one error of a list.
    void ShowError(const TErrorDlgEntry& error);

    static int ShowDlg(const errors::ENError& error, bool canIgnore);
    static int ShowDlg(const TErrorDlgEntry& error);
    static int ShowDlg(const QList<TErrorDlgEntry>& errors);

    bool CanIgnore() const { return FCanIgnore; }
    bool CanIgnoreAll() const { return FCanIgnoreAll; }
    QList<TNodeData> Rows() const;
    QString TitleMessage() const;
    QString AltMsg() const;
    QString Response() const;
    QString CopyText() const;
    void CopyInfo();

    void ShowDetails();
    void HideDetails();
    bool DetailsShown() const;

    QPushButton* DetailsButton() const { return btnDetails; }
    QPushButton* YesButton() const { return btnYes; }
    QPushButton* YesToAllButton() const { return btnYesToAll; }
    QPushButton* CancelButton() const { return btnCancel; }
    QTabWidget* Pages() const { return pgsData; }
    QListWidget* RowList() const { return trvData; }

public Q_SLOTS:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateTitle();
    void UpdateButtons();
    void AddErrorLine(const QString& text, int32_t flags);
    void SetDetailsHeight(bool unfolded);
    void FitHeight();
    enum class TResponse { None, Document, ErrorList };
    // Parses the response into the response memo and, when it has an error
    // list, into rows. None when it is empty or not XML.
    TResponse LoadResponse(const QString& responseData, bool append);

    bool FCanIgnore = true;
    bool FCanIgnoreAll = false;
    int FDetails_H[2] = {0, 0};
    bool FFitted = false;
    bool FUnfolded = false;

    QLabel* imgIcon = nullptr;
    QLabel* panTitleMsg = nullptr;
    QTabWidget* pgsData = nullptr;
    QListWidget* trvData = nullptr;
    QPlainTextEdit* edtAltMsg = nullptr;
    QPlainTextEdit* edtResponse = nullptr;
    QWidget* tabError = nullptr;
    QWidget* tabDetails = nullptr;
    QWidget* tabResponse = nullptr;
    QPushButton* btnDetails = nullptr;
    QPushButton* btnYes = nullptr;
    QPushButton* btnYesToAll = nullptr;
    QPushButton* btnCancel = nullptr;
};

} // namespace ui
