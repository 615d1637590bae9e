/*
 * Builds and runs the error list dialog: a title with an icon, a tab widget whose first tab lists
 * the error rows and whose other two hold the detail memo and the server response memo, and a row
 * of answer buttons. Init resets the state and folds the dialog; the second Init and ShowError
 * fill it through LoadResponse and AddErrorLine, then UpdateTitle and UpdateButtons redraw the
 * title and buttons from FCanIgnore and FCanIgnoreAll. HideDetails and ShowDetails switch the tabs
 * and swap the two remembered heights in FDetails_H through SetDetailsHeight. On its first
 * showing, showEvent centres the dialog and shrinks it with FitHeight to the height of the rows.
 * The static ShowDlg functions build a dialog on the stack, fill it and return the result of
 * exec().
 */
#include "ui/NErrorDlg.h"

#include "errors/ENError.h"
#include "platform/Folders.h"
#include "support/NXmlUtils.h"
#include "support/ProcessSettings.h"
#include "ui/CopyShortcut.h"
#include "ui/ModalResult.h"
#include "ui/NClipboard.h"
#include "ui/NormalizeLineBreaks.h"
#include "ui/SystemIcon.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>

namespace ui {

namespace {

// Side in pixels of the row images; sizeHint also uses it as the smallest row height before
// padding.
constexpr int RowImageSize = 24;
// Item data role that holds a row's flags; bit 0 chooses which of the delegate's two images is
// drawn.
constexpr int FlagsRole = Qt::UserRole + 1;

// True only when the environment variable developer is exactly "1"; ShowDetails offers the
// response tab only then.
bool IsDeveloper() { return platform::GetEnv(QStringLiteral("developer")) == QLatin1String("1"); }

// Available geometry of the widget's screen, falling back to the primary screen and then to a
// fixed 1024 x 768 rectangle when there is no screen at all.
QRect ScreenArea(const QWidget* widget)
{
    const QScreen* screen = widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// Rows of variable height: the image of the row's flag bit 0 at the left,
// the text wrapped to the list's width beside it.
class TErrorRowDelegate final : public QStyledItemDelegate {
public:
    TErrorRowDelegate(QListWidget* view, QPixmap image0, QPixmap image1)
        : QStyledItemDelegate(view), FView(view), FImages{std::move(image0), std::move(image1)}
    {}

    // Padding in pixels; sizeHint and paint both derive their rectangles from it, so changing it
    // moves the image, the text and the row height together.
    static constexpr int Pad = 3;

    // Width left for the wrapped text: viewport width minus the image and six paddings, never
    // below 40. Example: a 400-pixel viewport gives 400 - 24 - 18 = 358.
    int TextWidth() const { return std::max(40, FView->viewport()->width() - RowImageSize - 6 * Pad); }

    // Measures the same DisplayText form that paint draws, so the zero-width break points count in
    // the wrapping; the height of 1 << 20 only leaves the height unbounded.
    QRect TextRect(const QFont& font, const QString& text) const
    {
        const QFontMetrics metrics(font);
        return metrics.boundingRect(QRect(0, 0, TextWidth(), 1 << 20), Qt::TextWordWrap, DisplayText(text));
    }

    // Row height is the wrapped text height plus 6, at least the image size, plus padding above
    // and below; a 50-pixel text gives max(24, 56) + 6 = 62. The width follows the viewport, so
    // rows are measured again when the list is resized.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect text = TextRect(option.font, index.data(Qt::DisplayRole).toString());
        return {FView->viewport()->width(), std::max(RowImageSize, text.height() + 6) + 2 * Pad};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The style paints only the item background and selection; text and icon are cleared so
        // that they are not drawn a second time under the custom drawing.
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        opt.text.clear();
        opt.icon = QIcon();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

        const int flags = index.data(FlagsRole).toInt();
        // flags & 1 picks image 0 or image 1 in the order the constructor received them, here the
        // error and the warning pixmap.
        const QPixmap& image = FImages[flags & 1];
        // The image is centred vertically in the padded row rectangle, so tall wrapped rows keep
        // it at mid height.
        const QRect r = option.rect.adjusted(Pad, Pad, -Pad, -Pad);
        painter->drawPixmap(
            QRect(r.left() + Pad, r.top() + (r.height() - RowImageSize) / 2, RowImageSize, RowImageSize), image);
        // The text starts to the right of the image; the 3 pixels above and 6 in height mirror the
        // 6 added to the text height in sizeHint.
        const QRect textRect(r.left() + RowImageSize + 3 * Pad, r.top() + 3, r.width() - RowImageSize - 5 * Pad,
                             r.height() - 6);
        painter->save();
        // Selected rows draw their text in the highlighted-text colour so it stays readable on the
        // selection background.
        painter->setPen(
            option.palette.color((option.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                          DisplayText(index.data(Qt::DisplayRole).toString()));
        painter->restore();
    }

private:
    QListWidget* FView;
    QPixmap FImages[2];
};

// Read-only, selectable text pane. With wrap it wraps at the widget width and shows a horizontal
// bar only when needed; without it lines never wrap and the horizontal bar is always there.
// WrapAtWordBoundaryOrAnywhere lets a word longer than the line break anywhere.
QPlainTextEdit* NewMemo(QWidget* parent, bool wrap)
{
    auto* memo = new QPlainTextEdit(parent);
    memo->setReadOnly(true);
    memo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    memo->setHorizontalScrollBarPolicy(wrap ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOn);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    memo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return memo;
}

} // namespace

TNErrorDlg::TNErrorDlg(QWidget* parent) : QDialog(parent)
{
    // The custom hints give a title bar with system menu, maximise and close buttons, and no
    // minimise button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    // Uses the font the application sets for message boxes, so the dialog looks like the other
    // message dialogs.
    setFont(QApplication::font("QMessageBox"));
    setMinimumSize(400, 240);
    setSizeGripEnabled(true);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* panTitle = new QWidget(this);
    panTitle->setMinimumHeight(44);
    auto* title = new QHBoxLayout(panTitle);
    title->setContentsMargins(0, 4, 8, 4);
    title->setSpacing(0);
    imgIcon = new QLabel(panTitle);
    // Fixed width for the 32-pixel title icon with room around it; the message label takes the
    // rest of the line.
    imgIcon->setFixedWidth(40 + 4);
    imgIcon->setAlignment(Qt::AlignCenter);
    title->addWidget(imgIcon);
    panTitleMsg = new QLabel(panTitle);
    panTitleMsg->setWordWrap(true);
    panTitleMsg->setContentsMargins(12, 0, 0, 0);
    QFont bold = panTitleMsg->font();
    bold.setBold(true);
    panTitleMsg->setFont(bold);
    title->addWidget(panTitleMsg, 1);
    root->addWidget(panTitle);
    auto* bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    root->addWidget(bevel);

    auto* middle = new QVBoxLayout;
    middle->setContentsMargins(4, 4, 4, 0);
    pgsData = new QTabWidget(this);
    pgsData->setDocumentMode(false);
    pgsData->tabBar()->setExpanding(false);
    pgsData->tabBar()->setUsesScrollButtons(false);
    pgsData->tabBar()->setFocusPolicy(Qt::TabFocus);

    tabError = new QWidget;
    auto* errorLayout = new QVBoxLayout(tabError);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    trvData = new QListWidget(tabError);
    // Adjust with non-uniform item sizes makes the list ask the delegate for each row's height
    // again when its width changes, so wrapped rows grow and shrink; the horizontal bar is off
    // because the rows always wrap to the width.
    trvData->setResizeMode(QListView::Adjust);
    trvData->setUniformItemSizes(false);
    trvData->setWordWrap(true);
    trvData->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    trvData->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    trvData->setItemDelegate(new TErrorRowDelegate(trvData, SystemIconPixmap(TBoxIcon::Error, RowImageSize, this),
                                                   SystemIconPixmap(TBoxIcon::Warning, RowImageSize, this)));
    // Keys pressed in the list and in both memos pass through eventFilter first, where copy and
    // select-all are handled.
    trvData->installEventFilter(this);
    errorLayout->addWidget(trvData);
    // The tab order fixes indices 0, 1 and 2 (errors, details, response); HideDetails and
    // ShowDetails address the tabs by these numbers.
    pgsData->addTab(tabError, QStringLiteral("Ошибка"));

    tabDetails = new QWidget;
    auto* detailsLayout = new QVBoxLayout(tabDetails);
    detailsLayout->setContentsMargins(0, 0, 0, 0);
    edtAltMsg = NewMemo(tabDetails, true);
    edtAltMsg->installEventFilter(this);
    detailsLayout->addWidget(edtAltMsg);
    pgsData->addTab(tabDetails, QStringLiteral("Подробно"));

    tabResponse = new QWidget;
    auto* responseLayout = new QVBoxLayout(tabResponse);
    responseLayout->setContentsMargins(0, 0, 0, 0);
    edtResponse = NewMemo(tabResponse, false);
    edtResponse->installEventFilter(this);
    responseLayout->addWidget(edtResponse);
    pgsData->addTab(tabResponse, QStringLiteral("Ответ сервера"));
    middle->addWidget(pgsData);
    root->addLayout(middle, 1);

    auto* panButons = new QWidget(this);
    panButons->setMinimumHeight(35);
    auto* buttons = new QHBoxLayout(panButons);
    buttons->setContentsMargins(4, 4, 4, 4);
    buttons->setSpacing(6);
    btnDetails = new QPushButton(QStringLiteral("<<"), panButons);
    // The same button folds and unfolds; FUnfolded, read through DetailsShown, decides which.
    connect(btnDetails, &QPushButton::clicked, this, [this] { DetailsShown() ? HideDetails() : ShowDetails(); });
    buttons->addWidget(btnDetails);
    buttons->addStretch(1);
    btnYes = new QPushButton(QStringLiteral("Да"), panButons);
    connect(btnYes, &QPushButton::clicked, this, [this] { done(mrYes); });
    btnYesToAll = new QPushButton(QStringLiteral("Да для всех"), panButons);
    connect(btnYesToAll, &QPushButton::clicked, this, [this] { done(mrYesToAll); });
    btnCancel = new QPushButton(QStringLiteral("Нет"), panButons);
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    // Every button gets at least 75 pixels. The details button was already added to the left of
    // the stretch, so only the answer buttons are added after it, on the right.
    for (QPushButton* button : {btnDetails, btnYes, btnYesToAll, btnCancel}) {
        button->setMinimumWidth(std::max(75, button->sizeHint().width()));
        if (button != btnDetails)
            buttons->addWidget(button);
    }
    root->addWidget(panButons);

    // Tab order runs from the list through the details button to the answer buttons in their
    // visible order.
    setTabOrder(trvData, btnDetails);
    setTabOrder(btnDetails, btnYes);
    setTabOrder(btnYes, btnYesToAll);
    setTabOrder(btnYesToAll, btnCancel);

    auto* actCopyInfo = new QAction(QStringLiteral("Копировать в буфер обмена"), this);
    actCopyInfo->setShortcut(QKeySequence::Copy);
    // WindowShortcut makes Ctrl+C work wherever the focus is inside this dialog.
    actCopyInfo->setShortcutContext(Qt::WindowShortcut);
    connect(actCopyInfo, &QAction::triggered, this, &TNErrorDlg::CopyInfo);
    addAction(actCopyInfo);

    // The dialog starts at a third of the screen each way, never under its minimum; showEvent
    // later shrinks the height to the rows.
    const QRect screen = ScreenArea(this);
    resize(std::max(400, screen.width() / 3), std::max(240, screen.height() / 3));
}

TNErrorDlg::~TNErrorDlg() = default;

// Resets to an empty, ignorable dialog without ignore-all and folds it; both Init functions and
// ShowDlg for a list start from here.
void TNErrorDlg::Init()
{
    FCanIgnore = true;
    FCanIgnoreAll = false;
    setWindowTitle(support::ApplicationTitle());
    UpdateTitle();
    UpdateButtons();
    HideDetails();
    // Zero means no folded height is remembered yet, so the first unfold stores the current height
    // here before growing.
    FDetails_H[0] = 0;
    // The first unfold grows the dialog to a third of the screen (never
    // shrinks it).
    FDetails_H[1] = std::max(ScreenArea(this).height() / 3, height());
}

// Calls the plain Init first, then sets the flags and redraws title and buttons. When the response
// holds an ERROR-LIST, its rows stand in for message; otherwise message becomes the only row,
// ignorable when canIgnore. A response that cannot be parsed goes into the response memo
// unchanged.
void TNErrorDlg::Init(const QString& responseData, const QString& message, const QString& exInfo, bool canIgnore,
                      bool canIgnoreAll)
{
    Init();
    FCanIgnore = canIgnore;
    FCanIgnoreAll = canIgnoreAll;
    UpdateTitle();
    UpdateButtons();
    const TResponse response = LoadResponse(responseData, false);
    if (response != TResponse::ErrorList)
        AddErrorLine(message, FCanIgnore ? 1 : 0);
    if (response == TResponse::None)
        edtResponse->setPlainText(responseData);
    edtAltMsg->setPlainText(UnixLineBreaks(exInfo));
}

// Empty or unparsable input returns None and leaves both memos as they are. Otherwise the
// formatted XML replaces the response memo or, with append, is added after it, and each child
// element of ERROR-LIST becomes a row with its MESSAGE text and flags.
TNErrorDlg::TResponse TNErrorDlg::LoadResponse(const QString& responseData, bool append)
{
    if (responseData.isEmpty())
        return TResponse::None;
    support::XmlNode root;
    try {
        root = support::LoadXMLRoot(responseData);
    } catch (const std::exception&) {
        return TResponse::None;
    }
    const QString xml = support::DocumentXmlText(root);
    if (append)
        edtResponse->appendPlainText(xml);
    else
        edtResponse->setPlainText(xml);
    support::XmlNode list;
    if (!support::FindChildNode(root, QStringLiteral("ERROR-LIST"), list))
        return TResponse::Document;
    // Updates are off while the rows are added, so the list repaints once, not once per row.
    trvData->setUpdatesEnabled(false);
    for (const support::XmlNode& child : support::ChildElements(list)) {
        QString flags;
        support::ReadAttrStr(child, QStringLiteral("flags"), flags);
        const QString text = support::ReadChildCData(child, QStringLiteral("MESSAGE")).toString();
        // A missing or non-numeric flags attribute reads as 0, so such a row shows image 0.
        AddErrorLine(text, flags.trimmed().toInt());
    }
    trvData->setUpdatesEnabled(true);
    return TResponse::ErrorList;
}

// Accumulates one entry into a dialog prepared with Init(): it stays ignorable only while every
// entry added so far is ignorable, and offers ignore-all once any entry has ignore params. Each
// entry's detail text is appended directly after the existing detail text.
void TNErrorDlg::ShowError(const TErrorDlgEntry& error)
{
    FCanIgnore = FCanIgnore && error.Ignorable;
    FCanIgnoreAll = FCanIgnoreAll || error.HasIgnoreParams;
    if (LoadResponse(error.ResponseData, true) != TResponse::ErrorList)
        AddErrorLine(error.Message, error.Ignorable ? 1 : 0);
    edtAltMsg->setPlainText(edtAltMsg->toPlainText() + UnixLineBreaks(error.ExInfo));
    UpdateTitle();
    UpdateButtons();
}

// The ignorable title asks a question and shows the question icon; otherwise it only states the
// errors with the error icon.
void TNErrorDlg::UpdateTitle()
{
    if (FCanIgnore) {
        panTitleMsg->setText(QStringLiteral("Ошибки при выполнении операции. Игнорировать?"));
        imgIcon->setPixmap(SystemIconPixmap(TBoxIcon::Question, 32, this));
    } else {
        panTitleMsg->setText(QStringLiteral("Ошибки при выполнении операции."));
        imgIcon->setPixmap(SystemIconPixmap(TBoxIcon::Error, 32, this));
    }
}

// The default answer is Да when ignoring is possible, otherwise the cancel button relabelled OK.
// Only that button is default and auto-default, so Enter presses it, and it takes the focus.
void TNErrorDlg::UpdateButtons()
{
    btnYes->setVisible(FCanIgnore);
    btnYesToAll->setVisible(FCanIgnore && FCanIgnoreAll);
    btnCancel->setText(FCanIgnore ? QStringLiteral("Нет") : QStringLiteral("OK"));
    QPushButton* defaultButton = FCanIgnore ? btnYes : btnCancel;
    for (QPushButton* button : {btnDetails, btnYes, btnYesToAll, btnCancel}) {
        button->setDefault(button == defaultButton);
        button->setAutoDefault(button == defaultButton);
    }
    defaultButton->setFocus();
}

// The row keeps its text with Unix line breaks only; the delegate adds the break points when
// painting, so item text and Rows stay free of zero-width spaces.
void TNErrorDlg::AddErrorLine(const QString& text, int32_t flags)
{
    auto* item = new QListWidgetItem(UnixLineBreaks(text), trvData);
    item->setData(FlagsRole, flags);
    item->setToolTip(UnixLineBreaks(text));
}

// Snapshot of the rows in list order with the flags read back from FlagsRole.
QList<TNodeData> TNErrorDlg::Rows() const
{
    QList<TNodeData> rows;
    for (int i = 0; i < trvData->count(); ++i) {
        const QListWidgetItem* item = trvData->item(i);
        rows.append({item->text(), item->data(FlagsRole).toInt()});
    }
    return rows;
}

QString TNErrorDlg::TitleMessage() const { return panTitleMsg->text(); }
QString TNErrorDlg::AltMsg() const { return edtAltMsg->toPlainText(); }
QString TNErrorDlg::Response() const { return edtResponse->toPlainText(); }

// Title, non-empty rows and detail text, joined by two CRs; the response is left out. Example:
// title T, rows A and B, detail D give T\r\rA\r\rB\r\rD; with no rows the title is followed by
// four CRs.
QString TNErrorDlg::CopyText() const
{
    QStringList rows;
    for (const TNodeData& row : Rows()) {
        if (!row.Msg.isEmpty())
            rows << row.Msg;
    }
    const QString sep = QStringLiteral("\r\r");
    return windowTitle() + sep + rows.join(sep) + sep + edtAltMsg->toPlainText();
}

void TNErrorDlg::CopyInfo() { SetClipboardText(CopyText()); }

bool TNErrorDlg::DetailsShown() const { return FUnfolded; }

// FDetails_H[0] holds the folded height and [1] the unfolded one. Entering a state saves the
// current height into the other state's slot and restores this state's slot when it is above zero,
// then centres vertically. Example: folded at 300 with [1] = 500, unfolding stores 300 in [0] and
// resizes to 500.
void TNErrorDlg::SetDetailsHeight(bool unfolded)
{
    FDetails_H[unfolded ? 0 : 1] = height();
    if (FDetails_H[unfolded ? 1 : 0] > 0)
        resize(width(), FDetails_H[unfolded ? 1 : 0]);
    const QRect screen = ScreenArea(this);
    move(x(), screen.top() + (screen.height() - height()) / 2);
}

void TNErrorDlg::HideDetails()
{
    // Hiding tabs 1 and 2 and the tab bar leaves only the rows visible.
    pgsData->setTabVisible(1, false);
    pgsData->setTabVisible(2, false);
    pgsData->setCurrentIndex(0);
    pgsData->tabBar()->hide();
    FUnfolded = false;
    btnDetails->setText(QStringLiteral("<<"));
    SetDetailsHeight(false);
}

void TNErrorDlg::ShowDetails()
{
    // The details tab shows only when there is detail text, the response tab only for developers
    // with a non-empty response; the current tab and focus go to the details when present, else to
    // the rows.
    const bool details = !edtAltMsg->toPlainText().isEmpty();
    const bool response = IsDeveloper() && !edtResponse->toPlainText().isEmpty();
    pgsData->setTabVisible(0, true);
    pgsData->setTabVisible(1, details);
    pgsData->setTabVisible(2, response);
    pgsData->tabBar()->show();
    FUnfolded = true;
    pgsData->setCurrentIndex(details ? 1 : 0);
    btnDetails->setText(QStringLiteral(">>"));
    SetDetailsHeight(true);
    if (details)
        edtAltMsg->setFocus();
    else
        trvData->setFocus();
}

// Shrinks only: sums the delegate heights of all rows plus 6, at least three text lines, and when
// the list viewport is taller, takes the surplus off the dialog, never below the minimum. Example:
// viewport 400 and rows 120 give needed 126, so the dialog loses 274 pixels.
void TNErrorDlg::FitHeight()
{
    // Lays out the rows first so sizeHintForRow answers for the current width.
    trvData->doItemsLayout();
    int rows = 0;
    for (int i = 0; i < trvData->count(); ++i)
        rows += trvData->sizeHintForRow(i);
    const int needed = std::max(rows + 6, 3 * trvData->fontMetrics().height());
    const int client = trvData->viewport()->height();
    if (client > needed)
        resize(width(), std::max(minimumHeight(), height() - (client - needed)));
}

// Runs once, on the first showing: centres horizontally, activates the layout so the list viewport
// has its real height, fits the height to the rows, then centres vertically with the new height.
void TNErrorDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!FFitted) {
        FFitted = true;
        const QRect screen = ScreenArea(this);
        move(screen.left() + (screen.width() - width()) / 2, y());
        if (layout())
            layout()->activate();
        FitHeight();
        move(x(), screen.top() + (screen.height() - height()) / 2);
    }
}

// Esc and the close box give the same result as the Нет or OK button.
void TNErrorDlg::reject() { done(mrCancel); }

// Ctrl+C that reaches the dialog itself copies the summary instead of going to the default
// handling.
void TNErrorDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        CopyInfo();
        return;
    }
    QDialog::keyPressEvent(event);
}

