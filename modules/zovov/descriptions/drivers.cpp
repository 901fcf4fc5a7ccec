#include "modules/zovov/descriptions/drivers.h"

#include "common/export2d.h"
#include "common/resbuf.h"
#include "modules/zovov/descriptions/edit_engine.h"
#include "modules/zovov/descriptions/odkaz_dlg.h"
#include "modules/zovov/descriptions/sd1_dlg.h"
#include "modules/zovov/descriptions/set_text_dlg.h"
#include "modules/zovov/descriptions/text_settings.h"
#include "modules/zovov/shared/arrowheads.h"
#include "modules/zovov/shared/association.h"
#include "modules/zovov/shared/zovov_app.h"
#include "platform/ini/profile.h"
#include "platform/module/module.h"
#include "platform/resource/resource_module.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace zovov {

namespace {

constexpr int textWrongSelection = 8, textEditNotShown = 42, textRowsNotHandedOver = 44,
              textOnLockedLayer = 45, textAmbiguousSelection = 46;
constexpr size_t layerBufferSize = 260;
constexpr size_t supportTextSize = 272;

// The entity type of a picked object (its first group 0), null without one.
const char* entityType(const resbuf_16* list) {
    for (; list; list = list->next)
        if (list->code == 0)
            return list->value.text;
    return nullptr;
}

bool isType(const char* type, const char* name) {
    return type && std::strcmp(type, name) == 0;
}

void showText(int id) {
    if (host.err_message)
        host.err_message(ZovovText(id));
}

plat::CWnd* parentOf(OwnerWindow owner) {
    return owner ? plat::CWnd::FromHandle(owner) : nullptr;
}

// The decimal value of the first argument the host passes (0 without one).
int sizeClassArgument(char** argv) {
    if (!argv || !argv[0])
        return 0;
    const char* text = argv[0];
    while (*text == ' ' || *text == '\t')
        ++text;
    int value = 0;
    std::from_chars(text + (*text == '+'), text + std::strlen(text), value);
    return value;
}

// The numeric value of an entity's handle (group 5), 0 without one.
unsigned long long handleOf(const resbuf_16* list) {
    for (; list; list = list->next)
        if (list->code == 5 && list->value.text) {
            unsigned long long h = 0;
            const char* t = list->value.text;
            auto [end, error] = std::from_chars(t, t + std::strlen(t), h, 16);
            return error == std::errc() && *end == 0 ? h : 0;
        }
    return 0;
}

// The picked objects as the host hands them over. In the companion the round
// trip hands every picked object over to the command's output (the output's
// insert erases them) and exploded copies of the picked texts among them:
// the pieces (TEXTs made after everything in the drawing, so with handles
// above every picked object's) come first, the picked objects after them.
// Elsewhere the objects are the picked ones alone, still in the drawing.
class PickedObjects {
  public:
    PickedObjects() {
        if (host.alt_entnext)
            for (const resbuf_16* r = host.alt_entnext(1); r; r = host.alt_entnext(0))
                all_.push_back(r);
        if (!theApp().companionMode)
            return;
        // The longest leading run of TEXTs, made one after another (handles
        // rising), whose every handle is above every handle after it: a
        // picked TEXT that leads the picked objects has a handle below some
        // of theirs, or below the pieces' (the newest picked TEXT is still
        // older than the pieces before it).
        std::vector<unsigned long long> aboveFrom(all_.size() + 1, 0);
        for (size_t i = all_.size(); i-- > 0;)
            aboveFrom[i] = std::max(aboveFrom[i + 1], handleOf(all_[i]));
        size_t pieces = 0;
        unsigned long long lowest = ~0ull, previous = 0;
        for (size_t i = 0; i < all_.size() && isType(entityType(all_[i]), "TEXT"); ++i) {
            const unsigned long long handle = handleOf(all_[i]);
            if (handle <= previous)
                break;
            previous = handle;
            lowest = std::min(lowest, handle);
            if (lowest > aboveFrom[i + 1])
                pieces = i + 1;
        }
        pieces_.insert(all_.begin(), all_.begin() + static_cast<long>(pieces));
        // An INSERT's attributes and a POLYLINE's vertices, up to its SEQEND,
        // go where their owner goes, whatever layer each of them is on.
        const resbuf_16* owner = nullptr;
        for (const resbuf_16* r : all_) {
            const char* type = entityType(r);
            if (type && (isType(type, "INSERT") || isType(type, "POLYLINE")))
                owner = r;
            else if (owner && type &&
                     (isType(type, "ATTRIB") || isType(type, "VERTEX") || isType(type, "SEQEND")))
                owners_[r] = owner;
            else
                owner = nullptr;
            if (type && isType(type, "SEQEND"))
                owner = nullptr;
        }
    }
    const std::vector<const resbuf_16*>& all() const { return all_; }
    // Whether `entity` is an object of the drawing, not a piece of the
    // explosion, which the drawing never had.
    bool inDrawing(const resbuf_16* entity) const { return !pieces_.count(entity); }
    // Whether the round trip's erase takes `entity` out of the drawing: an
    // object of the drawing, unless on a locked layer, which the CAD's ERASE
    // leaves where it is (giving it back would draw it twice).
    bool erased(const resbuf_16* entity) const {
        if (auto owner = owners_.find(entity); owner != owners_.end())
            entity = owner->second;
        return inDrawing(entity) && (!theApp().companionMode || !onLockedLayer(entity));
    }
    static bool onLockedLayer(const resbuf_16* entity) {
        const resbuf_16* layer = findGroup(entity, 8);
        if (!host.alt_layerfind || !layer || !layer->value.text)
            return false;
        const resbuf_16* record = host.alt_layerfind(layer->value.text);
        const resbuf_16* flags = record ? findGroup(record, 70) : nullptr;
        return flags && (flags->value.i32 & 4);
    }

