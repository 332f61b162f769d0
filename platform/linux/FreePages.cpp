#include "platform/FreePages.h"

#include <malloc.h>

void returnFreePages()
{
    // 0: keep no slack at the top of the heap either; every pool is walked, not just the main one.
    ::malloc_trim(0);
}