// For the list and the memos: an event FilterCopyShortcut reports as handled is consumed;
// select-all in a memo selects its whole text; everything else goes on to the default filter.
bool TNErrorDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (FilterCopyShortcut(event, [this] { CopyInfo(); }))
        return true;
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::SelectAll)) {
            if (auto* memo = qobject_cast<QPlainTextEdit*>(watched)) {
                memo->selectAll();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Ignore-all is offered only when the error has ignore params that are not empty; a null pointer
// counts as none.
int TNErrorDlg::ShowDlg(const errors::ENError& error, bool canIgnore)
{
    TNErrorDlg dlg;
    const errors::TIgnoreParams* ignore = error.IgnoreParams();
    dlg.Init(error.ResponseData(), error.Msg(), error.Info(), canIgnore, ignore && !ignore->isEmpty());
    return dlg.exec();
}

int TNErrorDlg::ShowDlg(const TErrorDlgEntry& error)
{
    TNErrorDlg dlg;
    dlg.Init(error.ResponseData, error.Message, error.ExInfo, error.Ignorable, error.HasIgnoreParams);
    return dlg.exec();
}

// An empty list returns 0 without creating a window; otherwise Init() starts the dialog and every
// entry goes through ShowError, so the flags accumulate over the list.
int TNErrorDlg::ShowDlg(const QList<TErrorDlgEntry>& errors)
{
    if (errors.isEmpty())
        return 0;
    TNErrorDlg dlg;
    dlg.Init();
    for (const TErrorDlgEntry& error : errors)
        dlg.ShowError(error);
    return dlg.exec();
}

} // namespace ui
