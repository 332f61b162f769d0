#pragma once

// Waits that end on an event instead of after a guessed time, for checks that something did
// not happen: they prove the main loop got past the point where it would have happened.

// Runs every block queued on the main thread before this call (onMain, queued signals and
// replies already delivered); true once the last of them has run.
bool runQueuedBlocks();

// Waits until a precise main-loop timer armed now has fired, then runs what was queued
// meanwhile: any main-loop timer of delayMs or less that was armed before this call has fired
// by then (a coarse one too, which may fire up to 5 % late), and the blocks it queued have run.
bool waitPastTimersArmedBefore(int delayMs);
