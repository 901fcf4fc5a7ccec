// The stand-in CAD program.
#include "cad/cad_app.h"

#include <clocale>

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C");
    return vxcad::runCad(std::vector<std::string>(argv + 1, argv + argc));
}
