#pragma once
// What the companion does when the configuration failed at the registry:
// config.ini was read, but a key it leads to could not be read (a damaged,
// emptied or missing registry store, or a key that is not there).

#include "host/config.h"

// Logs the failure in the event log of the profile folder that was found
// before it, and shows the box that names the registry key.
void reportRegistryFailure(const configFileError& e);
