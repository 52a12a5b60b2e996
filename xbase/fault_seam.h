#pragma once
// The file layer's side of the fault seam (xbase/fault.h): each write, extension, sync and
// rename asks the seam first, and every operating-system call is counted. Internal.

#include <string>

#include "xbase/fault.h"

namespace xbase::seam {

enum class Decision { kProceed, kNoSpace, kIo, kShortWrite };

// Counts one operation of kind op and answers what to do with it. May not return (kKill).
Decision Consult(FaultOp op);

// Counts one call to the operating system.
void NoteOsCall();

// The power-cut recording's view of the file layer (no-ops while it does not record).
// Before an open for writing of path (existed: whether the path named a file before it).
void NoteOpenForWriting(const std::string& path, bool existed);
bool Recording();
// After a successful fsync of fd (a file or a directory).
void NoteSynced(int fd, const std::string& path);
// Before rename(from, to) and unlink(path).
void NoteRename(const std::string& from, const std::string& to);
void NoteRemove(const std::string& path);

}  // namespace xbase::seam
