// TProgForm: the small progress window of waits and updates. Always on top,
// centred on the screen when first shown (then it stays where the user puts
// it, whatever the steps and texts that follow), client area 490 × 58 (taller only when the status
// text needs more lines), a picture, the status label and a progress bar
// from 0 to Max (100 at creation) in steps of one; caption "Подготовка к
// запуску Zuv2" until another is set.
//
// SetStatus advances the bar by one step (it stops at its maximum), shows
// the text and pumps pending window messages (support::ProcessMessages).
// Implements update::IProgressWindow; the windows installation
// (TWindowsInstallation, InstallWindows.h) makes update::CreateProgressWindow
// give one. Main (GUI) thread only; the caller owns the window.
#pragma once

#include "update/ProgressWindow.h"

#include <QDialog>

class QLabel;
class QProgressBar;

namespace ui {

class TProgForm : public QDialog, public update::IProgressWindow {
    Q_OBJECT

public:
    explicit TProgForm(QWidget* parent = nullptr);
    ~TProgForm() override;

    void SetCaption(const QString& caption) override;
    void SetStatusText(const QString& text) override;
    void SetMax(int max) override;
    int Max() const override;
    int Position() const override;
    void SetStatus(const QString& text) override;
    void Show() override;
    void Close() override;

    QString StatusText() const { return FStatus; }

    // Esc does not close the window of a running wait or update.
    void reject() override {}
    QLabel* StatusLabel() const { return FStatusLabel; }
    QProgressBar* Bar() const { return ProgressBar; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FitHeight();

    bool FPlaced = false;
    QString FStatus;
    QLabel* FPicture = nullptr;
    QLabel* FStatusLabel = nullptr;
    QProgressBar* ProgressBar = nullptr;
};

} // namespace ui
