#include "host/process_state.h"

#include "host/host_lookup.h"

plat::HWND theMainWindow = 0;
unsigned char hostBusy = 1;
AcadProcessRecord acadProcess;
std::string exeDir;
std::string profilePath;
std::string acadProfilesKeyPath;
std::string savedAcadProfileName;

namespace {
std::vector<std::string> programArguments;
plat::HWND theLaunchMainWindow = 0;
} // namespace

const std::vector<std::string>& theProgramArguments() {
    return programArguments;
}
void SetProgramArguments(std::vector<std::string> args) {
    programArguments = std::move(args);
}

AcadProcessRecord& ResetAcadProcess() {
    acadProcess.process.reset();
    acadProcess.processId = 0;
    acadProcess.threadId = 0;
    acadProcess.window = 0;
    acadProcess.nameLength2 = acadProcess.nameLength4 = 0;
    return acadProcess;
}

plat::HWND acadMainWindowHandle() {
    return acadMainWindow;
}
plat::HWND launchMainWindow() {
    return theLaunchMainWindow;
}
void SetLaunchMainWindow(plat::HWND window) {
    theLaunchMainWindow = window;
}
