// LoadParamsFromServer: the update parameters that the application server
// publishes, read into the global updater parameters (a class operation of
// the engines in spirit: start-up and the settings dialog call it outside
// any engine run).
//
// Runs the task CLIENTUPDATE / get_resource_description waited on the global
// session, passes the result through the result handling (warnings and
// hints shown and removed) and applies it (PublishedParams.h). Every error
// (task failure, malformed XML, a kind that is not a number) goes to the
// caller; what was stored before stays stored. Main thread only.
#pragma once

namespace update {

void LoadParamsFromServer();

} // namespace update
