/*
 * Builds the status window's widgets and keeps the info text, the progress bar and the modal state
 * in step. SetInfo stores the full text and FitInfo elides it and sets the window's height; the
 * progress setters store mode, maximum and position and push them to the bar only as far as the
 * mode allows. ShowModal marks FInExec around exec, SetSoftModal and UnsetSoftModal block and
 * release other windows, and Close, reject and closeEvent pick their action from those two flags.
 */
#include "ui/StatusForm.h"

#include "ui/ModalResult.h"
#include "ui/NormalizeLineBreaks.h"
#include "ui/TextFit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace ui {

namespace {

// Fixed client width and the minimum height; FitInfo never lets the height drop below this.
constexpr int ClientWidth = 471;
constexpr int ClientHeight = 141;
// The info line grows the window up to this many lines; a longer text is
// cut with an ellipsis.
constexpr int MaxInfoLines = 8;

} // namespace

TStatusForm::TStatusForm(QWidget* parent) : QDialog(parent)
{
    // A title bar with system menu and close box, but no minimize or maximize buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Статус"));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* infoPanel = new QWidget(this);
    auto* info = new QVBoxLayout(infoPanel);
    info->setContentsMargins(8, 8, 8, 8);
    info->setSpacing(6);
    labCaption = new QLabel(QStringLiteral("Выполнение..."), infoPanel);
    labCaption->setWordWrap(true);
    info->addWidget(labCaption);
    labInfo = new QLabel(infoPanel);
    labInfo->setWordWrap(true);
    labInfo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    labInfo->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    info->addWidget(labInfo, 1);
    ProgressBar = new QProgressBar(infoPanel);
    ProgressBar->setRange(0, FMax);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    info->addWidget(ProgressBar);
    root->addWidget(infoPanel, 1);

    auto* strip = new QWidget(this);
    strip->setMinimumHeight(30);
    auto* buttons = new QHBoxLayout(strip);
    buttons->setContentsMargins(8, 0, 8, 6);
    buttons->setSpacing(6);
    buttons->addStretch(1);
    btnBackground = new QPushButton(QStringLiteral("Скрыть"), strip);
    // In a modal state "Скрыть" answers 1 (mrOk); otherwise it only hides the form and the job
    // goes on.
    connect(btnBackground, &QPushButton::clicked, this, [this] {
        if (InModalState())
            done(mrOk);
        else
            hide();
    });
    btnCancel = new QPushButton(QStringLiteral("Отмена"), strip);
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    for (QPushButton* button : {btnBackground, btnCancel}) {
        // Each button is at least 75 pixels wide, wider if its text needs it; without auto-default
        // a focused button does not make itself the default.
        button->setMinimumWidth(std::max(75, button->sizeHint().width()));
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    root->addWidget(strip);

    setFixedWidth(ClientWidth);
    setMinimumHeight(ClientHeight);
    resize(ClientWidth, ClientHeight);
    // Centres the window on the primary screen's available area; with no screen it stays where Qt
    // places it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TStatusForm::~TStatusForm()
{
    // Releases the windows a soft-modal state still blocks before the form goes away.
    if (FWindowList)
        RestoreThreadWindows(*FWindowList);
    PopSoftModalForm(this);
}

QString TStatusForm::Caption() const { return labCaption->text(); }

void TStatusForm::SetCaption(const QString& caption) { labCaption->setText(caption); }

void TStatusForm::SetInfo(const QString& info)
{
    FInfo = info;
    FitInfo();
}

void TStatusForm::FitInfo()
{
    // The label width is the client width less the info panel's 8-pixel margins on both sides.
    const int width = ClientWidth - 16;
    const QString shown = ElideWrapped(DisplayText(FInfo), labInfo->font(), width, MaxInfoLines);
    labInfo->setText(shown);
    // The tooltip holds the full text only when the shown text was cut.
    labInfo->setToolTip(shown == DisplayText(FInfo) ? QString() : FInfo);
    // Measured here: the layout of a form not yet shown answers no height
    // for a width. Caption, info, bar, spacing, margins and the strip.
    const int infoHeight = std::max(labInfo->heightForWidth(width), labInfo->fontMetrics().height());
    // The base height leaves room for two info lines: with a 16-pixel line, fixedPart is 141 − 32
    // = 109, so a four-line info of 64 pixels needs 173 and the window grows, while one or two
    // lines keep 141.
    const int fixedPart = ClientHeight - labInfo->fontMetrics().height() * 2;
    const int needed = std::max(ClientHeight, fixedPart + infoHeight);
    if (needed != height())
        resize(ClientWidth, needed);
}

void TStatusForm::SetProgressMode(bool mode)
{
    FProgressMode = mode;
    if (mode) {
        ProgressBar->setRange(0, FMax);
        ProgressBar->setValue(std::clamp(FPosition, 0, FMax));
    } else {
        // A range of 0 to 0 makes the bar a busy marquee; the stored maximum and position stay for
        // when the mode comes back.
        ProgressBar->setRange(0, 0);
    }
}

void TStatusForm::SetProgressMax(int max)
{
    // A negative maximum is stored as 0; the position is kept as given and clamped only when
    // shown, so position 150 with maximum 100 shows a full bar.
    FMax = std::max(0, max);
    if (FProgressMode) {
        ProgressBar->setRange(0, FMax);
        ProgressBar->setValue(std::clamp(FPosition, 0, FMax));
    }
}

void TStatusForm::SetProgressPosition(int position)
{
    FPosition = position;
    if (FProgressMode)
        ProgressBar->setValue(std::clamp(FPosition, 0, FMax));
}

int TStatusForm::ShowModal()
{
    // TExecMark clears FInExec when ShowModal leaves, by return or by exception, so Close and
    // InModalState see that exec has ended.
    FInExec = true;
    struct TExecMark {
        bool& Flag;
        ~TExecMark() { Flag = false; }
    } mark{FInExec};
    // Focus goes to "Отмена" when it is shown, else to "Скрыть".
    if (btnCancel->isVisible())
        btnCancel->setFocus();
    else if (btnBackground->isVisible())
        btnBackground->setFocus();
    return exec();
}

void TStatusForm::Close()
{
    // In exec, done ends the loop with 8; while soft-modal only 8 is recorded and the form stays
    // up until UnsetSoftModal; otherwise the form is just hidden.
    if (FInExec) {
        done(mrClose);
        return;
    }
    if (FSoftModal) {
        setResult(mrClose);
        return;
    }
    hide();
}

void TStatusForm::SetSoftModal()
{
    // The list of windows blocked here is what UnsetSoftModal and the destructor hand back to
    // RestoreThreadWindows.
    FWindowList = DisableThreadWindows(this);
    FSoftModal = true;
    PushSoftModalForm(this);
    show();
    raise();
    activateWindow();
}

void TStatusForm::UnsetSoftModal()
{
    // Without a held list the form is not soft-modal, so a repeated call does nothing.
    if (!FWindowList)
        return;
    RestoreThreadWindows(*FWindowList);
    FWindowList.reset();
    FSoftModal = false;
    PopSoftModalForm(this);
}

void TStatusForm::reject()
{
    // Without "Отмена" neither Esc nor the close box cancels the job.
    if (!btnCancel->isHidden())
        done(mrCancel);
}

void TStatusForm::closeEvent(QCloseEvent* event)
{
    // With "Отмена" hidden a modal form ignores the close box; a form not in a modal state closes
    // as usual.
    if (btnCancel->isHidden() && InModalState()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace ui
