/* Stands for the Kernel32.dll of an installed Windows: only its version resource is read. */
int OsKernelMarker(void) { return 0; }
