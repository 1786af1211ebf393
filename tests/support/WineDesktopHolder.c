/* Keeps Wine's desktop open for a whole run of tests, programs or benchmarks.
 *
 * Wine's desktop process (explorer.exe /desktop) quits about a second after the last process that
 * uses the desktop has gone, and the next program that needs a window starts a new one. That new
 * desktop process inherits the program's standard handles: when the program's output is a pipe
 * (ctest, a script reading it), the pipe stays open as long as the desktop lives, so the reader
 * waits long after the program has ended, for as long as other programs keep the desktop busy.
 * Holding the desktop from a process whose handles lead nowhere means no program ever starts it.
 *
 * Prints "ready" once the desktop exists, then waits until the Wine server ends it. A second holder
 * in the same prefix leaves at once. */
#include <stdio.h>
#include <windows.h>

int main(void)
{
    HANDLE only = CreateMutexW(NULL, FALSE, L"Local\\VarnixWineDesktopHolder");
    if (only && GetLastError() == ERROR_ALREADY_EXISTS) {
        puts("ready (already held)");
        return 0;
    }
    /* Asking for the desktop window starts the desktop process, with this program's handles. */
    if (!GetDesktopWindow()) {
        fputs("no desktop window\n", stderr);
        return 1;
    }
    puts("ready");
    fflush(stdout);
    Sleep(INFINITE);
    return 0;
}
