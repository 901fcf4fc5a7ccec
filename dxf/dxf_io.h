#pragma once
// DXF files: the byte streams, the value conversions, the two readers, the
// text and binary writers, and the choice of the template drawing.

#include "dxf/database.h"
#include "dxf/dxf_read.h"
#include "dxf/dxf_stream.h"
#include "dxf/dxf_values.h"
#include "dxf/dxf_write.h"

// The template drawing of a CAD release: 197 up to 2006, 204 for 2007-2009,
// 206 for 2010 and later. 195 is the old-format text template.
constexpr unsigned oldFormatTemplateId = 195;
unsigned templateDxfId(int release);
// The same for the CAD's release (dxf/cad_services.h); 0 (a source that
// cannot be opened) while the table has none.
unsigned templateDxfId();
// Reads the template drawing of the registered release into `db`; the reader's result code.
int readTemplateDxf(dxfDBase* db);
