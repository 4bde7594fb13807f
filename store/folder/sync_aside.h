#pragma once

#include "file_descriptor.h"

namespace store {

// The end of a commit once its rename is made: the last close of the file the rename put aside,
// where the file system frees it, and the folder's sync, which together take a good part of a
// commit. A thread of their own makes them while the desk draws the change; the screen showing it
// waits for them first. Where no thread can be had they are made here and now.
void syncAside(CFileDescriptor folder, CFileDescriptor replaced);

} // namespace store
