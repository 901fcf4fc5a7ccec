#pragma once
// How a description reaches the drawing: output sessions (one binary output
// exchange of the module API each, committed as one insertion), the entity
// lists of texts, lines and circles in the description's properties, and
// the five marker blocks at the ends of reference lines.
//
// A missing module API table or slot makes every call here do nothing.

#include "modules/ts2d270/shared/drawn_check.h"
#include "platform/gege/gege.h"

#include <string>
#include <utility>
#include <vector>

struct resbuf_16;

namespace ts2d270 {

// One output session. It opens the exchange with its first entity or block
// (a session that gets nothing writes nothing) and commits it when it ends;
// every list handed to it is freed once the host has taken it.
class OutputSession {
  public:
    OutputSession() = default;
    ~OutputSession() { commit(); }
    OutputSession(const OutputSession&) = delete;
    OutputSession& operator=(const OutputSession&) = delete;

    // Hands the list to the host (null adds nothing) and frees it.
    void add(resbuf_16* list);
    // alt_blkmake_bin in this session: begins a block, adds a list (freed), ends it.
    int beginBlock(const char* name);
    int addToBlock(resbuf_16* list);
    int endBlock();
    // Commits what was added; nothing when the session never opened. False
    // when the host could not write the drawing or the insert was seen not
    // to take (the user is told). Where the host cannot see an insert, the
    // drawing is searched for what was added; an insert it could not check
    // is taken at the CAD's word and the user told so.
    bool commit();
    bool opened() const { return open_; }

    // How many sessions of this process the host could not take into the drawing.
    static long refusedCount() { return refused_; }
    // The texts of the TEXTs of the sessions the host took since the last
    // call, in order.
    static std::vector<std::string> takeDrawnTexts() { return std::exchange(drawnTexts_, {}); }
    // Whether a session the drawing did not take is sent once more: where
    // the command cannot be given back (the user's own undo group, or a CAD
    // that does not show it), a part left out would stay left out.
    static void resendRefused(bool resend) { resendRefused_ = resend; }

    // One description's drawing. While it lasts, a session the drawing did
    // not take ends it: later sessions write nothing and no more points are
    // asked, so that no part stands without the one missing.
    class Description {
      public:
        Description() : outerStart_(refusedAtStart_), outerOpen_(inDescription_) {
            refusedAtStart_ = refused_;
            inDescription_ = true;
        }
        ~Description() {
            refusedAtStart_ = outerStart_;
            inDescription_ = outerOpen_;
        }
        Description(const Description&) = delete;
        Description& operator=(const Description&) = delete;
        static bool ended() { return inDescription_ && refused_ != refusedAtStart_; }

      private:
        long outerStart_;
        bool outerOpen_;
    };

  private:
    bool open();
    std::optional<bool> insertSeen(int eofResult, bool look, const std::optional<std::vector<int>>& before);
    bool open_ = false;
    bool blocks_ = false; // a session with blocks is not sent again
    OwnedLists made_;
    static inline bool resendRefused_ = false;
    static inline long refused_ = 0;
    static inline std::vector<std::string> drawnTexts_;
    static inline bool inDescription_ = false;
    static inline long refusedAtStart_ = 0;
};

// Common properties of the entities of one description.
struct EntityStyle {
    std::string layer; // empty: the builder's "0"
    std::string linetype = "BYLAYER";
    int colour = 256;
};

resbuf_16* makeLine(const EntityStyle& s, const GcGePoint2d& a, const GcGePoint2d& b);
resbuf_16* makeCircle(const EntityStyle& s, const GcGePoint2d& centre, double radius);
// A TEXT with insertion and alignment point, justifications (72, 73), rotation in radians.
struct TextSpec {
    GcGePoint2d insertion, alignment;
    std::string text;
    std::string style = "STANDARD";
    double height = 1, rotation = 0, widthFactor = 1;
    int hJust = 0, vJust = 0;
};
resbuf_16* makeText(const EntityStyle& s, const TextSpec& t);

// The marker blocks by MARK_0 (2 tick, 3 filled triangle, 4 open arrow,
// 5 circle, 6 dot); null for another value.
const char* markerBlockName(int mark);
// Defines the marker's block in the session: 5100, the host's failure, -1 without the service.
int DefineMarkerBlock(OutputSession& session, int mark);

} // namespace ts2d270
