/*
 * Registers this desk as a locked file in the current folder and tells which other desks are open
 * by probing the locks on theirs. The constructor first sweeps files nobody holds, then writes,
 * locks and renames its own; the descriptor kept in the object holds the lock until the
 * destructor. The queries list the names, open each and ask holderOf(), so the lock and not the
 * file's presence says that a desk lives. What is written in the file serves only to describe the
 * desk in openDesks().
 */
#include "desk_registry.h"

#include "encoding/printable.h"
#include "folder_io.h"
#include "folder_names.h"
#include "station_permissions.h"
#include "store/local_time.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sstream>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace store {

namespace {

constexpr std::string_view prefix = "taquilla.";
constexpr std::string_view suffix = ".open";
constexpr std::size_t temporarySuffixLength = temporaryMark.size() + temporaryLetters;

bool isRegistrationName(std::string_view name) {
    if (!name.starts_with(prefix) || !name.ends_with(suffix)) {
        return false;
    }
    // "taquilla.4821.open" leaves "4821". In "taquilla.open" prefix and suffix share the dot, so
    // the length wraps round and substr gives "open", which the digit test refuses.
    const std::string_view digits =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    return !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
}

bool isTemporaryRegistrationName(std::string_view name) {
    // The size is compared first so that the subtractions below cannot wrap.
    return name.size() > temporarySuffixLength &&
           name.substr(name.size() - temporarySuffixLength).starts_with(temporaryMark) &&
           isRegistrationName(name.substr(0, name.size() - temporarySuffixLength));
}

std::vector<std::string> namesWhere(bool (*wanted)(std::string_view)) {
    std::vector<std::string> names;
    DIR* folder = opendir(".");
    // A folder that cannot be opened gives the same empty list as one without matches.
    if (folder == nullptr) {
        return names;
    }
    while (const dirent* entry = readdir(folder)) {
        if (wanted(entry->d_name)) {
            names.emplace_back(entry->d_name);
        }
    }
    closedir(folder);
    return names;
}

std::vector<std::string> registrationNames() {
    return namesWhere(isRegistrationName);
}

// The file of an open desk is locked by it; one nobody holds was left by a desk that died.
enum class Holder { alive, gone, unknown };

Holder holderOf(int descriptor) {
    // A shared request is refused by the desk's exclusive lock but not by another process probing
    // at the same moment, so two probes never take each other for a desk.
    if (flock(descriptor, LOCK_SH | LOCK_NB) == 0) {
        flock(descriptor, LOCK_UN);
        return Holder::gone;
    }
    return errno == EWOULDBLOCK ? Holder::alive : Holder::unknown;
}

CFileDescriptor openRegistration(const std::string& name) {
    // O_NONBLOCK keeps a fifo under such a name from hanging the open; the callers then refuse
    // what is not a regular file.
    return CFileDescriptor(open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
}

// A registration, or the temporary file of one, that no desk holds: its desk was killed.
void removeLeftovers() {
    std::vector<std::string> names = registrationNames();
    for (std::string& name : namesWhere(isTemporaryRegistrationName)) {
        names.push_back(std::move(name));
    }
    for (const std::string& name : names) {
        const CFileDescriptor file = openRegistration(name);
        struct stat status {};
        // A file whose holder is unknown stays. A temporary file is unlocked for a moment after it
        // is made, so a sweep must not run while another desk registers.
        if (file.isOpen() && fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode) &&
            holderOf(file.get()) == Holder::gone) {
            unlink(name.c_str());
        }
    }
}

std::string terminalName() {
    const char* name = ttyname(STDIN_FILENO);
    // The dash keeps the line at three fields when there is no terminal, as readRegistration()
    // splits it at blanks.
    return name != nullptr ? name : "-";
}

std::optional<OpenDesk> readRegistration(int descriptor) {
    char text[256];
    const ssize_t got = pread(descriptor, text, sizeof text - 1, 0);
    if (got <= 0) {
        return std::nullopt;
    }
    // "4821 /dev/pts/3 1700000000" gives the pid, the terminal and the start in seconds; a line
    // with a field missing or not a number gives no desk.
    std::istringstream fields(std::string(text, static_cast<std::size_t>(got)));
    OpenDesk desk{};
    long long since = 0;
    if (!(fields >> desk.pid >> desk.terminal >> since)) {
        return std::nullopt;
    }
    desk.since = static_cast<std::time_t>(since);
    return desk;
}

} // namespace

CDeskRegistration::CDeskRegistration()
    : fileName(std::string(prefix) + std::to_string(getpid()) + std::string(suffix)) {
    removeLeftovers();
    // Locked under a temporary name and renamed into place, so no desk ever finds it unlocked.
    std::string temporaryName;
    CFileDescriptor file = createTemporaryFor(fileName, temporaryName);
    if (!file.isOpen()) {
        return;
    }
    const std::string line = std::to_string(getpid()) + ' ' + terminalName() + ' ' +
                             std::to_string(static_cast<long long>(std::time(nullptr))) + '\n';
    // The order matters: the lock belongs to the open file and survives the rename, so the final
    // name appears already locked, filled and with its permissions. The first step that fails
    // skips the rest.
    if (flock(file.get(), LOCK_EX | LOCK_NB) != 0 || !writeAll(file.get(), line) ||
        CStationPermissions::ofFolder().giveTo(file.get()) ||
        rename(temporaryName.c_str(), fileName.c_str()) != 0) {
        unlink(temporaryName.c_str());
        // The descriptor member stays closed, so the desk runs unregistered and the destructor
        // removes nothing.
        return;
    }
    descriptor = std::move(file);
}

CDeskRegistration::~CDeskRegistration() {
    if (descriptor.isOpen()) {
        // The member closes after this body, so the file is still locked when its name goes and no
        // sweep finds it free.
        unlink(fileName.c_str());
    }
}

bool anyDeskRegistered() {
    for (const std::string& name : registrationNames()) {
        const CFileDescriptor file = openRegistration(name);
        struct stat status {};
        // Unknown counts as open here, while openDesks() lists only those surely alive.
        if (file.isOpen() && fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode) &&
            holderOf(file.get()) != Holder::gone) {
            return true;
        }
    }
    return false;
}

std::vector<OpenDesk> openDesks() {
    std::vector<OpenDesk> desks;
    for (const std::string& name : registrationNames()) {
        const CFileDescriptor file = openRegistration(name);
        struct stat status {};
        if (!file.isOpen() || fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
            holderOf(file.get()) != Holder::alive) {
            continue;
        }
        if (const std::optional<OpenDesk> desk = readRegistration(file.get())) {
            desks.push_back(*desk);
        }
    }
    std::sort(desks.begin(), desks.end(), [](const OpenDesk& one, const OpenDesk& other) {
        // Desks started in the same second are ordered by pid, so the list does not depend on the
        // folder's order.
        return one.since != other.since ? one.since < other.since : one.pid < other.pid;
    });
    return desks;
}

bool heldByAnother(const CFileLock& lock) {
    return !lock.isHeld() && lock.problem().kind == FileProblem::systemError &&
           lock.problem().error == EWOULDBLOCK;
}

bool desksOpen(const CFileLock& deskLock) {
    // Holding the lock is not enough to say that no desk is open, so the registrations are asked
    // too. A lock that failed for a reason other than another holder gives false.
    return heldByAnother(deskLock) || (deskLock.isHeld() && anyDeskRegistered());
}

} // namespace store
