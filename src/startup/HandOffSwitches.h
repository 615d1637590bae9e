// KeepCurrentHandOffSwitches: the updater's switch list with one
// "/ROOTPROCESS" and one "/UPDATEKIND", the current ones.
//
// A client starts the updater with its own arguments first and then the
// hand-off's "/ROOTPROCESS:<pid>" and "/UPDATEKIND:<kind>"; a client that
// was itself started again after an update still carries the previous
// hand-off's pair among its own arguments. Of each of the two switches the
// last one is the current one: the earlier ones (names matched ignoring
// case, with or without a value) are dropped from the process's switch
// list, and every other argument stays as it is, in its order. The updater
// does so before anything reads its switches, so that it waits for the
// process that started it, stores the kind that process asked for, and
// starts the client again with one of each.
//
// Main thread only; never raises.
#pragma once

namespace startup {

void KeepCurrentHandOffSwitches();

} // namespace startup
