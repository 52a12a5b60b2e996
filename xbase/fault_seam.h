#pragma once
// The file layer's side of the fault seam (xbase/fault.h): each write, extension, sync and
// rename asks the seam first, and every operating-system call is counted. Internal.

#include "xbase/fault.h"

namespace xbase::seam {

enum class Decision { kProceed, kNoSpace, kIo, kShortWrite };

// Counts one operation of kind op and answers what to do with it. May not return (kKill).
Decision Consult(FaultOp op);

// Counts one call to the operating system.
void NoteOsCall();

}  // namespace xbase::seam
