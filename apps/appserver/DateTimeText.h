// DateTimeText: the date-time text of the update documents, written from a
// file time: "YYYY-MM-DD" + "T" + "hh:mm:ss.zzz" in local time, the date
// alone at midnight.
#pragma once

#include <ctime>
#include <string>

namespace appserver {

std::string DateTimeToISO(std::time_t seconds, int milliseconds);

} // namespace appserver
