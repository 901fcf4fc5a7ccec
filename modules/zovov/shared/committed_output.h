#pragma once
// One entity list handed to the host in a binary output exchange committed at
// once, so it lands in the drawing as an insertion of its own.

struct resbuf_16;

namespace zovov {

// Opens the exchange, makes the entity, commits (each only when the table has
// the service) and frees `list`. 0 for a null list, or when the host could not
// write the drawing (the user is told), else 1.
int WriteCommitted(void** table, resbuf_16* list);

} // namespace zovov
