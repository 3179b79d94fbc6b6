#pragma once

// Gives the heap's free pages back to the system. Start-up reads the configuration and
// the history into documents that it frees again; the allocator keeps that peak as free
// heap, which a program that runs for years should not hold. Called once after it.
void ReleaseFreeMemory();
