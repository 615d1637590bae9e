/*
 * Builds the standard message box from a dialog type and a button set. FormatText fills in
 * arguments, and DlgTypeCaption and DlgTypeIcon pick the caption and icon. MsgBox maps the buttons
 * to modal results, chooses the default and escape results and calls ShowStandardBox. The other
 * TDlg operations are MsgBox with fixed buttons, adding the silent abort after the box where
 * asked.
 */
#include "ui/Dlg.h"

#include "platform/Exception.h"
#include "support/ProcessSettings.h"
#include "ui/ModalResult.h"

namespace ui {

namespace {

// Standard-box results of the members in bit order (help has none).
constexpr int MemberResults[MsgDlgBtnCount] = {mrYes,    mrNo,  mrOk,      mrCancel,   mrAbort, mrRetry,
                                               mrIgnore, mrAll, mrNoToAll, mrYesToAll, mrNone,  mrClose};

} // namespace

QString FormatText(const QString& format, const QStringList& args)
{
    QString result;
    result.reserve(format.size());
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        // A '%' at the very end, or before any other character, is copied as it is and the next
        // character is handled normally.
        if (c == u'%' && i + 1 < format.size()) {
            const QChar spec = format.at(i + 1);
            if (spec == u'%') {
                result += u'%';
                ++i;
                continue;
            }
            // Example: "%d%% of %s" with {"5", "x"} gives "5% of x".
            if ((spec == u's' || spec == u'd') && next < args.size()) {
                result += args.at(next++);
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}

QString DlgTypeCaption(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning:
        return QStringLiteral("Предупреждение");
    case TMsgDlgType::mtError:
        return QStringLiteral("Ошибка");
    case TMsgDlgType::mtInformation:
        return QStringLiteral("Информация");
    case TMsgDlgType::mtConfirmation:
        return QStringLiteral("Подтверждение");
    // Any other type takes the application title.
    default:
        return support::ApplicationTitle();
    }
}

TBoxIcon DlgTypeIcon(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning:
        return TBoxIcon::Warning;
    case TMsgDlgType::mtError:
        return TBoxIcon::Error;
    case TMsgDlgType::mtInformation:
        return TBoxIcon::Information;
    case TMsgDlgType::mtConfirmation:
        return TBoxIcon::Question;
    default:
        return TBoxIcon::None;
    }
}

int TDlg::MsgBox(const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons)
{
    if (buttons.IsEmpty()) {
        // The defaults are applied before the mapping, so an empty set never yields an empty box.
        buttons = type == TMsgDlgType::mtConfirmation ? TMsgDlgButtons{mbYes, mbNo} : TMsgDlgButtons{mbOK};
    }
    QList<int> results;
    for (int bit = 0; bit < MsgDlgBtnCount; ++bit) {
        // Members mapped to mrNone are skipped; results keep bit order.
        if (buttons.Has(TMsgDlgBtn(bit)) && MemberResults[bit] != mrNone)
            results.append(MemberResults[bit]);
    }
    // Example: {Yes, No, Cancel} gives [mrYes, mrNo, mrCancel], default mrYes and escape mrCancel;
    // a lone OK gives mrOk for both default and escape.
    int defaultResult = results.value(0);
    int escapeResult = results.size() == 1 ? results.front() : mrCancel;
    if (results.contains(mrOk))
        defaultResult = mrOk;
    // Checked after OK, so Yes wins the default when both are present.
    if (results.contains(mrYes))
        defaultResult = mrYes;
    // Escape prefers Cancel, then Abort, then No; otherwise the single result or mrCancel stays.
    if (results.contains(mrCancel))
        escapeResult = mrCancel;
    else if (results.contains(mrAbort))
        escapeResult = mrAbort;
    else if (results.contains(mrNo))
        escapeResult = mrNo;
    return ShowStandardBox(DlgTypeCaption(type), msg, DlgTypeIcon(type), results, defaultResult, escapeResult);
}

int TDlg::MsgBox(const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons, const QStringList& args)
{
    return MsgBox(FormatText(msg, args), type, buttons);
}

int TDlg::YesNoCancel(const QString& msg) { return MsgBox(msg, TMsgDlgType::mtConfirmation, {mbYes, mbNo, mbCancel}); }

int TDlg::YesNoCancel(const QString& msg, const QStringList& args) { return YesNoCancel(FormatText(msg, args)); }

bool TDlg::Confirm(const QString& msg, bool cancelBtn)
{
    const TMsgDlgButtons buttons = cancelBtn ? TMsgDlgButtons{mbYes, mbNo, mbCancel} : TMsgDlgButtons{mbYes, mbNo};
    const int result = MsgBox(msg, TMsgDlgType::mtConfirmation, buttons);
    // Cancel never returns; any result other than OK or Yes counts as No.
    if (result == mrCancel)
        errors::Abort();
    return result == mrOk || result == mrYes;
}

bool TDlg::Confirm(const QString& msg, bool cancelBtn, const QStringList& args)
{
    return Confirm(FormatText(msg, args), cancelBtn);
}

void TDlg::Info(const QString& msg, bool abortMode)
{
    MsgBox(msg, TMsgDlgType::mtInformation, {mbOK});
    // The abort comes after the box closes, so the user always sees the message first.
    if (abortMode)
        errors::Abort();
}

void TDlg::Info(const QString& msg, bool abortMode, const QStringList& args)
{
    Info(FormatText(msg, args), abortMode);
}

void TDlg::Warn(const QString& msg, bool abortMode)
{
    MsgBox(msg, TMsgDlgType::mtWarning, {mbOK});
    if (abortMode)
        errors::Abort();
}

void TDlg::Warn(const QString& msg, bool abortMode, const QStringList& args)
{
    Warn(FormatText(msg, args), abortMode);
}

void TDlg::Error(const QString& msg, bool abortMode)
{
    MsgBox(msg, TMsgDlgType::mtError, {mbOK});
    if (abortMode)
        errors::Abort();
}

void TDlg::Error(const QString& msg, bool abortMode, const QStringList& args)
{
    Error(FormatText(msg, args), abortMode);
}

} // namespace ui
