#include "host/cmdline.h"

#include "host/ddeclient.h"

bool CommandLineHasClient() { return theDdeCommandClient != nullptr; }

bool HandOverCommandText(std::string_view) { return false; }

std::uint32_t commandLineThreadId() { return 0; }

bool StartCommandLineThread() { return false; }

bool StopCommandLineThread(std::uint32_t) { return true; }
