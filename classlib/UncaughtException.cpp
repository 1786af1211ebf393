/*
 * Names the exception being handled by rethrowing it against known types, then hands that name to
 * a replaceable reporter that starts out writing to the debugger output.
 */
#include "classlib/UncaughtException.h"
#include <atomic>
#include <exception>
#include <new>
#include "classlib/CFile.h"
#include "classlib/CString.h"

namespace {
void ReportToDebugger(LPCWSTR where, LPCWSTR what)
{
    CString line;
    line.Format(L"Uncaught exception in %s: %s\n", where, what);
    ::OutputDebugStringW(line);
}

std::atomic<AfxExceptionReporter> g_reporter(&ReportToDebugger);
}  // namespace

void AfxSetExceptionReporter(AfxExceptionReporter reporter)
{
    // Null puts back the debugger output, so the reporter called below is never null.
    g_reporter = reporter ? reporter : &ReportToDebugger;
}

void AfxReportCurrentException(LPCWSTR where)
{
    CString what;
    try {
        throw;
    } catch (const std::bad_alloc&) {
        what = L"out of memory";
    } catch (const std::exception& error) {
        what = CString(error.what());
    } catch (CException* error) {
        what = L"class library exception";
        // The thrown object is deleted here, since nothing rethrows it afterwards.
        error->Delete();
    } catch (...) {
        what = L"unknown exception";
    }
    g_reporter.load()(where, what);
}
