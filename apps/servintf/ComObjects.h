// The COM objects of the server interface library: the ORB object
// (IORBProvider, IORBSSLSettings) and the three service objects
// (ISessionProvider, IDataSetProvider, ITransactEngine with
// ITransactEngineEx), made by the library's class factory.
//
// A service object keeps its location, session number, active flag and
// retry count, and a reference to its CORBA object, resolved on the first
// call (again after the ORB was restarted). Calls run on the caller's thread
// and may come from several threads at once. CORBA failures become status
// codes (OrbHost.h: hr::Abort when the server cannot be reached); a call
// that failed with hr::Abort is tried again as often as the retry count
// says.
#pragma once

#include "platform/ComClass.h"

namespace servintf {

// Objects alive in the library (DllCanUnloadNow).
extern platform::TComLiveObjects LiveObjects;

// The maker of the class's objects, or an empty one for a class this
// library does not make (platform::ServeClassObject).
platform::TComMaker ClassMaker(const platform::TGUID& classId);

} // namespace servintf
