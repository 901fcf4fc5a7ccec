#pragma once
// Fills the CAD's table of dxf/ (dxf/cad_services.h) with the companion's
// services: configuration, folders, system variables and environment values,
// the host link's requests, the command channel, the event log, message
// boxes and help. Once at start-up, before the entry runs.

void setUpCadServices();