  private:
    std::vector<const resbuf_16*> all_;
    std::set<const resbuf_16*> pieces_;
    std::map<const resbuf_16*, const resbuf_16*> owners_;
};

// Puts `objects` back into the drawing as they were, through `make`: the
// picked objects a command leaves that the round trip erases, never a piece
// of an explosion nor an object its erase left on a locked layer. False
// when the host refused one (the others are still handed over).
bool handBack(const PickedObjects& picked, const std::vector<const resbuf_16*>& objects,
              int (*make)(const resbuf_16*)) {
    bool all = true;
    for (const resbuf_16* r : objects)
        if (picked.erased(r) && (!make || make(r) != resultOk))
            all = false;
    return all;
}

// What the create drivers take from the picked objects, and what they leave.
struct PickedDescription {
    bool mtext = false;
    bool line = false;
    // What the command does not consume: every picked object but the text
    // and the leader line (and the text's rows).
    std::vector<const resbuf_16*> left;
};

// Where a picked MTEXT lies, for telling which picked line ends at it.
class TextPlace {
  public:
    explicit TextPlace(const resbuf_16* list) {
        int attachment = 1, paragraphs = 1;
        double width = 0, extents = 0, direction[2] = {1, 0}, rotation = 0;
        bool directed = false;
        for (const resbuf_16* g = list; g; g = g->next) {
            switch (g->code) {
            case 10:
                at_[0] = g->value.point[0];
                at_[1] = g->value.point[1];
                break;
            case 11:
                direction[0] = g->value.point[0];
                direction[1] = g->value.point[1];
                directed = true;
                break;
            case 50: // radians, as every angle of a list; 11 wins
                rotation = g->value.real;
                break;
            case 40:
                height_ = g->value.real;
                break;
            case 41:
                width = g->value.real;
                break;
            case 43:
                extents = g->value.real;
                break;
            case 71:
                attachment = g->value.i32;
                break;
            case 1:
            case 3:
                for (const char* t = g->value.text; t && (t = std::strstr(t, "\\P")); t += 2)
                    ++paragraphs;
                break;
            default:
                break;
            }
        }
        if (attachment < 1 || attachment > 9)
            attachment = 1;
        angle_ = directed ? std::atan2(direction[1], direction[0]) : rotation;
        // Without its extents, a row per paragraph at the CAD's usual spacing.
        const double height = std::max(extents, paragraphs * height_ * 5.0 / 3.0);
        const int column = (attachment - 1) % 3, row = (attachment - 1) / 3;
        x_[0] = -width * column / 2.0;
        x_[1] = x_[0] + width;
        y_[0] = -height * (2 - row) / 2.0;
        y_[1] = y_[0] + height;
    }
    // How far `point` lies from the text's box (0 inside or on it).
    double distance(const double point[2]) const {
        const double dx = point[0] - at_[0], dy = point[1] - at_[1];
        const double c = std::cos(angle_), s = std::sin(angle_);
        const double x = dx * c + dy * s, y = -dx * s + dy * c;
        return std::hypot(std::max({x_[0] - x, 0.0, x - x_[1]}), std::max({y_[0] - y, 0.0, y - y_[1]}));
    }
    // A leader line ends at its text: within two text heights of its box.
    double reach() const { return 2 * height_; }

