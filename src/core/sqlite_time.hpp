#pragma once
// How queries read a stored UTC time as the machine's local time.

#include <string>

namespace time_text {

// The modifier of SQLite's date and time functions that shifts a stored UTC time to local time
// at this offset: the signed seconds and " seconds" ("+7200 seconds", "+0 seconds").
std::string sqlite_offset_modifier(long utc_offset_seconds);

}  // namespace time_text
