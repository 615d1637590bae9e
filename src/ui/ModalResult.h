// Modal results of the program's dialogs: the numbers a dialog returns from
// its modal run and the callers compare with (the server layer's constants).
#pragma once

#include "server/MessageDialogs.h"

namespace ui {

using server::mrAbort;
using server::mrAll;
using server::mrCancel;
using server::mrClose;
using server::mrIgnore;
using server::mrNo;
using server::mrNone;
using server::mrNoToAll;
using server::mrOk;
using server::mrRetry;
using server::mrYes;
using server::mrYesToAll;

} // namespace ui
