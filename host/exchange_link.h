#pragma once
// Connects the drawing exchanges of dxf/ to the companion: the services they
// need from above (work folder, system variables, the command channel, the
// BUSY handshake, the event log, message boxes, help, configuration, the
// host link's text styles) and the loader of the picked objects that SsGet uses.

// Installs the services and registers the loader (once at start-up).
void installExchanges();
