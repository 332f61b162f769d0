#pragma once

// Hands the pages the heap holds free back to the system. The allocator keeps what the program
// frees for its next requests, in a pool for each thread that allocates: a closed window's render
// thread leaves the graphics driver's buffers and shader builds in its pool, freed but resident,
// and no later window takes that much again. Costs a walk over the pools: call it after a window
// has gone, not on every free.
void returnFreePages();
