#pragma once
// Every setting of the riser section, kept in the profile's "DAT\Drenix.DAT"
// (sections OTHER, GENERAL_PAGE, FLOOR_PAGE, COMPUTATION_PAGE; the
// description settings of DESCRIPTION_PAGE are read by the document through
// its description store, description_store.h).
//
// Lengths are held in drawing units and stored as whole millimetres; ratios
// as whole percent; plain numbers "%.3f". A missing key reads its default
// text, a key present but empty leaves the field as it was. Saving cannot
// fail visibly. Main thread only.

#include <string>
#include <vector>

namespace drenix {

class PCutSettings {
  public:
    PCutSettings();

    int activePage = -1;
    double offsetFitting, offsetY, offsetCircleRadius, offsetPipe;
    std::string floorLayer = "VXREZPODLAZI";
    std::string soffitLayer = "VXREZPODLAZI_PODHLED";
    std::string auxiliaryLayer = "Z-pomocne_cary";
    std::string textStyle = "STANDARD";
    double textHeight, textWidth = 0.8;
    int readLayerFromElement = 1;
    int textBehindColor = 256;
    std::string textLayer = "ZTI-Zovov1";
    std::string textBehind = "Zovov";
    double textGap;
    std::string riserStyle = "STANDARD";
    double riserHeight, riserWidth = 0.8;
    std::string riserLayer = "ZTI-st_zovov";
    int riserBubble = 1;
    double riserBubbleDiameter;
    std::string riserBubbleLayer = "ZTI-bubliny";
    double riserGap;
    std::string titleStyle = "STANDARD";
    double titleHeight, titleWidth = 0.8;
    std::string titleLayer = "ZTI-Zovov4";
    double titleGap;
    std::string standPipeProduct, standPipeMaterial, standPipeLayer;
    std::string connectionProduct, connectionType, connectionMaterial;
    double coverSoffit, coverCeiling;
    int jointAngleType = 2;
    int offsetType = 2;
    double offsetLeadLength;
    int offsetElbow = 1;
    double straightLength, attachLineLength, cleanHeight;
    double descent = 0.02;
    int insertFitting = 1;
    double floorHeight, floorSoffit, floorCeiling, floorExtension;
    std::vector<double> heights;
    int drawHeightDimensions = 0;
    int waste = 1;
    int wasteType = 0;
    double wasteTypeOther = 0.5, wasteFlowQc = 2.0, wasteFlowQp = 1.0;
    int rain = 0;
    double rainIntensity = 0.03, rainArea = 100, rainFactor = 1.0;
    double standFillRatio = 0.7, standDescent = 0.02, standRoughness = 0.4;

    // The discharge coefficient K of the waste type.
    double wasteCoefficient() const;
    // Qr = A x i x C.
    double rainFlow() const;
    // The colour of element-derived layers, or ByLayer (256).
    int colorOrByLayer() const;

    // Reads every setting; the keys whose text was no usable number are in `refused`.
    void load(const std::string& file);
    std::vector<std::string> refused;
    void save(const std::string& file) const;

    // At most this many remembered floor heights are read back.
    static constexpr int maxHeights = 20;
};

} // namespace drenix
