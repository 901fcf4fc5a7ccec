#pragma once
// What the module sent to the drawing or took out of it, seen in the drawing
// itself where the host cannot say: a CAD that answers no HANDSEED gives the
// host nothing to see an insert by, so the insert is taken at its word, and
// "last" after it may be the user's object. The whole drawing is exported
// through the selection service (all objects, loaded, not erased; the
// input's previous contents are replaced) and searched by content. The
// user's own picks are loaded the same way, erasing nothing.

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct resbuf_16;

namespace ts2d270 {

// Entity lists the module owns (copies), freed with it.
class OwnedLists {
  public:
    OwnedLists() = default;
    OwnedLists(OwnedLists&&) = default;
    OwnedLists& operator=(OwnedLists&&) = default;
    void add(const resbuf_16* list);
    const std::vector<resbuf_16*>& lists() const { return lists_; }
    bool empty() const { return lists_.empty(); }
    void clear() {
        lists_.clear();
        owned_.clear();
    }

  private:
    struct Free {
        void operator()(resbuf_16* list) const;
    };
    std::vector<std::unique_ptr<resbuf_16, Free>> owned_;
    std::vector<resbuf_16*> lists_;
};

// Whether the host sees an insert take (the CAD answers its handle seed).
bool hostSeesInserts();

// Whether an object read back from the drawing is the one `made` describes:
// its type, layer, points, reals and texts as made (handles, owners and the
// groups the CAD adds aside).
bool sameObject(const resbuf_16* made, const resbuf_16* record);

// How many objects of the drawing are each of `made`; nothing when the
// drawing could not be exported (an export that came without objects is a
// count: none).
std::optional<std::vector<int>> countInDrawing(const std::vector<resbuf_16*>& made);

// Whether each of `made` is in the drawing more often now than `before`
// counted: false when one is not there now or no more often; nothing when
// the drawing cannot be exported now, or when each is there but `before`
// was not counted (an equal object of the user's may stand for it).
std::optional<bool> insertTook(const std::vector<resbuf_16*>& made,
                               const std::optional<std::vector<int>>& before);

// insertTook with a count before; true when unseen (the CAD's word).
bool addedToDrawing(const std::vector<resbuf_16*>& made, const std::vector<int>& before);

// What became of a selection the user was asked for.
enum class UsersPick {
    loaded, // the picked objects are the input now
    none,   // nothing was picked (Esc or Enter at the selection; in mode 5 also a
            // selection wholly on locked layers, which the host tells)
    failed  // objects were picked but their export did not come
};
// Lets the user select objects under `prompt` (method 2) and loads the
// selection as the picked objects without erasing anything: `mode` 3, or 5
// which leaves out what lies on locked layers (what an erase would take).
UsersPick loadUsersPick(const char* prompt, int mode);

// An object's handle (group 5), upper case; empty when it has none.
std::string handleOf(const resbuf_16* record);

} // namespace ts2d270
