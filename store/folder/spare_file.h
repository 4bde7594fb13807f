#pragma once

#include "file_descriptor.h"
#include "store/file_problem.h"

#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>

namespace store {

// A file made ahead, without a name, in the working directory, for a commit's next bus file. A
// file made during the commit would cost the commit its making, and its new entry would go into
// the journal commit the bus file's sync waits for. It is given a name only once its bytes are
// synced, just before it is renamed over the bus file, so a desk that ends or is killed before
// leaves nothing of it behind.
class CSpareFile {
public:
    CSpareFile();

    // What makes the next one, with the mode and group the last file taken was asked for, unless
    // one is ready; empty before a first one was asked for. It may run on another thread, and
    // after the spare file is gone. Where the file system makes no unnamed files, or the desk has
    // no way to name one, none is ever made.
    std::function<void()> maker();
    // The file made ready for fileName, given this mode and group, or a closed descriptor where
    // none is ready or it could not be given them. A maker handed out and not yet run is waited
    // for: it runs right after the folder sync that the screen before this commit waited for, so
    // the wait is shorter than making a file here. Until it is known whether the folder's unnamed
    // files can be named, each call first tries it.
    CFileDescriptor take(const std::string& fileName, mode_t mode, gid_t group);

private:
    struct State;
    std::shared_ptr<State> state;
};

// Gives the unnamed file a free name "<fileName>.tmp-XXXXXX", left in temporaryName, the shape
// that the start's sweep removes.
FileProblem nameUnnamed(int descriptor, const std::string& fileName, std::string& temporaryName);

} // namespace store
