// libFuzzer target: the building-services data of a drawing's entity (the
// extended-data groups TZB_DATA and TZB_INSPT and the values the water
// elements keep in them) read from outside bytes. The input is one group a
// line, "<code> <value>" (a point: three numbers), turned into an entity
// list as the host hands it over; numbers are read as the C library reads
// them, so "nan", "inf" and "1e999" reach the readers as a damaged drawing
// would give them.
#include "fuzz/fuzz_support.h"

#include "common/resbuf.h"
#include "modules/drenix/shared/drenix_text.h"
#include "modules/drenix/shared/tzb_element.h"
#include "modules/drenix/water/conduit_element.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The list of the input's lines; null when the builder refuses it.
resbuf_16* listOfLines(const std::string& text, std::deque<std::string>& texts,
                       std::deque<std::array<double, 3>>& points) {
    std::vector<BuildArg> args;
    std::istringstream in(text);
    std::string line;
    int lines = 0;
    while (std::getline(in, line) && ++lines <= 200) {
        char* end = nullptr;
        const long code = std::strtol(line.c_str(), &end, 10);
        if (end == line.c_str() || code < -5 || code > 1071)
            continue;
        std::string rest = *end == ' ' ? std::string(end + 1) : std::string(end);
        if ((code >= 10 && code <= 39) || (code >= 1010 && code <= 1039)) {
            std::array<double, 3> p{};
            std::istringstream ps(rest);
            for (double& v : p) {
                std::string word;
                ps >> word;
                v = std::strtod(word.c_str(), nullptr);
            }
            points.push_back(p);
            args.emplace_back(static_cast<int>(code));
            args.emplace_back(points.back().data());
        } else if ((code >= 40 && code <= 59) || (code >= 1040 && code <= 1042)) {
            args.emplace_back(static_cast<int>(code));
            args.emplace_back(std::strtod(rest.c_str(), nullptr));
        } else if ((code >= 60 && code <= 99) || (code >= 1060 && code <= 1071)) {
            args.emplace_back(static_cast<int>(code));
            args.emplace_back(static_cast<int>(std::strtol(rest.c_str(), nullptr, 10)));
        } else {
            texts.push_back(rest);
            args.emplace_back(static_cast<int>(code));
            args.emplace_back(texts.back().c_str());
        }
    }
    args.emplace_back(static_cast<int>(LIST_END));
    return buildListArgs(args.data(), args.size(), nullptr);
}

void quietBuildErrors(const char*, const char*) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)vxfuzz::privateRoot();
    static const bool quiet = (setBuildErrorHook(quietBuildErrors), true);
    (void)quiet;
    std::deque<std::string> texts;
    std::deque<std::array<double, 3>> points;
    resbuf_16* list = listOfLines(std::string(reinterpret_cast<const char*>(data), size), texts, points);
    if (!list)
        return 0;

    // TZB_DATA: the element code, its pairs, the values read as numbers.
    for (char category : {'A', 'E', 'K', 'V', 'Z'})
        for (int mask : {0, 1, 0xFF})
            (void)drenix::isTzbElement(list, category, mask, mask == 1);
    std::string code;
    if (const resbuf_16* first = drenix::findTzbData(list, &code)) {
        for (const char* key : {"_TYPE", "_DIM", "DN", "Průtok", "Dimenze", "Materiál", "_LEVEL", "Délka"})
            if (const char* v = drenix::tzbDataValue(key, first))
                vxfuzz::require(std::isfinite(drenix::atofLocale(v)) &&
                                    std::isfinite(drenix::textToNumber(v)),
                                "a value read as a finite number");
    }
    // TZB_INSPT: the insertion data, and what is built from it reads back.
    int variant = 0, index = 0;
    GcGePoint2d at;
    GcGeVector2d direction;
    if (drenix::readInsertionData(list, &variant, &index, &at, &direction) && std::isfinite(at.x) &&
        std::isfinite(at.y) && std::isfinite(direction.x) && std::isfinite(direction.y)) {
        if (resbuf_16* built = drenix::buildTzbInspt({at}, {direction}, variant, at))
            freeResbufList(built);
    }
    // The water elements: the pipe test and a value set in the group.
    std::string pipeCode, material;
    (void)drenix::readPipeCode(list, &pipeCode, &material);
    if (resbuf_16* group = drenix::findTzbGroup(list)) {
        drenix::setTzbValue(group, "Dimenze", "DN 20");
        std::string again;
        (void)drenix::findTzbData(list, &again);
    }
    freeResbufList(list);
    return 0;
}
