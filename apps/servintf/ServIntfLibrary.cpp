// servintf.dll: the server interface library. CORBA access to the
// application server through omniORB, offered as COM classes (ComObjects.h)
// that the client creates through the exported DllGetClassObject, without
// any system registration. The type library below names the classes.
#include "ComObjects.h"
#include "OrbHost.h"

PLATFORM_COM_TYPELIB("library ServIntf\n"
                     "coclass ORBProvider {DD4EDEFA-9DFF-4A53-993D-81DF64C1EBA9}\n"
                     "coclass DataSetProvider {267B87D1-7FB2-4CF3-A652-873882BDF402}\n"
                     "coclass TransactEngine {FF070A59-E236-4D80-8F2B-9F07BFFFAAD9}\n"
                     "coclass SessionProvider {555CDEF4-EBEE-494B-859B-B98BE1B22021}\n");

PLATFORM_COM_EXPORT platform::THResult DllGetClassObject(const platform::TGUID* classId, const platform::TGUID* iid,
                                                         void** object)
{
    return platform::ServeClassObject(classId, iid, object, servintf::ClassMaker);
}

PLATFORM_COM_EXPORT platform::THResult DllCanUnloadNow() { return servintf::LiveObjects.CanUnloadNow(); }

// Called by the loader right before it unloads the library: the ORB's
// threads must end before the library's code goes. (Not at process exit,
// where omniORB cleans up after itself.)
PLATFORM_COM_EXPORT void DllPrepareUnload() { servintf::TOrbHost::Instance().Shutdown(); }
