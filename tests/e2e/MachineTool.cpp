// The sample machines from the command line, for scripts/run:
//   MachineTool prepare <machine> <root>          fills root, links the machine's letters, forgets
//                                                 the shortcuts of earlier runs, prints the drives
//   MachineTool run     <machine> <root> ARGS...  runs VarnixSim.exe ARGS on it (see RunLogged)
//                                                 and prints its exit code
//   MachineTool report  <machine> <root> [STATE]  prints what the run left on the machine; with the
//                                                 state folder of the running sample server, the
//                                                 downloaded files named by its catalogue
//   MachineTool release <machine> <root>          unlinks the letters
#include <windows.h>
#include <string>
#include "disk/SimulatedStorage.h"
#include "tests/e2e/MachineHarness.h"
#include "tests/e2e/MachineReport.h"
#include "tests/e2e/RoadHarness.h"

using namespace machineharness;
using machinereport::PrintText;

namespace {
enum ToolExit { kToolDone = 0, kToolFailed = 1, kToolUsage = 2 };

const wchar_t kUsage[] =
    L"usage: MachineTool prepare|release <machine> <root>\n"
    L"       MachineTool report <machine> <root> [SAMPLE-SERVER-STATE]\n"
    L"       MachineTool run <machine> <root> ARGUMENTS...\n";

bool LoadDescription(const std::wstring& machine)
{
    std::wstring error;
    if (SimulatedStorage().LoadFile(MachineDescriptionPath(DescriptionNameOf(machine)).c_str(), &error))
        return true;
    PrintText(L"cannot read the machine " + machine + L": " + error + L"\n");
    return false;
}
}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 4) {
        PrintText(kUsage);
        return kToolUsage;
    }
    const std::wstring command = argv[1], machine = argv[2], root = argv[3];
    ::SetEnvironmentVariableW(L"VARNIX_MACHINE_ROOT", root.c_str());
    if (command == L"prepare" && argc == 4) {
        std::wstring error;
        if (!PrepareSampleMachine(machine, root, error)) {
            PrintText(L"cannot prepare " + machine + L": " + error + L"\n");
            return kToolFailed;
        }
        machinereport::ForgetShortcuts();
        PrintText(L"the sample machine " + machine + L":\n" + machinereport::DrivesText());
        return kToolDone;
    }
    if (command == L"run") {
        const int exitCode = machinereport::RunLogged(root, machinereport::QuoteArguments(argc - 4, argv + 4));
        PrintText(exitCode < 0 ? std::wstring(L"VarnixSim.exe did not start\n")
                               : L"the program ended with exit code " + std::to_wstring(exitCode) + L"\n");
        return exitCode < 0 ? kToolFailed : kToolDone;
    }
    if (command == L"report" && (argc == 4 || argc == 5)) {
        if (!LoadDescription(machine))
            return kToolFailed;
        road::SampleServer server;
        machinereport::CatalogueLookup lookup;
        if (argc == 5 && server.Attach(argv[4]))
            lookup = [&server](const std::wstring& md5) { return server.SectionWithMd5(md5); };
        PrintText(machinereport::ReportText(root, lookup));
        return kToolDone;
    }
    if (command == L"release" && argc == 4) {
        if (!LoadDescription(machine))
            return kToolFailed;
        ReleaseSampleMachine();
        return kToolDone;
    }
    PrintText(kUsage);
    return kToolUsage;
}
