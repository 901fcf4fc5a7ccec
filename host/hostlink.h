#pragma once
// The host link: requests to the hook inside the CAD's GUI thread (command
// state, system variables, paused macros, user input, text styles, layer-key
// overrides) over three named events and one named 4096-byte page, all named
// after a key (the CAD's GUI thread id). One request and its reply at a time.
// A request waiting for its reply or for the user ends (false) when the link
// closes, from any thread or from a message its own wait dispatches, and when
// the CAD's process ends; nothing it uses is freed under it.
//
// Page layout, little endian. Request: u64 length from offset 8 on, u32
// opcode, u32 sequence, payload. Reply (written over the request): u64 length
// from offset 8 on (at least 12), u32 kind, u32 the request's sequence
// echoed, u32 result code, payload. A reply whose sequence is not the
// request's (a late answer to an earlier request that timed out) is never
// taken for the answer.

#include "platform/sync/waitable.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hostLinkWire {

inline constexpr size_t pageSize = 4096;
inline constexpr size_t requestHeader = 16; // payload offset of a request
inline constexpr size_t replyHeader = 20;   // payload offset of a reply
inline constexpr std::uint32_t resultOk = 5100;

enum Opcode : std::uint32_t {
    opQueryBusy = 1,
    opGetVar = 2,
    opRunCommand = 3,
    opGetString = 5,
    opGetPoint = 6,
    opTextStyles = 7,
    opLayerKeysFile = 8,
};

// Writes a request into `page` (pageSize bytes); the payload is cut to fit
// and its last byte forced to NUL. Gives the length field written.
std::uint64_t buildRequest(unsigned char* page, std::uint32_t opcode, std::uint32_t sequence,
                           std::string_view payload);
// Payloads: one text and its NUL (opcodes 2, 3, 5, 8); prompt, NUL, point
// text, NUL, NUL (opcode 6; a long prompt is cut so that all three NULs fit).
std::string textPayload(std::string_view text);
std::string pointPayload(std::string_view prompt, std::string_view pointText);

struct Reply {
    std::uint64_t length = 0;
    std::uint32_t kind = 0, sequence = 0, result = 0;
    const unsigned char* payload = nullptr; // at offset 20
    size_t payloadSize = 0;                 // bytes of the page from offset 20
};
// Reads the reply header of a page (never past its end).
Reply readReply(const unsigned char* page);
// Writes a reply (the hook's side); the payload is cut to fit the page.
void writeReply(unsigned char* page, std::uint32_t kind, std::uint32_t sequence, std::uint32_t result,
                std::string_view payload);
// The reply check for replies that carry no text the caller needs.
bool isReplyOk(const Reply& r);

// The event and mapping names of a key.
std::string requestEventName(std::uint32_t key);
std::string replyEventName(std::uint32_t key);
std::string doneEventName(std::uint32_t key);
std::string mappingName(std::uint32_t key);

} // namespace hostLinkWire

// "%.16g,%.16g,%.16g" of a point, or the empty text for none.
std::string FormatPoint3(const double* point);
// x, y and z separated by commas; missing parts are 0.
void ParsePoint3(const char* text, double point[3]);

// Arrays of n + 1 null text pointers, and their release (texts up to the first null).
char** NewStringList(int n);
void FreeStringList(char**& list);

class hostLink {
  public:
    // Registers VX_IC_INIT, clears the state (run once at start).
    static void init();
    // `peer`, when given, is the CAD's process: every wait of a request
    // also ends (false) once it has ended. Not owned; it outlives the link.
    static bool open(std::uint32_t target, std::uint32_t key, plat::Waitable* peer = nullptr);
    static void close();
    static bool isOpen();
    static std::uint32_t key();
    static std::uint32_t target();
    // Takes a sequence number (for VX_IC_INIT).
    static std::uint16_t takeSequence();
    // The message number of "VX_IC_INIT".
    static std::uint32_t initMessage();

    // Opcode 1; `flag` non-zero when no command is active in the CAD.
    static bool queryBusy(int& flag);
    // Opcode 2; the value text into `buffer` (at most 4076 bytes with its NUL).
    static bool getVar(const char* name, char* buffer);
    // Opcode 3; a menu macro the hook starts.
    static bool runCommand(const char* text);
    // Opcode 5 (interactive); `result` the reply's code; the text on 5100.
    static bool getString(const char* prompt, char* buffer, size_t size, int& result);
    // Opcode 6 (interactive); `base` may be null.
    static bool getPoint(const double* base, const char* prompt, double point[3], int& result);

    // Lines of a reply text: the number of "\n" before its NUL (never past the page).
    static int countReplyLines(const char* area, const char* text);
    // The next line of `cursor` in the reply page `area`, as a heap copy (free
    // with delete[]), or null; the cursor moves behind it (null at the end).
    static char* nextReplyLine(char* area, char*& cursor);

    // Time-out of the reply (ms); the hook answers within it.
    static unsigned replyTimeoutMs;

    // Opcode 7 and 8 exchanges, for the users of Parts that build on them.
    static bool exchange(std::uint32_t opcode, std::string_view payload, unsigned char* reply);
};

// Opcode 7: the drawing's text styles as three lists (names, font files,
// big-font files), rebuilt on every call; the count of styles, or -1.
int requestTextStyles(char**& names, char**& fonts, char**& bigFonts);
// Opcode 8: the hook writes the drawing's layer-key overrides to `path`.
bool requestLayerKeysFile(const char* path, int& result);
