// libFuzzer target: the modules' settings files read from outside bytes: the
// description library (CC270.LIB, binary or INI form) read, saved whole and
// read back; a description style read from the bytes as CC270.DAT; and the
// typed settings stores' numbers. Counts in the file never make more than
// the file holds, and no number read is non-finite.
#include "fuzz/fuzz_support.h"

#include "Library16/settings/ini_store2.h"
#include "common/ini_store.h"
#include "modules/ts2d270/descriptions/desc_context.h"
#include "modules/ts2d270/descriptions/desc_library.h"
#include "platform/ini/profile.h"
#include "platform/text/number.h"

#include <cmath>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string file = (vxfuzz::privateRoot() / "CC270.LIB").string();
    static const std::string saved = (vxfuzz::privateRoot() / "saved.LIB").string();
    vxfuzz::writeFile(file, data, size);

    // The library: no more items or rows than the bytes can hold.
    ts2d270::LibItems items;
    ts2d270::ReadLibrary(items, file);
    size_t rows = 0;
    for (const auto& item : items)
        rows += item->rows.size();
    vxfuzz::require(items.size() <= size && rows <= size, "counts bounded by the file");
    // A save keeps what the file it replaces holds beside its items: none here.
    std::filesystem::remove(saved);
    if (ts2d270::WriteLibrary(items, saved)) {
        ts2d270::LibItems back;
        ts2d270::ReadLibrary(back, saved);
        vxfuzz::require(back.size() <= items.size(), "a saved library reads back");
    }

    // A style and an angle read from the bytes as the settings file.
    for (const std::string& section : plat::ini::sectionNames(file)) {
        ts2d270::DescStyle style;
        style.SetDefaults();
        style.Load(section.c_str(), file.c_str());
        for (const char* field :
             {style.HEIGHT_TEXT_SC, style.WIDTH_TEXT, style.SPACE_TEXT_SC, style.MULT_BUBLE})
            vxfuzz::require(plat::text::parseNumber(field).has_value(), "a style number stays a number");

        // The typed stores: numbers finite, whatever the text.
        prf_store store;
        store.open(file.c_str(), section.c_str());
        prf_store2 store2(1, file.c_str(), section.c_str());
        for (const std::string& key : plat::ini::keyNames(file, section)) {
            double d = 0;
            if (store.getDouble(key.c_str(), d))
                vxfuzz::require(std::isfinite(d), "ini_store number finite");
            double* values = nullptr;
            int count = 0;
            if (store.getDoubleArray(key.c_str(), values, count))
                for (int i = 0; i < count; ++i)
                    vxfuzz::require(std::isfinite(values[i]), "ini_store array finite");
            delete[] values;
            double d2 = 0;
            store2.GetDouble(key.c_str(), d2);
            vxfuzz::require(std::isfinite(d2), "ini_store2 number finite");
            plat::CArray<double> array;
            store2.GetDoubleArray(key.c_str(), array);
            for (double v : array)
                vxfuzz::require(std::isfinite(v), "ini_store2 array finite");
        }
        break; // one section is enough per input
    }
    return 0;
}
