// KeepCurrentHandOffSwitches: the updater's switch list with one
// "/ROOTPROCESS", one "/UPDATEKIND" and at most one "/UPDATESHAREPATH", the
// current ones, and no "/AFTERUPDATE".
//
// A client starts the updater with its own arguments first and then the
// hand-off's "/ROOTPROCESS:<pid>", "/UPDATESHAREPATH:<folder>" (share
// updates) and "/UPDATEKIND:<kind>"; a client that was itself started again
// after an update still carries the previous hand-off's switches and its
// "/AFTERUPDATE" among its own arguments. Of each of the three switches the
// last one is the current one: the earlier ones (names matched ignoring
// case, with or without a value) are dropped from the process's switch
// list, and so is every "/AFTERUPDATE" (the restart adds its own); every
// other argument stays as it is, in its order. The updater does so before
// anything reads its switches, so that it waits for the process that
// started it, stores the kind that process asked for, updates from the
// share folder it named, and starts the client again with one of each:
// over many updates the client's command line does not grow.
//
// Main thread only; never raises.
#pragma once

namespace startup {

void KeepCurrentHandOffSwitches();

} // namespace startup
