// TDlg: yes/no questions and short notices in the standard message box
// (StandardBox.h), for callers that need no details or copy command.
//
// An empty button set means Yes+No for a confirmation and OK otherwise.
// Each operation also takes format arguments: the message is then filled by
// FormatMessage first ("%s" and "%d" take the next argument in turn, "%%" is
// a percent sign). Confirm raises the silent abort (errors::EAbort) for
// Cancel; Info, Warn and Error raise it after the box in abort mode.
// Main (GUI) thread only.
#pragma once

#include "ui/MsgDlgTypes.h"
#include "ui/StandardBox.h"

#include <QString>
#include <QStringList>

namespace ui {

class TDlg {
public:
    TDlg() = delete;

    static int MsgBox(const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons);
    static int MsgBox(const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons, const QStringList& args);
    static int YesNoCancel(const QString& msg);
    static int YesNoCancel(const QString& msg, const QStringList& args);
    // True for OK or Yes, false for No; Cancel raises the silent abort.
    static bool Confirm(const QString& msg, bool cancelBtn = false);
    static bool Confirm(const QString& msg, bool cancelBtn, const QStringList& args);
    static void Info(const QString& msg, bool abortMode = false);
    static void Info(const QString& msg, bool abortMode, const QStringList& args);
    static void Warn(const QString& msg, bool abortMode = false);
    static void Warn(const QString& msg, bool abortMode, const QStringList& args);
    static void Error(const QString& msg, bool abortMode = false);
    static void Error(const QString& msg, bool abortMode, const QStringList& args);
};

// Fills "%s"/"%d" in turn with the arguments; "%%" gives "%". A placeholder
// without an argument is left as it is.
QString FormatText(const QString& format, const QStringList& args);

// The box caption of a dialog type ("Предупреждение", "Ошибка",
// "Информация", "Подтверждение"; the application title for custom).
QString DlgTypeCaption(TMsgDlgType type);

// The icon of a dialog type (warning, error, information, question; none
// for custom), shared by the standard box and TMsgDlg.
TBoxIcon DlgTypeIcon(TMsgDlgType type);

} // namespace ui
