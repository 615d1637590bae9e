// TStatusForm: the status window of a running server job. A caption line, a
// word-wrapped info line, a progress bar (a position, or an endless marquee
// when the amount of work is unknown) and up to two buttons: "Скрыть" (1,
// let the job go on in the background) and "Отмена" (2, cancel; also Esc
// and the close box while "Отмена" is shown). Close ends a running
// ShowModal with 8.
//
// Soft-modal (SetSoftModal): the form shows itself while every other
// visible top-level window refuses input (WindowBlocker.h), and the program's
// own event loop keeps running; its buttons then only set the result. Forms nest: each UnsetSoftModal releases only
// what its own SetSoftModal blocked. A form destroyed while soft-modal
// releases its windows first.
//
// The form is hidden at creation. The server layer sees it only through
// server::IStatusForm (server/StatusFormIntf.h), which TStatusFormAdapter
// (StatusFormAdapter.h) implements over it. Main (GUI) thread only.
#pragma once

#include "ui/WindowBlocker.h"

#include <QDialog>
#include <QString>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace ui {

class TStatusForm : public QDialog {
    Q_OBJECT

public:
    explicit TStatusForm(QWidget* parent = nullptr);
    ~TStatusForm() override;

    QString Caption() const;
    void SetCaption(const QString& caption);
    QString Info() const { return FInfo; }
    void SetInfo(const QString& info);
    // True: the bar shows a position; false: a marquee.
    bool ProgressMode() const { return FProgressMode; }
    void SetProgressMode(bool mode);
    int ProgressMax() const { return FMax; }
    void SetProgressMax(int max);
    int ProgressPosition() const { return FPosition; }
    void SetProgressPosition(int position);

    int ShowModal();
    // In a modal state (ShowModal or soft-modal): modal result 8, which ends
    // a running ShowModal. Otherwise hides the form.
    void Close();
    void SetSoftModal();
    void UnsetSoftModal();
    bool InModalState() const { return FInExec || FSoftModal; }
    bool IsSoftModal() const { return FSoftModal; }
    // Windows blocked by this form's soft-modal state (null when none).
    const TWindowList* WindowList() const { return FWindowList ? &*FWindowList : nullptr; }

    QPushButton* BackgroundButton() const { return btnBackground; }
    QPushButton* CancelButton() const { return btnCancel; }
    QProgressBar* Bar() const { return ProgressBar; }
    QLabel* InfoLabel() const { return labInfo; }

public Q_SLOTS:
    void reject() override;
    // While soft-modal (and not in ShowModal) a button only records its
    // result and emits finished(): the form stays up until UnsetSoftModal,
    // so the blocked windows are never left without a window to answer.
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FitInfo();

    std::optional<TWindowList> FWindowList;
    bool FSoftModal = false;
    bool FInExec = false;
    bool FProgressMode = true;
    int FMax = 100;
    int FPosition = 0;
    QString FInfo;
    QLabel* labCaption = nullptr;
    QLabel* labInfo = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* btnBackground = nullptr;
    QPushButton* btnCancel = nullptr;
};

} // namespace ui
