// Every status that a decoding routine returns, in one place.
// Signed 32-bit values; the first non-zero one ends the entry and travels
// unchanged up to InflateEntry's caller.
#pragma once

#define DECODE_OK 0                   // table built, block or entry decoded
#define DECODE_ERR_DATA (-1)          // damaged data, input ran out, or fAbort seen in a block
#define DECODE_ERR_MEMORY (-2)        // no arena space for a table; also block type 3
#define DECODE_ERR_OVERSUBSCRIBED (-3)  // more codes of a length than the code space holds
