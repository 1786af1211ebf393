#pragma once
// The last stop for an exception at a boundary that it must not cross: a window procedure
// (the system's frames lie beyond it) or a thread's procedure. The exception is reported and
// dropped there; the program decides where reports go (its log), the debugger output otherwise.
#include <windows.h>

typedef void (*AfxExceptionReporter)(LPCWSTR where, LPCWSTR what);
void AfxSetExceptionReporter(AfxExceptionReporter reporter);

// Call inside a catch block only: reports the exception being handled, naming where it stopped.
void AfxReportCurrentException(LPCWSTR where);