  private:
    double at_[2] = {0, 0};
    double angle_ = 0, height_ = 0;
    double x_[2] = {0, 0}, y_[2] = {0, 0};
};

// Of several picked texts or lines, the description's own: the only text
// with a picked line ending at it (the leader's end is where the text
// attaches), and the only such line. Parts of a description already drawn
// (with association data) are not taken. No guess is made: where two picked
// texts have a line ending at them, or two lines end at the text, the pair
// is ambiguous (the command would consume a user's text or line as the
// description's). Null when no picked text has its line.
struct DescribedPair {
    const resbuf_16* text = nullptr;
    const resbuf_16* line = nullptr;
    bool ambiguous = false;
};

DescribedPair describedPair(const std::vector<const resbuf_16*>& texts,
                            const std::vector<const resbuf_16*>& lines) {
    DescribedPair pair;
    for (const resbuf_16* text : texts) {
        if (ReadAssociation(text).found)
            continue;
        const TextPlace place(text);
        for (const resbuf_16* line : lines) {
            const resbuf_16* end = findGroup(line, 11);
            if (!end || ReadAssociation(line).found || place.distance(end->value.point) > place.reach())
                continue;
            if (pair.text) {
                pair.ambiguous = true;
                return pair;
            }
            pair.text = text;
            pair.line = line;
        }
    }
    return pair;
}

// How many of `pieces`, from `from` on, are the rows of the exploded copy of `mtext`.
size_t rowsOf(const resbuf_16* mtext, const std::vector<const resbuf_16*>& pieces, size_t from) {
    std::vector<int> lengths;
    for (size_t i = from; i < pieces.size(); ++i) {
        const resbuf_16* content = findGroup(pieces[i], 1);
        lengths.push_back(content && content->value.text ? static_cast<int>(std::strlen(content->value.text))
                                                         : 0);
    }
    CSezString text;
    for (const resbuf_16* g = mtext; g; g = g->next)
        if ((g->code == 1 || g->code == 3) && g->value.text)
            text.AddChunk(g->code, g->value.text);
    text.SplitParagraphs();
    return static_cast<size_t>(text.CountRows(lengths));
}

void showOnLockedLayer(const resbuf_16* entity) {
    const resbuf_16* layer = findGroup(entity, 8);
    char text[512];
    std::snprintf(text, sizeof text, ZovovText(textOnLockedLayer),
                  layer && layer->value.text ? layer->value.text : "0");
    if (host.err_message && *ZovovText(textOnLockedLayer))
        host.err_message(text);
}

// Reads the picked objects into the records: the first MTEXT is the text,
// the first LINE the leader line, the TEXTs its rows (in the companion the
// pieces of its exploded copy; a TEXT of the drawing is left). With
// `choose`, where several texts or lines were picked, the text and line are
// the description's own (describedPair); none of them is "Nesprávný
// výběr.", two possible ones are said (text 46), and in the companion a
// text or line on a locked layer, which the round trip could not take out
// of the drawing, ends the call with the layer named. False when the call
// ends here: also an MTEXT without text (silently), or one the reader
// refuses (the user is told of the missing width).
bool readPicked(const PickedObjects& picked, CZovovText& text, CZovovLeader& leader, CTextRowList& rows,
                PickedDescription& found, bool choose) {
    if (!host.alt_entnext)
        return false;
    const bool companion = theApp().companionMode;
    std::vector<const resbuf_16*> pieces, texts, lines;
    for (const resbuf_16* r : picked.all()) {
        const char* type = entityType(r);
        if (!type)
            continue;
        if (!picked.inDrawing(r))
            pieces.push_back(r);
        else if (isType(type, "MTEXT"))
            texts.push_back(r);
        else if (isType(type, "LINE"))
            lines.push_back(r);
    }
    const resbuf_16* ownText = texts.empty() ? nullptr : texts.front();
    const resbuf_16* ownLine = lines.empty() ? nullptr : lines.front();
    if (choose && ownText && ownLine) {
        if (texts.size() > 1 || lines.size() > 1) {
            const DescribedPair pair = describedPair(texts, lines);
            if (!pair.text || pair.ambiguous) {
                showText(pair.ambiguous ? textAmbiguousSelection : textWrongSelection);
                return false;
            }
            ownText = pair.text;
            ownLine = pair.line;
        }
        for (const resbuf_16* r : {ownText, ownLine})
            if (companion && PickedObjects::onLockedLayer(r)) {
                showOnLockedLayer(r);
                return false;
            }
    }
    // The texts before the description's whose copies were exploded: their
    // rows come first among the pieces.
    std::vector<const resbuf_16*> before;
    for (const resbuf_16* r : picked.all()) {
        if (!picked.inDrawing(r) || !entityType(r))
            continue;
        const char* type = entityType(r);
        if (r == ownText) {
            int rc = text.ReadMtext(r);
            if (rc == -1)
                return false;
            if (rc == 0) {
                showText(textMtextWidthMissing);
                return false;
            }
            found.mtext = true;
        } else if (r == ownLine) {
            leader.ReadLine(r);
            found.line = true;
        } else if (isType(type, "TEXT") && !companion) {
            rows.AddTextRow(r);
        } else {
            if (isType(type, "MTEXT") && !found.mtext && !PickedObjects::onLockedLayer(r))
                before.push_back(r);
            found.left.push_back(r);
        }
    }
    size_t from = 0;
    for (const resbuf_16* r : before)
        from = std::min(pieces.size(), from + rowsOf(r, pieces, from));
    // With other texts after it, its rows are those its paragraphs take.
    size_t count = pieces.size() - from;
    if (texts.size() > 1 && text.Lines())
        count = std::min(count, rowsOf(ownText, pieces, from));
    for (size_t i = from; i < from + count; ++i)
        rows.AddTextRow(pieces[i]);
    return true;
}

void headerBin(void** api) {
    if (auto header = export2d::slot<export2d::slotDxfHeaderBin>(api))
        header();
}

// False when the host could not write the drawing (the user is told).
bool eofBin(void** api) {
    auto eof = export2d::slot<export2d::slotDxfEofBin>(api);
    if (eof && eof(1) < 0) {
        showText(textNotWritten);
        return false;
    }
    return true;
}

// Reads the picked objects into a leader dialog's records and marks the
// rows that start paragraphs; what the command leaves goes to `left`. False
// when there is nothing to describe: no row list, the reader ended the call,
// or (with `textAndLine`) the companion handed over what was picked without
// the text and the leader line among it; the CAD-resident host goes on.
bool readDescription(const PickedObjects& picked, CZovovText& text, CZovovLeader& leader, CTextRowList* rows,
                     bool textAndLine, std::vector<const resbuf_16*>* left = nullptr) {
    if (!rows)
        return false;
    PickedDescription found;
    if (!readPicked(picked, text, leader, *rows, found, textAndLine))
        return false;
    if (textAndLine && theApp().companionMode && !(found.mtext && found.line))
        return false;
    rows->MarkParagraphRows(text.Lines());
    if (left)
        *left = std::move(found.left);
    return true;
}

// After a create command has drawn: in the companion, whose round trip may
// take every picked object out of the drawing with the output, what it did
// not consume goes back in that output, as the host's own lists.
bool handBackLeft(const PickedObjects& picked, const std::vector<const resbuf_16*>& left) {
    return !theApp().companionMode || handBack(picked, left, host.alt_entmake_bin);
}

// Runs `write` between the binary header and end of `api` (none when null):
// 1, or 0 when a writer failed (the end is not written then) or the end failed.
template <class Write> int writeBracketed(void** api, Write write) {
    headerBin(api);
    if (!write())
        return 0;
    return eofBin(api) ? 1 : 0;
}

// The host's module API table when the host is the CAD-resident one inside
// IntelliCAD (host kind 3); null otherwise.
void** icadHostTable() {
    void** api = vxmodule::hostTable();
    auto hostKind = export2d::slot<export2d::slotGetHostKind>(api);
    return hostKind && hostKind() == 3 ? api : nullptr;
}

void restoreLayer(void** api, const char* layer) {
    if (auto setLayer = export2d::slot<export2d::slotSetCurrentLayer>(api))
        setLayer(layer);
}

void currentLayer(void** api, char* out, size_t size) {
    out[0] = 0;
    if (auto getVar = export2d::slot<export2d::slotGetVarStr>(api))
        CopyBounded(out, size, getVar("CLAYER"));
}

struct DrawingValues {
    OwnerWindow owner = 0;
    double scale = 0;
    int units = 0;
};

DrawingValues drawingValues(void** api) {
    DrawingValues v;
    if (auto window = export2d::slot<export2d::slotGetAcadWindow>(api))
        v.owner = window();
    if (auto scale = export2d::slot<export2d::slotGetDrawingScale>(api))
        v.scale = scale();
    if (auto units = export2d::slot<export2d::slotGetDrawingUnits>(api))
        v.units = units();
    return v;
}

// The support module beside the host, unloaded when this goes.
class SupportModule {
  public:
    SupportModule() : handle_(vxmodule::loadLibraryBesideHost(icadSupportModule)) {}
    ~SupportModule() {
        if (handle_)
            plat::freeModule(handle_);
    }
    SupportModule(const SupportModule&) = delete;
    SupportModule& operator=(const SupportModule&) = delete;
    bool loaded() const { return handle_ != nullptr; }
    void* symbol(const char* name) const { return handle_ ? plat::moduleSymbol(handle_, name) : nullptr; }
    void unload() {
        if (handle_)
            plat::freeModule(handle_);
        handle_ = nullptr;
    }

