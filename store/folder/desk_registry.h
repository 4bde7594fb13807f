#pragma once

#include "file_descriptor.h"
#include "file_lock.h"
#include "store/station_store.h"

#include <ctime>
#include <string>
#include <sys/types.h>
#include <vector>

namespace store {

// Says in the folder that this desk is open, for as long as it lives: a file
// "taquilla.<pid>.open" holding the pid, the terminal and the start, locked by this desk alone,
// so a desk that was killed leaves a file nobody holds, which the next desk to start removes, with
// the temporary files of registrations cut short. Made under the folder's lock.
class CDeskRegistration {
public:
    CDeskRegistration();
    ~CDeskRegistration();
    CDeskRegistration(const CDeskRegistration&) = delete;
    CDeskRegistration& operator=(const CDeskRegistration&) = delete;

private:
    CFileDescriptor descriptor;
    std::string fileName;
};

// The desks open in the folder now, oldest first. Takes no lock a desk waits for.
std::vector<OpenDesk> openDesks();

// Whether any registration is held by a desk, or cannot be told to be free: what the desks'
// lock says, even when "taquilla.lock" was deleted.
bool anyDeskRegistered();

// Whether the lock was refused because another holds it.
bool heldByAnother(const CFileLock& lock);

// Whether a desk is open, given the desks' lock taken exclusive: one is while it holds that lock
// or its registration; a deleted "taquilla.lock" hides the first, never the second.
bool desksOpen(const CFileLock& deskLock);

} // namespace store
