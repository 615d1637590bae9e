// ErrorText: the text a person is shown for an error caught at a top-level
// handler (the update controller, the start routine, the settings dialog):
// the main message (Msg) of an ENError, the Message of any other
// errors::Exception, and the UTF-8 what() of a foreign std::exception.
//
// A pure function: never raises, any thread.
#pragma once

#include <QString>

#include <exception>

namespace errors {

QString ErrorText(const std::exception& error);

} // namespace errors
