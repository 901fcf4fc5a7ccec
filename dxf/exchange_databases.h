#pragma once
// The exchanges' databases, apart from the code that fills them: the layer
// keys and the stored settings read and write the drawing's own blocks in
// them without calling up into the exchanges that call them. Main thread only.

#include "dxf/database.h"

#include <memory>

// The picked objects; null until the first successful load or ResetDxfIn.
extern std::unique_ptr<dxfDBase> dxfInDb;
// The binary output exchange's drawing; null while none is open.
extern std::unique_ptr<dxfDBase> binaryOutDb;
