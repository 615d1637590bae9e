/*
 * Builds and runs the program's message dialog. The constructor creates a fixed widget tree: a top
 * panel with the icon, the message memo and the detail-style OK/>> column, then a button row, then
 * a hidden details panel. Init lays this tree out from the fields the setters filled: it sizes the
 * message memo, measures the details and builds the button row. showEvent records the first width
 * shown on screen and sets the size limits, and ShowInfo/HideInfo unfold and fold the details by
 * resizing around the saved folded height. The static ShowDlg functions set the fields, call Init
 * and then exec, in that order.
 */
#include "ui/MsgDlg.h"

#include "errors/ENError.h"
#include "platform/PlatformErrors.h"
#include "support/NXmlUtils.h"
#include "support/ProcessSettings.h"
#include "support/XmlUtils.h"
#include "ui/CopyShortcut.h"
#include "ui/Dlg.h"
#include "ui/ModalResult.h"
#include "ui/NClipboard.h"
#include "ui/NormalizeLineBreaks.h"
#include "ui/SystemIcon.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

namespace ui {

namespace {

// One ButtonDefs row, found by the bit number of a button-set member.
struct TButtonDef {
    const char16_t* Caption;
    int Result;
};

// Captions and modal results of the button-set members, in bit order. "ОK"
// is a Cyrillic capital О followed by a Latin K. The help member gets a
// button without caption and result.
constexpr TButtonDef ButtonDefs[MsgDlgBtnCount] = {
    {u"Да", mrYes},
    {u"Нет", mrCancel},
    {u"\u041EK", mrOk},
    {u"Нет", mrCancel},
    {u"Отмена", mrAbort},
    {u"Повторить", mrRetry},
    {u"Игнорировать", mrIgnore},
    {u"Все", mrAll},
    {u"Нет для всех", mrNoToAll},
    {u"Да для всех", mrYesToAll},
    {u"", mrNone},
    {u"Закрыть", mrClose},
};

// Falls back to the primary screen when the widget has no screen yet, and to a fixed 1024 by 768
// rectangle when there is no screen at all.
QRect WorkArea(const QWidget* widget)
{
    const QScreen* screen = widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// Same fallbacks as WorkArea, but the whole screen rather than the area left free by panels.
QRect ScreenArea(const QWidget* widget)
{
    const QScreen* screen = widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

// The message memo: a selection is copied without the break opportunities
// added for display.
class TMessageMemo final : public QTextEdit {
public:
    using QTextEdit::QTextEdit;

protected:
    // Qt calls this on copy and drag and takes ownership of the returned object. selectedText
    // separates paragraphs with U+2029, so those become '\n' before the display-only breaks are
    // removed.
    QMimeData* createMimeDataFromSelection() const override
    {
        auto* data = new QMimeData;
        data->setText(WithoutDisplayBreaks(textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n')));
        return data;
    }
};

// A read-only text without frame on the dialog's own background.
void MakeFlatMemo(QTextEdit* memo)
{
    memo->setReadOnly(true);
    memo->setFrameShape(QFrame::NoFrame);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    memo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The keyboard skips the message unless LayoutMessage gives it a scroll bar.
    memo->setFocusPolicy(Qt::NoFocus);
    // With no fill and a transparent style, the dialog background shows through the memo.
    memo->viewport()->setAutoFillBackground(false);
    memo->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
}

} // namespace

TMsgDlg::TMsgDlg(QWidget* parent) : QDialog(parent)
{
    // CustomizeWindowHint with these explicit hints keeps only the title, system menu and close
    // button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    // ShowDlg creates the dialog on the stack, so closing it must not delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    pnlTop = new QWidget(this);
    auto* top = new QHBoxLayout(pnlTop);
    top->setContentsMargins(S(5), S(8), S(8), S(6));
    top->setSpacing(S(6));
    imgIcon = new QLabel(pnlTop);
    // Init widens this to 42 plus the S(5) left margin it adds.
    imgIcon->setFixedWidth(42);
    imgIcon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    top->addWidget(imgIcon, 0, Qt::AlignTop);

    pnlMsg = new QWidget(pnlTop);
    auto* msgLayout = new QVBoxLayout(pnlMsg);
    msgLayout->setContentsMargins(0, 0, 0, 0);
    memMsg = new TMessageMemo(pnlMsg);
    MakeFlatMemo(memMsg);
    // The filter sends the copy shortcut pressed inside the memo to CopyInfo, so the whole text is
    // copied and not just the memo's selection.
    memMsg->installEventFilter(this);
    msgLayout->addWidget(memMsg, 0, Qt::AlignVCenter);
    top->addWidget(pnlMsg, 1);

    pnlInfoBtns = new QWidget(pnlTop);
    auto* infoBtns = new QVBoxLayout(pnlInfoBtns);
    infoBtns->setContentsMargins(0, 0, 0, 0);
    btnOk = new QPushButton(QStringLiteral("OK"), pnlInfoBtns);
    connect(btnOk, &QPushButton::clicked, this, [this] { done(mrOk); });
    btnInfo = new QPushButton(QStringLiteral(">>"), pnlInfoBtns);
    connect(btnInfo, &QPushButton::clicked, this, [this] { InfoShown() ? HideInfo() : ShowInfo(); });
    infoBtns->addWidget(btnOk);
    infoBtns->addWidget(btnInfo);
    infoBtns->addStretch(1);
    top->addWidget(pnlInfoBtns, 0, Qt::AlignTop);
    root->addWidget(pnlTop);

    pnlButtons = new QWidget(this);
    auto* buttons = new QHBoxLayout(pnlButtons);
    buttons->setContentsMargins(S(8), S(4), S(8), S(8));
    buttons->setSpacing(S(10));
    root->addWidget(pnlButtons);

    pnlInfo = new QWidget(this);
    auto* info = new QVBoxLayout(pnlInfo);
    info->setContentsMargins(S(6), S(6), S(6), S(6));
    memInfo = new QPlainTextEdit(pnlInfo);
    memInfo->setReadOnly(true);
    memInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memInfo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    memInfo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Read-only text: no blinking caret, the keys still scroll and select.
    memInfo->setCursorWidth(0);
    memInfo->installEventFilter(this);
    // The details take the height the dialog gives them, not a preferred one.
    memInfo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    // Keeps at least three lines of details visible however small the dialog gets.
    memInfo->setMinimumHeight(3 * memInfo->fontMetrics().lineSpacing());
    info->addWidget(memInfo);
    root->addWidget(pnlInfo, 1);
    pnlInfo->hide();

    // A window-wide shortcut lets Ctrl+C copy the full text wherever the focus is.
    actCopyInfo = new QAction(this);
    actCopyInfo->setShortcut(QKeySequence::Copy);
    actCopyInfo->setShortcutContext(Qt::WindowShortcut);
    connect(actCopyInfo, &QAction::triggered, this, &TMsgDlg::CopyInfo);
    addAction(actCopyInfo);
}

TMsgDlg::~TMsgDlg() = default;

// Scales design pixels given for 120 logical DPI, truncating. At 96 DPI, S(8) = 768/120 = 6 and
// S(6) = 4. At 120 DPI values stay unchanged.
int TMsgDlg::S(int n) const { return n * logicalDpiX() / 120; }

bool TMsgDlg::IsDetailStyle() const
{
    // An error is always detail style. Any other type is detail style only when it has details and
    // no buttons.
    return FDlgType == TMsgDlgType::mtError || (!FInfo.isEmpty() && FBtns.IsEmpty());
}

// Also true while an unfold is waiting for the first show, so the >> button then cancels it rather
// than asking again.
bool TMsgDlg::InfoShown() const { return !pnlInfo->isHidden() || FUnfoldOnShow; }

bool TMsgDlg::Init()
{
    const bool detail = IsDetailStyle();
    setSizeGripEnabled(detail);
    setFont(QApplication::font("QMessageBox"));

    // Init may run again, so a previous unfold is undone here.
    pnlInfo->hide();
    pnlInfoBtns->setVisible(detail);
    btnOk->setDefault(detail);
    btnOk->setAutoDefault(detail);
    pnlButtons->setVisible(!FBtns.IsEmpty() && !detail);

    // Visibility is set first because LayoutMessage reads IsDetailStyle and the button row's
    // visibility. LayoutDetails follows because it measures the top panel after the message is
    // sized.
    LayoutMessage();
    LayoutDetails();
    if (pnlButtons->isVisibleTo(this))
        CreateButtons();
    // Without details the >> button stays disabled.
    btnInfo->setEnabled(!FInfo.isEmpty());

    const TBoxIcon icon = DlgTypeIcon(FDlgType);
    imgIcon->setPixmap(SystemIconPixmap(icon, 32, this));
    imgIcon->setVisible(icon != TBoxIcon::None);
    imgIcon->setContentsMargins(S(5), 0, 0, 0);
    imgIcon->setFixedWidth(42 + S(5));

    setWindowTitle(support::ApplicationTitle());
    // Outside detail style the dialog is fixed to its size hint. In detail style it stays
    // resizable.
    layout()->setSizeConstraint(detail ? QLayout::SetDefaultConstraint : QLayout::SetFixedSize);
    adjustSize();
    // Resets the limits after adjustSize, so the minimum becomes what the layout needs.
    if (detail)
        ClearSizeLimits();
    const QRect area = WorkArea(this);
    // Centred on the work area before it is shown.
    move(area.center() - rect().center());
    PlayMessageSound(icon);
    FLaidOut = true;
    return true;
}

void TMsgDlg::LayoutMessage()
{
    // Example: "Saved" is shown as "Saved.", while "Done!" is left as it is. An empty non-error
    // message stays empty and gets no full stop.
    QString msg = FMsg.trimmed();
    if (msg.isEmpty() && FDlgType == TMsgDlgType::mtError)
        msg = QStringLiteral("Ошибка");
    if (!msg.isEmpty() && !msg.endsWith(u'.') && !msg.endsWith(u'!') && !msg.endsWith(u'?'))
        msg += u'.';
    // CopyText uses this form, not the display text with its added breaks.
    FShownMsg = msg;

    memMsg->setPlainText(DisplayText(msg));
    QTextDocument* doc = memMsg->document();
    doc->setDocumentMargin(S(4));

    const QRect screen = ScreenArea(this);
    const QRect area = WorkArea(this);
    // Widths beside the memo: the icon column, its margin, the outer margins, the spacing and, in
    // detail style, the OK column with its spacing. At 96 DPI outside detail style this is
    // 42+4+4+6+4 = 60, so a 1920-wide screen gives widthLimit max(192, 960-60) = 900.
    const int chrome = 42 + S(5) + S(5) + S(8) + S(6) + (IsDetailStyle() ? btnOk->sizeHint().width() + S(6) : 0);
    const int widthLimit = std::max(S(240), screen.width() / 2 - chrome);
    const int lineHeight = memMsg->fontMetrics().lineSpacing();
    // The area a short message is centred in: as high as the icon, at least
    // two lines.
    const int shortHeight = std::max(42, 2 * lineHeight + 2 * S(4));

    // A text width of -1 lays the text out unwrapped, so width and height come from explicit line
    // breaks only. Two pixels are added as slack.
    doc->setTextWidth(-1);
    const int natural = int(std::ceil(doc->size().width())) + 2;
    const int naturalHeight = int(std::ceil(doc->size().height()));
    QTextOption option = doc->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    memMsg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memMsg->setFocusPolicy(Qt::NoFocus);

    // A message counts as short when it is empty or fits the width limit unwrapped and is no
    // taller than twice shortHeight.
    if (msg.isEmpty() || (natural <= widthLimit && naturalHeight <= shortHeight * 2)) {
        // A short message and the icon are centred on one line.
        pnlTop->layout()->setAlignment(imgIcon, Qt::AlignVCenter);
        option.setAlignment(Qt::AlignHCenter);
        doc->setDefaultTextOption(option);
        memMsg->setFixedSize(natural, naturalHeight);
        // The panel is at least shortHeight tall, so the fixed-size memo sits centred in it by its
        // AlignVCenter.
        pnlMsg->setMinimumHeight(shortHeight);
        return;
    }

    pnlTop->layout()->setAlignment(imgIcon, Qt::AlignTop);
    option.setAlignment(Qt::AlignLeft);
    doc->setDefaultTextOption(option);
    // The text wraps at the limit first. The width then shrinks to the longest wrapped line plus
    // margins, and the text is laid out again at that width to get its height.
    doc->setTextWidth(widthLimit);
    int width = std::min(widthLimit, int(std::ceil(doc->idealWidth())) + 2 * S(4) + 2);
    doc->setTextWidth(width);
    int height = int(std::ceil(doc->size().height()));
    // A visible button row is counted at no less than S(27).
    const int buttonsHeight = pnlButtons->isVisibleTo(this) ? std::max(S(27), pnlButtons->sizeHint().height()) : 0;
    const int frame = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this) + 2 * S(4);
    // A third of the work area less the frame, the buttons and 10 pixels, but never under three
    // lines. Example: 1040 high, frame 36, buttons 30 gives 346-36-30-10 = 270.
    const int heightLimit = std::max(3 * lineHeight, area.height() / 3 - frame - buttonsHeight - 10);
    if (height > heightLimit) {
        height = heightLimit;
        memMsg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // The scroll bar's width is added, so the text keeps the width it wrapped at.
        width += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, memMsg);
        // A scrolled message must be reachable from the keyboard.
        memMsg->setFocusPolicy(Qt::StrongFocus);
        memMsg->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        memMsg->setCursorWidth(0);
    }
    // The height is fixed between minimum and maximum. Width can grow, which the sizeable
    // detail-style dialog uses.
    memMsg->setMinimumSize(width, height);
    memMsg->setMaximumHeight(height);
    memMsg->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    pnlMsg->setMinimumHeight(std::min(shortHeight, height));
}

void TMsgDlg::LayoutDetails()
{
    // Reset so that ShowInfo adds nothing when there are no details.
    FInfoHeight = 0;
    memInfo->setPlainText(UnixLineBreaks(FInfo));
    if (FInfo.isEmpty())
        return;
    // The width the details memo will have: the top panel's width, at least S(300), less the panel
    // margins, the scroll bar and the memo frame.
    const int width = std::max(pnlTop->sizeHint().width(), S(300)) - 2 * S(6)
        - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, memInfo) - 2 * memInfo->frameWidth();
    // A separate document in the memo's font measures the wrapped height without touching the
    // memo.
    QTextDocument doc;
    doc.setDefaultFont(memInfo->font());
    doc.setPlainText(memInfo->toPlainText());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    doc.setDefaultTextOption(option);
    doc.setTextWidth(width);
    const int textHeight = int(std::ceil(doc.size().height())) + 2 * memInfo->frameWidth();
    // Example: text 200 at 96 DPI gives 200+8+10 = 218. On a 1040-high work area the cap is 336,
    // so 218 is kept.
    FInfoHeight = std::min(textHeight + 2 * S(6) + 10, WorkArea(this).height() / 3 - 10);
}

void TMsgDlg::CreateButtons()
{
    // Old buttons and the remaining layout items such as stretches are removed, so repeated Init
    // calls do not pile up buttons.
    qDeleteAll(FButtons);
    FButtons.clear();
    auto* row = static_cast<QHBoxLayout*>(pnlButtons->layout());
    while (row->count() > 0)
        delete row->takeAt(0);
    // Stretches on both sides centre the buttons in the row.
    row->addStretch(1);
    QWidget* previous = nullptr;
    for (int bit = 0; bit < MsgDlgBtnCount; ++bit) {
        if (!FBtns.Has(TMsgDlgBtn(bit)))
            continue;
        const TButtonDef& def = ButtonDefs[bit];
        auto* button = new QPushButton(QString::fromUtf16(def.Caption), pnlButtons);
        const int textWidth = button->fontMetrics().horizontalAdvance(button->text()) + S(10);
        // At least S(70) wide, and wide enough for the caption or the size hint with S(10) to
        // spare.
        button->setMinimumWidth(std::max({S(70), textWidth, button->sizeHint().width() + S(10)}));
        button->setFocusPolicy(Qt::StrongFocus);
        const int result = def.Result;
        // The help button gets no click handler, so pressing it does not end the dialog.
        if (bit != mbHelp)
            connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
        // Yes or OK becomes the default and clears any earlier default, so the last of them wins.
        // With neither there is no default and no initial focus.
        if (bit == mbYes || bit == mbOK) {
            for (QPushButton* other : FButtons)
                other->setDefault(false);
            button->setDefault(true);
        }
        row->addWidget(button);
        // Tab order follows the order of the row.
        if (previous)
            setTabOrder(previous, button);
        previous = button;
        FButtons.append(button);
    }
    row->addStretch(1);
    for (QPushButton* button : FButtons) {
        if (button->isDefault())
            button->setFocus();
    }
}

int TMsgDlg::FoldedHeight() const
{
    // Used by HideInfo when no folded height was saved.
    return pnlTop->sizeHint().height() + (pnlButtons->isVisibleTo(this) ? pnlButtons->sizeHint().height() : 0);
}

// No limits beyond what the layout needs to show every control whole.
void TMsgDlg::ClearSizeLimits()
{
    // The minimum comes from minimumSizeHint and there is no maximum, which lets resize pass any
    // fixed height set earlier.
    setMinimumSize(minimumSizeHint());
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void TMsgDlg::SetSizeLimits()
{
    // Dialogs outside detail style are already fixed by their layout constraint.
    if (!IsDetailStyle())
        return;
    // The dialog never gets narrower than the width it first had on screen.
    setMinimumWidth(std::max(FInitWidth, minimumSizeHint().width()));
    setMaximumWidth(QWIDGETSIZE_MAX);
    const int needed = minimumSizeHint().height();
    if (!pnlInfo->isHidden()) {
        // With details open, the minimum is the top panel plus half the details panel, adding at
        // most 100. Example: top 120 and details 300 give 120+100 = 220.
        setMinimumHeight(std::max(needed, pnlTop->height() + std::min(pnlInfo->height() / 2, 100)));
        setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        // Folded, only the width can change.
        setFixedHeight(std::max(needed, height()));
    }
}

void TMsgDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A zero FInitWidth marks the first show.
    if (FInitWidth == 0) {
        // The first layout on the screen: the panels have their real heights
        // only now.
        layout()->activate();
        FInitWidth = width();
        SetSizeLimits();
        // Carries out an unfold that ShowInfo queued before the dialog was visible.
        if (FUnfoldOnShow) {
            FUnfoldOnShow = false;
            ShowInfo();
        }
    }
}

void TMsgDlg::ShowInfo()
{
    // Does nothing without details or when they are already open.
    if (FInfo.isEmpty() || !pnlInfo->isHidden())
        return;
    if (!isVisible()) {
        // Unfolded once the folded dialog has its real height.
        FUnfoldOnShow = true;
        btnInfo->setText(QStringLiteral("<<"));
        return;
    }
    // The folded height is saved so that HideInfo can return to it.
    FFoldedHeight = height();
    // Limits are lifted first, or the fixed folded height would block the resize.
    ClearSizeLimits();
    pnlInfo->show();
    btnInfo->setText(QStringLiteral("<<"));
    resize(width(), std::max(FFoldedHeight + FInfoHeight, minimumSizeHint().height()));
    SetSizeLimits();
}

void TMsgDlg::HideInfo()
{
    // Cancels an unfold that is still waiting for the first show.
    FUnfoldOnShow = false;
    if (pnlInfo->isHidden()) {
        btnInfo->setText(QStringLiteral(">>"));
        return;
    }
    pnlInfo->hide();
    ClearSizeLimits();
    btnInfo->setText(QStringLiteral(">>"));
    // Returns to the saved folded height, or to the computed one when none was saved.
    resize(width(), FFoldedHeight > 0 ? FFoldedHeight : FoldedHeight());
    // Before the first show, showEvent sets the limits instead.
    if (isVisible())
        SetSizeLimits();
}

QString TMsgDlg::CopyText() const
{
    // The title, message and details are joined by CR LF and trimmed, so empty details leave no
    // trailing line break.
    return (windowTitle() + QStringLiteral("\r\n") + FShownMsg + QStringLiteral("\r\n") + FInfo).trimmed();
}

void TMsgDlg::CopyInfo() { SetClipboardText(CopyText()); }

// The close box gives the same result as Esc.
void TMsgDlg::reject() { done(mrCancel); }

void TMsgDlg::keyPressEvent(QKeyEvent* event)
{
    // Ctrl+C copies the full text wherever it is pressed in the dialog.
    if (event->matches(QKeySequence::Copy)) {
        CopyInfo();
        return;
    }
    // Esc with a modifier goes on to QDialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        done(mrCancel);
        return;
    }
    // With a button row or OK column visible, Enter is left to QDialog's default-button handling.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !pnlButtons->isVisible()
        && !pnlInfoBtns->isVisible()) {
        // A dialog without buttons is closed by Enter as by OK.
        done(mrOk);
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TMsgDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Watches both memos, whose own copy handling would otherwise copy only their selection.
    if (FilterCopyShortcut(event, [this] { CopyInfo(); }))
        return true;
    return QDialog::eventFilter(watched, event);
}

// --- class functions ---

int TMsgDlg::ShowDlg(TMsgDlgType type, QObject* sender, const QString& msg, const QString& info, TMsgDlgButtons buttons)
{
    // Uses no caption and leaves the details folded.
    return ShowDlg(type, sender, msg, info, buttons, QString(), false);
}

// The sender and the caption are unnamed and unused.
int TMsgDlg::ShowDlg(TMsgDlgType type, QObject*, const QString& msg, const QString& info, TMsgDlgButtons buttons,
                     const QString&, bool expandInfo)
{
    // A parentless dialog on the stack. exec returns the value given to done, and the dialog is
    // destroyed on return.
    TMsgDlg dlg;
    dlg.SetDlgType(type);
    dlg.SetDlgMessage(msg);
    dlg.SetInfo(info);
    dlg.SetDlgBtns(buttons);
    dlg.Init();
    // Called before exec, while the dialog is not visible, so the unfold is queued for the first
    // show.
    if (expandInfo)
        dlg.ShowInfo();
    return dlg.exec();
}

int TMsgDlg::ShowConfirmation(QObject* sender, const QString& msg, TMsgDlgButtons buttons)
{
    return ShowDlg(TMsgDlgType::mtConfirmation, sender, msg, QString(), buttons);
}

int TMsgDlg::ShowInformation(QObject* sender, const QString& msg, TMsgDlgButtons buttons)
{
    return ShowDlg(TMsgDlgType::mtInformation, sender, msg, QString(), buttons);
}

int TMsgDlg::ShowInformation(QObject* sender, const QString& msg, const QString& info)
{
    // Details with an empty button set make this a detail-style dialog.
    return ShowDlg(TMsgDlgType::mtInformation, sender, msg, info, TMsgDlgButtons());
}

int TMsgDlg::ShowWarning(QObject* sender, const QString& msg, TMsgDlgButtons buttons)
{
    return ShowDlg(TMsgDlgType::mtWarning, sender, msg, QString(), buttons);
}

void TMsgDlg::ExceptionTexts(const std::exception& e, QString& msg, QString& info)
{
    info.clear();
    // The types are checked in this order, and the first match decides. A COM error's message is
    // read as an XML document. If parsing throws, the raw message is shown and there are no
    // details.
    if (const auto* com = dynamic_cast<const errors::EComError*>(&e)) {
        msg = com->Message();
        try {
            const support::XmlNode root = support::LoadXMLRoot(com->Message());
            msg = support::GetTagCDataText(root, QStringLiteral("MESSAGE"));
            info = support::GetTagCDataText(root, QStringLiteral("ALTERMSG"));
        } catch (const std::exception&) {
            msg = com->Message();
            info.clear();
        }
    } else if (const auto* error = dynamic_cast<const errors::ENError*>(&e)) {
        msg = error->Msg();
        info = error->Info();
    } else if (const auto* own = dynamic_cast<const errors::Exception*>(&e)) {
        msg = own->Message();
    } else {
        // Any other exception shows its what() text read as UTF-8.
        msg = QString::fromUtf8(e.what());
    }
    // Both texts get their line breaks normalized before display and copying.
    msg = NormalizeLineBreaks(msg);
    info = NormalizeLineBreaks(info);
}

int TMsgDlg::ShowException(QObject* sender, const std::exception& e)
{
    QString msg;
    QString info;
    ExceptionTexts(e, msg, info);
    // The error type makes the dialog detail style with OK and >>.
    return ShowDlg(TMsgDlgType::mtError, sender, msg, info, TMsgDlgButtons());
}

} // namespace ui
