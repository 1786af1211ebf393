#pragma once
// The first step of every job that writes a stick: a disk tool that an earlier run of the program
// left at work (the program closed under it) may still rewrite the stick, and a job beside it
// could see one partition table in its checks and format under another.
class CUsbMaker;

// Waits until no tool of an earlier run is at work, the page's upper status line saying so
// meanwhile. False when the program closes first: the job then stops.
bool WaitForToolsLeftByEarlierRun(CUsbMaker& page);
