/*
 * Keeps the registered main form in a guarded pointer and its close query in a static function
 * object. CloseMainForm drops the query before closing, so the close is not asked about.
 */
#include "ui/MainForm.h"

#include <QCoreApplication>
#include <QDialog>
#include <QPointer>
#include <QWidget>

namespace ui {

namespace {

QPointer<QWidget>& Form()
{
    // The QPointer becomes null once the form is destroyed, so MainForm then returns null.
    static QPointer<QWidget> form;
    return form;
}

TCloseQuery& Query()
{
    static TCloseQuery query;
    return query;
}

} // namespace

void SetMainForm(QWidget* form) { Form() = form; }

QWidget* MainForm() { return Form().data(); }

void SetMainFormCloseQuery(TCloseQuery query) { Query() = std::move(query); }

bool MainFormCloseQuery() { return !Query() || Query()(); }

void CloseMainForm()
{
    Query() = nullptr;
    QWidget* form = Form().data();
    if (!form) {
        QCoreApplication::exit(0);
        return;
    }
    // A visible modal dialog is rejected, which ends its exec; any other form is closed.
    if (auto* dialog = qobject_cast<QDialog*>(form); dialog && dialog->isModal() && dialog->isVisible())
        dialog->reject();
    else
        form->close();
}

} // namespace ui
