// The COM objects of the server interface library: the ORB object
// (IORBProvider, IORBSSLSettings) and the three service objects
// (ISessionProvider, IDataSetProvider, ITransactEngine with
// ITransactEngineEx), made by the library's class factory.
//
// A service object keeps its location, session number, active flag and
// retry count, and a reference to its CORBA object, resolved on the first
// call (again after the ORB was restarted). Calls run on the caller's thread
// and may come from several threads at once. CORBA failures become status
// codes (OrbHost.h: E_ABORT when the server cannot be reached); a call that
// failed with E_ABORT is tried again as often as the retry count says.
#pragma once

#include "platform/ComAbi.h"

#include <atomic>

namespace servintf {

// Objects alive in the library (DllCanUnloadNow).
extern std::atomic<int32_t> LiveObjects;

// A new object of the class with one reference, or null for a class this
// library does not make.
platform::IUnknown* CreateObject(const platform::TGUID& classId);

} // namespace servintf
