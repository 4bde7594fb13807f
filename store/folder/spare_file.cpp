#include "spare_file.h"

#include "folder_names.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <random>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

// A name free for the file takes a few tries at most; a folder crowded with these names is no
// place to go on.
constexpr int mostNamingTries = 100;

struct Looks {
    mode_t mode;
    gid_t group;
};

// Where the file can be named from: its descriptor under /proc, as linkat takes a descriptor of
// its own only from a process that may read any file.
std::string pathOfDescriptor(int descriptor) {
    return "/proc/self/fd/" + std::to_string(descriptor);
}

std::string temporaryNameFor(const std::string& fileName) {
    static constexpr std::string_view letters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static thread_local std::mt19937 draw{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> letter(0, letters.size() - 1);
    std::string name = fileName + std::string(temporaryMark);
    for (std::size_t count = 0; count < temporaryLetters; ++count) {
        name += letters[letter(draw)];
    }
    return name;
}

// Gives the file the mode and group; the group first, as a chown clears the set-group-ID bit the
// mode then gives back.
bool giveLooks(int descriptor, Looks looks, bool groupToo) {
    return (!groupToo || fchown(descriptor, static_cast<uid_t>(-1), looks.group) == 0) &&
           fchmod(descriptor, looks.mode) == 0;
}

CFileDescriptor openUnnamed(bool& unavailable) {
    CFileDescriptor file(openat(AT_FDCWD, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    // Kernels and file systems without unnamed files say so in one of these ways.
    unavailable = !file.isOpen() && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL);
    return file;
}

enum class Naming { works, never, notNow };

// Whether a file made here without a name can be given one, which not every file system that
// makes them allows, nor a machine without /proc: tried on a file made for it alone, and named
// as fileName's temporary file, which the start's sweep removes should the desk die meanwhile.
Naming tryNaming(const std::string& fileName) {
    bool unavailable = false;
    const CFileDescriptor file = openUnnamed(unavailable);
    if (!file.isOpen()) {
        return unavailable ? Naming::never : Naming::notNow;
    }
    std::string name;
    const FileProblem problem = nameUnnamed(file.get(), fileName, name);
    if (!problem) {
        unlink(name.c_str());
        return Naming::works;
    }
    const int error = problem.error;
    return error == ENOSPC || error == EDQUOT || error == EEXIST || error == EMFILE ||
                   error == ENFILE || error == ENOMEM || error == EINTR
               ? Naming::notNow
               : Naming::never;
}

// A file with no name in the working directory, with those looks; none where it cannot be made,
// and unavailable set where it never can.
CFileDescriptor makeUnnamed(Looks wanted, Looks& made, bool& unavailable) {
    CFileDescriptor file = openUnnamed(unavailable);
    struct stat own {};
    if (!file.isOpen() || fstat(file.get(), &own) != 0 ||
        !giveLooks(file.get(), wanted, own.st_gid != wanted.group) ||
        fstat(file.get(), &own) != 0) {
        return {};
    }
    made = {own.st_mode & 07777, own.st_gid};
    return file;
}

struct Wanted {
    Looks looks;
    std::string fileName;
};

} // namespace

struct CSpareFile::State {
    std::mutex mutex;
    std::condition_variable makerRan;
    // Makers handed out, and those run or dropped: at most one is out at a time.
    std::uint64_t makersOut = 0;
    std::uint64_t makersDone = 0;
    CFileDescriptor ready;
    Looks readyLooks{};
    std::optional<Wanted> wanted;
    bool namingWorks = false;
    bool unavailable = false;
};

CSpareFile::CSpareFile() : state(std::make_shared<State>()) {}

std::function<void()> CSpareFile::maker() {
    const std::scoped_lock lock(state->mutex);
    if (state->ready.isOpen() || !state->namingWorks || state->unavailable || !state->wanted ||
        state->makersDone != state->makersOut) {
        return {};
    }
    const std::uint64_t number = ++state->makersOut;
    const auto done = [number](State& shared) {
        shared.makersDone = std::max(shared.makersDone, number);
        shared.makerRan.notify_all();
    };
    // A maker dropped without running lets take go on all the same.
    const auto out = std::shared_ptr<State>(state.get(), [state = state, done](State*) {
        const std::scoped_lock dropped(state->mutex);
        done(*state);
    });
    return [out, done, wanted = *state->wanted] {
        Looks made{};
        bool unavailable = false;
        CFileDescriptor file = makeUnnamed(wanted.looks, made, unavailable);
        const std::scoped_lock ran(out->mutex);
        out->unavailable = unavailable;
        out->ready = std::move(file);
        out->readyLooks = made;
        done(*out);
    };
}

CFileDescriptor CSpareFile::take(const std::string& fileName, mode_t mode, gid_t group) {
    const Looks wanted{mode, group};
    CFileDescriptor taken;
    Looks looks{};
    {
        std::unique_lock lock(state->mutex);
        state->makerRan.wait(lock, [this] { return state->makersDone == state->makersOut; });
        // Tried in the desk's first commit, as the name it gives stands in the folder a moment:
        // a desk killed then leaves it to the next start's sweep, never after a change it showed.
        if (!state->namingWorks && !state->unavailable) {
            const Naming naming = tryNaming(fileName);
            state->namingWorks = naming == Naming::works;
            state->unavailable = naming == Naming::never;
        }
        state->wanted = Wanted{wanted, fileName};
        taken = std::move(state->ready);
        looks = state->readyLooks;
    }
    if (!taken.isOpen()) {
        return {};
    }
    const bool otherGroup = looks.group != group;
    if ((otherGroup || looks.mode != mode) && !giveLooks(taken.get(), wanted, otherGroup)) {
        return {};
    }
    return taken;
}

FileProblem nameUnnamed(int descriptor, const std::string& fileName, std::string& temporaryName) {
    const std::string path = pathOfDescriptor(descriptor);
    for (int tries = 0; tries < mostNamingTries; ++tries) {
        temporaryName = temporaryNameFor(fileName);
        if (linkat(AT_FDCWD, path.c_str(), AT_FDCWD, temporaryName.c_str(), AT_SYMLINK_FOLLOW) ==
            0) {
            return {};
        }
        if (errno != EEXIST) {
            break;
        }
    }
    const FileProblem problem = FileProblem::fromErrno(errno);
    temporaryName.clear();
    return problem;
}

} // namespace store
