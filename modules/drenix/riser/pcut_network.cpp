#include "modules/drenix/riser/pcut_network.h"

#include "modules/drenix/shared/drenix_text.h"

#include <algorithm>

namespace drenix {

namespace {

bool sameLabel(const char* a, const char* b) {
    return hasText(a) && compareNumericText(a, b) == 0;
}

// One classification table entry: an element and the group's pipes ending at it.
struct ElementPipes {
    PCutElement* element;
    PipeList pipes;
};

using Table = std::vector<ElementPipes>;

void enter(Table& table, PCutElement* e, PCutPipe* p) {
    auto it = std::find_if(table.begin(), table.end(), [&](const ElementPipes& x) { return x.element == e; });
    if (it == table.end())
        table.push_back({e, {p}});
    else if (std::find(it->pipes.begin(), it->pipes.end(), p) == it->pipes.end())
        it->pipes.push_back(p);
}

void enterEnd(Table& stands, Table& fixtures, PCutElement* e, PCutPipe* p) {
    if (!e)
        return;
    if (e->type == 1)
        enter(stands, e, p);
    else if (e->type == 3)
        enter(fixtures, e, p);
}

} // namespace

FloorGroup* PCutNetwork::groupOfFloor(const PCutFloor* floor, int* index) const {
    for (size_t i = 0; i < groups.size(); ++i)
        if (groups[i]->floor == floor) {
            if (index)
                *index = static_cast<int>(i);
            return groups[i].get();
        }
    return nullptr;
}

FloorGroup* PCutNetwork::addToFloorGroup(PCutPipe* pipe, PCutFloor* floor, int* index) {
    FloorGroup* g = groupOfFloor(floor, index);
    if (!g) {
        groups.push_back(std::make_unique<FloorGroup>());
        g = groups.back().get();
        g->floor = floor;
        if (index)
            *index = static_cast<int>(groups.size()) - 1;
    }
    g->pipes.push_back(pipe);
    return g;
}

const char* sharedStandLabel(const FloorGroup& group, const PCutPipe* pipe, int* index) {
    const char* a = pipe->startStandLabel();
    const char* b = pipe->endStandLabel();
    for (size_t i = 0; i < group.pipes.size(); ++i) {
        const char* gs = group.pipes[i]->startStandLabel();
        const char* ge = group.pipes[i]->endStandLabel();
        const char* hit = (sameLabel(a, gs) || sameLabel(a, ge))   ? a
                          : (sameLabel(b, gs) || sameLabel(b, ge)) ? b
                                                                   : nullptr;
        if (hit) {
            if (index)
                *index = static_cast<int>(i);
            return hit;
        }
    }
    return nullptr;
}

const char* PCutNetwork::findSharedLabel(const PCutPipe* pipe, int* groupIndex, int* pipeIndex) const {
    for (size_t i = 0; i < groups.size(); ++i)
        if (const char* l = sharedStandLabel(*groups[i], pipe, pipeIndex)) {
            if (groupIndex)
                *groupIndex = static_cast<int>(i);
            return l;
        }
    return nullptr;
}

bool groupHolderOf(const FloorGroup& group, const PCutPipe* pipe, int* index, LinkPlace& place) {
    for (size_t i = 0; i < group.pipes.size(); ++i)
        if (group.pipes[i]->linkKindOf(pipe, place)) {
            if (index)
                *index = static_cast<int>(i);
            return true;
        }
    return false;
}

bool PCutNetwork::tryAddPipe(PCutPipe* pipe, PCutFloor* floor) {
    FloorGroup* holder = nullptr;
    LinkPlace place;
    for (auto& g : groups)
        if (groupHolderOf(*g, pipe, nullptr, place)) {
            holder = g.get();
            break;
        }
    if (!floor) {
        if (!holder)
            return false;
        holder->pipes.push_back(pipe);
        return true;
    }
    if (groups.empty()) {
        addToFloorGroup(pipe, floor);
        return true;
    }
    if (holder) {
        if (holder != groupOfFloor(floor))
            return false;
        holder->pipes.push_back(pipe);
        return true;
    }
    if (!findSharedLabel(pipe))
        return false;
    addToFloorGroup(pipe, floor);
    return true;
}

void classifyGroup(FloorGroup& group, const AdoptPipe& adopt) {
    const GcGeTol tol; // the searches below look at links and elements only
    Table stands, fixtures;
    for (PCutPipe* p : group.pipes) {
        const int s = p->startElementType(), e = p->endElementType();
        if (s == 1 && e == 1) {
            p->role = PCutPipe::roleStack;
            continue;
        }
        if (s == 3 && e == 3) {
            p->role = PCutPipe::roleConnection;
            continue;
        }
        enterEnd(stands, fixtures, p->startElement, p);
        enterEnd(stands, fixtures, p->endElement, p);
    }
    // Stand marks joined by one pipe.
    for (size_t i = 0; i < stands.size();) {
        bool removed = false;
        for (PCutPipe* p : PipeList(stands[i].pipes)) {
            int entry = p->startElement == stands[i].element ? 1 : p->endElement == stands[i].element ? 4 : 0;
            if (!entry)
                continue;
            PipeList path;
            EndList ends;
            if (!p->firstPathTo(entry, 1, path, ends, tol) || path.size() != 1)
                continue;
            p->role = PCutPipe::roleStack;
            PCutElement* far = entry == 1 ? p->endElement : p->startElement;
            stands.erase(stands.begin() + static_cast<long>(i));
            auto it = std::find_if(stands.begin(), stands.end(),
                                   [&](const ElementPipes& x) { return x.element == far; });
            if (far && it != stands.end()) {
                if (it - stands.begin() < static_cast<long>(i))
                    --i;
                stands.erase(it);
            }
            removed = true;
            break;
        }
        if (!removed)
            ++i;
    }
    // Fixtures on a stack pipe. Only the pipe leaves the stand-mark table:
    // the other stand marks still get their stubs below.
    for (ElementPipes& f : fixtures)
        for (PCutPipe* p : f.pipes) {
            int entry = p->startElement == f.element ? 1 : p->endElement == f.element ? 4 : 0;
            if (!entry)
                continue;
            PipeList path;
            EndList ends;
            if (!p->firstPathToLinked(entry, 1, path, ends, tol) || path.size() != 1)
                continue;
            p->role = PCutPipe::roleConnection;
            for (ElementPipes& s : stands)
                s.pipes.erase(std::remove(s.pipes.begin(), s.pipes.end(), p), s.pipes.end());
            stands.erase(std::remove_if(stands.begin(), stands.end(),
                                        [](const ElementPipes& s) { return s.pipes.empty(); }),
                         stands.end());
            break;
        }
    // Stubs for the stand marks left.
    for (ElementPipes& s : stands) {
        auto z = std::make_unique<PCutPipe>();
        z->role = PCutPipe::roleStack;
        z->startElement = z->endElement = s.element;
        for (PCutPipe* p : s.pipes) {
            if (p->startElement == s.element)
                p->linkAtStart(z.get()), z->linkAlong(p);
            if (p->endElement == s.element)
                p->linkAtEnd(z.get()), z->linkAlong(p);
        }
        group.pipes.push_back(adopt(std::move(z)));
    }
    for (PCutPipe* p : group.pipes)
        if (p->role == PCutPipe::roleNew)
            p->role = PCutPipe::roleConnection;
}

void PCutNetwork::linkElements(const AdoptPipe& adopt) {
    for (auto& g : groups)
        classifyGroup(*g, adopt);
}

int compareFloorGroups(const FloorGroup* a, const FloorGroup* b) {
    if (!a || !b || !a->floor || !b->floor)
        return 0;
    return compareNatural(a->floor->name.c_str(), b->floor->name.c_str());
}

void PCutNetwork::sortGroups() {
    std::stable_sort(groups.begin(), groups.end(),
                     [](const auto& a, const auto& b) { return compareFloorGroups(a.get(), b.get()) < 0; });
}

} // namespace drenix
