#pragma once
// Handing memory the program no longer uses back to the system.

namespace platform {

// Returns the free pages of every allocator arena, the main thread's and the
// workers', to the system. Freed memory otherwise stays resident, and on
// virtual machines every resident page makes each wake-up of an idle
// program dearer. Takes about as long as a walk of the free lists; meant
// for a quiet moment, not for every turn.
void release_free_memory();

}  // namespace platform
