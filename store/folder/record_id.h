#pragma once

#include <ctime>
#include <string>
#include <sys/types.h>

namespace store {

// What every journal record of one desk's run starts its id with, "<start>-<pid>-<random>-": the
// time it started, its process id and 64 random bits in hex, so desks on other machines or in
// other PID namespaces, started in the same second with the same pid, never share an id. The
// record's sequence number ends it. Digits, letters and dashes only: one CSV token.
std::string recordIdPrefix(std::time_t start, pid_t pid);

} // namespace store