  private:
    plat::ModuleHandle handle_;
};

} // namespace

const char* SizeClassLayerKey(int sizeClass) {
    switch (sizeClass) {
    case 1:
        return "VXTEXTY_MALE";
    case 2:
        return "VXTEXTY_STREDNI";
    case 3:
        return "VXTEXTY_VELKE";
    }
    return nullptr;
}

void WriteSizeClassLayer(char* layer, int sizeClass) {
    if (const char* key = SizeClassLayerKey(sizeClass); key && layer)
        std::memcpy(layer, key, std::strlen(key) + 1);
}

int ZovovDriver(OwnerWindow owner, int units, double scale, int, const char* layer, const char* dimStyle,
                int sizeClass, bool bracket) {
    ForgetMadeArrowBlocks();
    CSd1 dialog(parentOf(owner));
    dialog.SetUnits(units);
    dialog.SetScale(scale);
    dialog.SetSizeClass(sizeClass);
    entityColour = 256;
    if (layer)
        dialog.SetInitialLayer(layer);
    const PickedObjects picked;
    std::vector<const resbuf_16*> left;
    if (!readDescription(picked, dialog.Text(), dialog.Leader(), dialog.TextRows(), true, &left))
        return 0;
    plat::INT_PTR rc = dialog.DoModal();
    if (rc == -1)
        return -1;
    if (rc != plat::IDOK)
        return 0;
    return writeBracketed(bracket ? vxmodule::hostTable() : nullptr, [&] {
        return dialog.WriteMText() && dialog.WriteLeader(owner, dimStyle) && dialog.WriteLines() &&
               handBackLeft(picked, left);
    });
}

