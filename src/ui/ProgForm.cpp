/*
 * Progress window built as a horizontal layout: a fixed 32-pixel picture beside a column holding
 * the wrapped status label above a progress bar. Its size is always fixed: 490 wide and at least
 * 58 high, and FitHeight resizes the height to the wrapped label text whenever the status text
 * changes. SetStatus and Show pump pending messages, so the window repaints while the caller keeps
 * the thread busy.
 */
#include "ui/ProgForm.h"

#include "support/MessagePump.h"
#include "ui/NormalizeLineBreaks.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace ui {

namespace {

constexpr int ClientWidth = 490;
constexpr int ClientHeight = 58;

} // namespace

TProgForm::TProgForm(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("Подготовка к запуску Zuv2"));

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(8, 6, 8, 6);
    root->setSpacing(8);
    FPicture = new QLabel(this);
    FPicture->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload, nullptr, this).pixmap(32, 32));
    FPicture->setFixedSize(32, 32);
    root->addWidget(FPicture, 0, Qt::AlignVCenter);

    auto* right = new QVBoxLayout;
    right->setSpacing(6);
    FStatusLabel = new QLabel(this);
    FStatusLabel->setWordWrap(true);
    FStatusLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    right->addWidget(FStatusLabel, 1);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    // The bar is at least 14 pixels high and follows the font height when that is larger.
    ProgressBar->setFixedHeight(std::max(14, fontMetrics().height()));
    right->addWidget(ProgressBar);
    root->addLayout(right, 1);

    setFixedSize(ClientWidth, ClientHeight);
    // Called here as well, so a large font already gets a taller window before any status text
    // arrives.
    FitHeight();
}

TProgForm::~TProgForm() = default;

void TProgForm::SetCaption(const QString& caption) { setWindowTitle(caption); }

void TProgForm::SetStatusText(const QString& text)
{
    FStatus = text;
    FStatusLabel->setText(DisplayText(text));
    FitHeight();
}

void TProgForm::FitHeight()
{
    // Measured here: the layout of a form not yet shown answers no height
    // for a width.
    const QMargins margins = layout()->contentsMargins();
    // Label width: client width minus side margins, picture and spacing; with margins 8 + 8,
    // picture 32 and spacing 8 it is 490 - 56 = 434.
    const int labelWidth = ClientWidth - margins.left() - margins.right() - FPicture->width() - layout()->spacing();
    const int text = std::max(FStatusLabel->heightForWidth(labelWidth), fontMetrics().height());
    const int content = std::max(FPicture->height(), text + 6 + ProgressBar->height());
    // The height never goes below 58, and the window is resized only when the needed height
    // differs from the current one.
    const int needed = std::max(ClientHeight, content + margins.top() + margins.bottom());
    if (needed != height())
        setFixedSize(ClientWidth, needed);
}

void TProgForm::showEvent(QShowEvent* event)
{
    // Centred once, at its first showing: a person who moved the window
    // keeps it where they put it while the steps go on.
    if (!FPlaced) {
        FPlaced = true;
        // The window's centre is placed on the centre of the available screen area.
        if (const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
            move(s->availableGeometry().center() - rect().center());
    }
    QDialog::showEvent(event);
}

// A negative maximum is clamped to 0.
void TProgForm::SetMax(int max) { ProgressBar->setMaximum(std::max(0, max)); }

int TProgForm::Max() const { return ProgressBar->maximum(); }

int TProgForm::Position() const { return ProgressBar->value(); }

void TProgForm::SetStatus(const QString& text)
{
    // One step per call, held at the maximum; a value of 100 with maximum 100 stays 100.
    ProgressBar->setValue(std::min(ProgressBar->value() + 1, ProgressBar->maximum()));
    SetStatusText(text);
    support::ProcessMessages();
}

void TProgForm::Show()
{
    show();
    raise();
    // repaint draws at once, before the pending messages are pumped, so the window appears even if
    // the caller blocks right after.
    repaint();
    support::ProcessMessages();
}

void TProgForm::Close() { hide(); }

} // namespace ui
