// DateTimeText: the date-time text of the update documents, written from a
// local wall-clock time in milliseconds since 1970: "YYYY-MM-DD" + "T" +
// "hh:mm:ss.zzz", the date alone at midnight.
#pragma once

#include <cstdint>
#include <string>

namespace appserver {

std::string DateTimeToISO(int64_t localMs);

} // namespace appserver