int ZovovOdkazDriver(OwnerWindow owner, int units, double scale, int, const char* layer, const char* dimStyle,
                     int sizeClass, bool bracket) {
    ForgetMadeArrowBlocks();
    COdkaz dialog(parentOf(owner));
    dialog.SetUnits(units);
    dialog.SetScale(scale);
    dialog.SetSizeClass(sizeClass);
    entityColour = 256;
    if (layer)
        dialog.SetLayer(layer);
    const PickedObjects picked;
    std::vector<const resbuf_16*> left;
    if (!readDescription(picked, dialog.Text(), dialog.Leader(), dialog.rows, true, &left))
        return 0;
    if (dialog.DoModal() != plat::IDOK)
        return 0;
    return writeBracketed(bracket ? vxmodule::hostTable() : nullptr, [&] {
        return dialog.WriteMText() && dialog.WriteLeader(owner, dimStyle) && dialog.WriteUnderline() &&
               handBackLeft(picked, left);
    });
}

int ZovovEditDriver(int units, double scale, int colour) {
    CTestDlg engine(nullptr);
    engine.SetUnits(units);
    engine.SetScale(scale);
    entityColour = colour;
    engine.SetColour(colour);
    auto* rows = new (std::nothrow) CTextRowList;
    if (!rows)
        return 0;
    engine.SetTextRows(rows);
    const PickedObjects picked;
    std::vector<const resbuf_16*> others;
    bool textSeen = false, leaderSeen = false;
    for (const resbuf_16* r : picked.all()) {
        switch (engine.Classify(r)) {
        case CTestDlg::classOther:
            // Rows of a description are pieces of an exploded copy of its
            // text, never objects of the drawing: they stay out.
            if (!(isType(entityType(r), "TEXT") && ReadAssociation(r).found))
                others.push_back(r);
            break;
        case CTestDlg::classRow:
            rows->AddEditRow(r);
            break;
        case CTestDlg::classMtext:
            textSeen = true;
            engine.text.ReadMtextForEdit(r);
            break;
        case CTestDlg::classLeader:
            // A LEADER without a colour of its own is by layer, as the CAD
            // writes a by-layer object: the CAD's current colour is not its.
            engine.leader.colour = 256;
            engine.leader.ReadLeader(r);
            leaderSeen = true;
            break;
        default:
            break; // its LINEs are rebuilt
        }
    }
    const bool companion = theApp().companionMode;
    // Not the edited description: back into the drawing as it was. One the
    // host refused would be lost: the command ends, and the companion leaves
    // the picked objects where they are.
    if (!handBack(picked, others, host.alt_entmake_bin) && companion)
        return 0;
    if (engine.CanEdit()) {
        if (!companion) {
            engine.RunDirect();
        } else {
            engine.DoModal();
            // Without its wait box nothing was laid out: writing would put
            // zero-length lines at the origin. The user is told why, and the
            // failed command leaves the picked objects where they are.
            if (!engine.LaidOut()) {
                showText(textEditNotShown);
                return 0;
            }
        }
        return engine.WriteMText() && engine.WriteLeader() && engine.WriteLines() ? 1 : 0;
    }
    // The text and its LEADER without a row: the round trip could not hand
    // the text's pieces over (the companion named the file). The selection
    // was right.
    showText(companion && textSeen && leaderSeen ? textRowsNotHandedOver : textWrongSelection);
    return 0;
}

