// The application's main form, as far as the windows layer needs it.
//
// The window that stands for the application (the settings dialog, or the
// start routine's own window) registers itself with SetMainForm, and may set
// a close query: a function asked before the form closes that answers false
// to keep it open (e.g. to ask the user first).
// CloseMainForm removes the close query and closes the main form, so the
// program ends without asking; without a main form it ends the application's
// event loop. Main (GUI) thread only. The form is not owned.
#pragma once

#include <functional>

class QWidget;

namespace ui {

using TCloseQuery = std::function<bool()>;

void SetMainForm(QWidget* form);
QWidget* MainForm();
void SetMainFormCloseQuery(TCloseQuery query);
// True when the main form may close now (no close query, or it agrees).
bool MainFormCloseQuery();

void CloseMainForm();

} // namespace ui
