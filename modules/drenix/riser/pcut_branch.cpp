#include "modules/drenix/riser/pcut_branch.h"

#include <algorithm>

namespace drenix {

namespace {
const char* labelOf(const PCutElement* e) {
    return e && e->type == 1 ? static_cast<const PCutStandMark*>(e)->label.c_str() : nullptr;
}
} // namespace

PCutElement* PCutBranchSegment::startElement() const {
    if (pipes.empty())
        return nullptr;
    return orientations.front() == 4 ? pipes.front()->endElement : pipes.front()->startElement;
}

PCutElement* PCutBranchSegment::endElement() const {
    if (pipes.empty())
        return nullptr;
    return orientations.back() == 4 ? pipes.back()->startElement : pipes.back()->endElement;
}

const char* PCutBranchSegment::startStandLabel() const {
    return labelOf(startElement());
}
const char* PCutBranchSegment::endStandLabel() const {
    return labelOf(endElement());
}

bool PCutBranchSegment::startPoint(GcGePoint2d& p) const {
    return !pipes.empty() && pipes.front()->pointAt(orientations.front() == 4 ? 4 : 1, p);
}

bool PCutBranchSegment::endPoint(GcGePoint2d& p) const {
    return !pipes.empty() && pipes.back()->pointAt(orientations.back() == 4 ? 1 : 4, p);
}

bool PCutBranchSegment::containsPipe(const PCutPipe* pipe) const {
    if (std::find(pipes.begin(), pipes.end(), pipe) != pipes.end())
        return true;
    return std::any_of(children.begin(), children.end(), [&](const auto& b) { return b->holdsPipe(pipe); });
}

void PCutBranchSegment::collectLinkedPipes(PipeList& out, EndList& ends, const GcGeTol& tol) const {
    for (size_t i = 0; i < pipes.size(); ++i) {
        const PCutPipe* p = pipes[i];
        const bool forward = orientations[i] != 4;
        for (const PipeList* l : {forward ? &p->startLinks : &p->endLinks, &p->alongLinks,
                                  forward ? &p->endLinks : &p->startLinks})
            for (PCutPipe* c : *l) {
                if (std::find(pipes.begin(), pipes.end(), c) != pipes.end() ||
                    std::find(out.begin(), out.end(), c) != out.end())
                    continue;
                GcGePoint2d s, e;
                int kind;
                int end = c->startPoint(s) && p->locatePoint(s, kind, tol) ? 1
                          : c->endPoint(e) && p->locatePoint(e, kind, tol) ? 4
                                                                           : 0;
                out.push_back(c), ends.push_back(end);
            }
    }
}

int PCutBranch::addSegment(std::unique_ptr<PCutBranchSegment> segment) {
    if (!segment)
        return -1;
    segment->branch = this;
    segments.push_back(std::move(segment));
    return static_cast<int>(segments.size()) - 1;
}

bool PCutBranch::holdsPipe(const PCutPipe* pipe) const {
    if (pipe == stubPipe)
        return true;
    return std::any_of(segments.begin(), segments.end(),
                       [&](const auto& s) { return s->containsPipe(pipe); });
}

bool PCutBranch::holdsAnyPipe(const PipeList& list) const {
    if (stubPipe && std::find(list.begin(), list.end(), stubPipe) != list.end())
        return true;
    return std::any_of(list.begin(), list.end(), [&](const PCutPipe* p) { return holdsPipe(p); });
}

const char* PCutBranch::stackLabel() const {
    if (segments.empty())
        return nullptr;
    const char* l = segments.front()->endStandLabel();
    return l ? l : segments.front()->startStandLabel();
}

} // namespace drenix