int ZovovEditICDriver(OwnerWindow owner, int units, double scale, int colour, const char* layer,
                      const char* associationId, int leaderShape, int lengthByText, double dimension1,
                      double dimension2) {
    CSd1 dialog(parentOf(owner));
    dialog.SetUnits(units);
    dialog.SetScale(scale);
    dialog.SetLeaderShape(leaderShape);
    dialog.SetLengthByText(lengthByText);
    dialog.SetFirstSpacing(dimension1);
    dialog.SetSecondSpacing(dimension2);
    dialog.SetColour(static_cast<std::int16_t>(colour));
    entityColour = 256;
    dialog.SetInitialLayer(layer);
    if (!readDescription(PickedObjects(), dialog.Text(), dialog.Leader(), dialog.TextRows(), false))
        return 0;
    CopyBounded(dialog.Text().associationId, sizeof dialog.Text().associationId, associationId);
    dialog.Layout();
    return writeBracketed(vxmodule::hostTable(), [&] { return dialog.WriteMText() && dialog.WriteLines(); });
}

int ZovovICEntry(char** argv, bool singleLeader) {
    void** api = icadHostTable();
    if (!api || !BeginExport())
        return 0;
    char saved[layerBufferSize + 1];
    currentLayer(api, saved, sizeof saved);
    int sizeClass = 0;
    SupportModule support;
    if (support.loaded()) {
        sizeClass = sizeClassArgument(argv);
        using AskFn = int (*)(int);
        auto ask = reinterpret_cast<AskFn>(support.symbol(singleLeader ? "ZovovOdkazICAD" : "ZovovICAD"));
        int rc = ask ? ask(sizeClass) : resultError;
        support.unload();
        if (rc != resultOk) {
            restoreLayer(api, saved);
            return -1;
        }
    }
    DrawingValues drawing = drawingValues(api);
    char layer[layerBufferSize];
    currentLayer(api, layer, sizeof layer);
    char dimStyle[layerBufferSize] = {};
    // Only the CAD-resident host offers it; without it the LEADER keeps the
    // drawing's default style.
    if (host.GetDimstyle && !theApp().companionMode) {
        host.GetDimstyle(dimStyle);
        dimStyle[sizeof dimStyle - 1] = 0;
    }
    int rc = singleLeader ? ZovovOdkazDriver(drawing.owner, drawing.units, drawing.scale, 256, layer,
                                             dimStyle, sizeClass, true)
                          : ZovovDriver(drawing.owner, drawing.units, drawing.scale, 256, layer, dimStyle,
                                        sizeClass, true);
    restoreLayer(api, saved);
    return rc;
}

