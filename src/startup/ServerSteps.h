// The start-up steps that go to the application server, in one place:
//  InitGlobalSession       the global session initialised from the
//                          connection ini file;
//  OpenSessionAndLoadParams  anonymous open of the global session, then the
//                          update parameters the server publishes;
//  CloseGlobalSession      the global session closed (never raises);
//  CreateServerEngine      the engine that updates from the application
//                          server (update kinds 0, 2, 3 and share kinds
//                          without a folder).
// Main thread only. Errors are those of the session and the server engine.
#pragma once

#include "update/UpdateEngine.h"

#include <QString>

namespace startup {

void InitGlobalSession(const QString& iniFileName);
void OpenSessionAndLoadParams();
void CloseGlobalSession() noexcept;
update::TUpdateEnginePtr CreateServerEngine();

} // namespace startup