int ZovovEditICEntry() {
    void** api = icadHostTable();
    if (!api || !BeginExport())
        return 0;
    SupportModule support;
    if (!support.loaded())
        return 0;
    using EditFn = int (*)(char*, char*, int*, int*, double*, double*);
    auto edit = reinterpret_cast<EditFn>(support.symbol("EditSOdkazICAD"));
    char layer[supportTextSize] = {};
    char associationId[supportTextSize] = {};
    int leaderShape = 0, lengthByText = 0;
    double dimension1 = 0, dimension2 = 0;
    int rc = edit ? edit(layer, associationId, &leaderShape, &lengthByText, &dimension1, &dimension2) : 0;
    support.unload();
    if (rc == 0)
        return 0;
    layer[supportTextSize - 1] = 0;
    associationId[supportTextSize - 1] = 0;
    DrawingValues drawing = drawingValues(api);
    return ZovovEditICDriver(drawing.owner, drawing.units, drawing.scale, 256, layer, associationId,
                             leaderShape, lengthByText, dimension1, dimension2);
}

int SetParamTextICEntry(char** argv) {
    void** api = icadHostTable();
    if (!api || !BeginExport())
        return 0;
    SupportModule support;
    if (!support.loaded())
        return 1;
    int sizeClass = sizeClassArgument(argv);
    using AskFn = int (*)(int);
    auto ask = reinterpret_cast<AskFn>(support.symbol("SetParamTextICAD"));
    int rc = ask ? ask(sizeClass) : 0;
    support.unload();
    if (rc != 1)
        return -1;
    DrawingValues drawing = drawingValues(api);
    CSetTextDlg dialog(parentOf(drawing.owner), sizeClass);
    dialog.DoModal();
    return 1;
}

int SetLeaderValICEntry(int type) {
    void** api = icadHostTable();
    if (!api || !BeginExport())
        return 0;
    const char* suffix = zovov::ClassSuffix(type);
    if (!suffix)
        return 1;
    ArrowSettings settings = ReadArrowSettings(theApp().settingsPath, type);
    char arrow[100];
    CopyBounded(arrow, sizeof arrow, settings.arrow.c_str());
    ArrowNameToBlockName(arrow);
    char size[100];
    CopyBounded(size, sizeof size, settings.size.c_str());
    if (auto setEnv = export2d::slot<export2d::slotSetAcadEnv>(api)) {
        setEnv((std::string("VX_TYPELEADER_") + suffix).c_str(), arrow);
        setEnv((std::string("VX_SIZE_") + suffix).c_str(), size);
    }
    return 1;
}

int GetDefLayerICEntry(char* buffer, int size, int type) {
    if (!zovov::ClassSuffix(type) || !buffer || size <= 0)
        return 0;
    CZovovApp& app = theApp();
    // The text settings path comes from the module's start, which has not
    // run when this is the first export called.
    if (!app.started) {
        app.started = true;
        app.InitInstance();
    }
    std::string key = "DEFAULT" + std::to_string(type);
    return static_cast<int>(plat::ini::getString(app.textSettingsPath, "TEXT_LAYERS", key.c_str(), "Aktuální",
                                                 buffer, static_cast<std::uint32_t>(size)));
}

} // namespace zovov
