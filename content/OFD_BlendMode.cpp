/*
 * Translates blend modes between their text names and CA_BlendMode values. Both directions search
 * the same table, so a name that can be read is also the one written. Normal is the fallback each
 * way.
 */
#include "ofdkit/content/OFD_BlendMode.h"

#include "foundation/OFD_NameTable.h"

namespace {

// The one table of blend-mode names, for reading and writing alike.
constexpr OFD_NameEntry<CA_BlendMode> kBlendModeNames[] = {
    {"Normal", CA_BLENDMODE_NORMAL},         {"Clear", CA_BLENDMODE_CLEAR},
    {"Src", CA_BLENDMODE_SRC},               {"Dst", CA_BLENDMODE_DST},
    {"SrcOver", CA_BLENDMODE_SRCOVER},       {"DstOver", CA_BLENDMODE_DSTOVER},
    {"SrcIn", CA_BLENDMODE_SRCIN},           {"DstIn", CA_BLENDMODE_DSTIN},
    {"SrcOut", CA_BLENDMODE_SRCOUT},         {"DstOut", CA_BLENDMODE_DSTOUT},
    {"SrcATop", CA_BLENDMODE_SRCATOP},       {"DstATop", CA_BLENDMODE_DSTATOP},
    {"Xor", CA_BLENDMODE_XOR},               {"Add", CA_BLENDMODE_ADD},
    {"Sub", CA_BLENDMODE_SUB},               {"Multiply", CA_BLENDMODE_MULTIPLY},
    {"Screen", CA_BLENDMODE_SCREEN},         {"Overlay", CA_BLENDMODE_OVERLAY},
    {"Darken", CA_BLENDMODE_DARKEN},         {"Lighten", CA_BLENDMODE_LIGHTEN},
    {"ColorDodge", CA_BLENDMODE_COLORDODGE}, {"ColorBurn", CA_BLENDMODE_COLORBURN},
    {"HardLight", CA_BLENDMODE_HARDLIGHT},   {"SoftLight", CA_BLENDMODE_SOFTLIGHT},
    {"Difference", CA_BLENDMODE_DIFFERENCE}, {"Exclusion", CA_BLENDMODE_EXCLUSION},
    {"Contrast", CA_BLENDMODE_CONTRAST},     {"ColorAnd", CA_BLENDMODE_COLORAND},
    {"ColorOr", CA_BLENDMODE_COLOROR},       {"ColorXor", CA_BLENDMODE_COLORXOR},
    {"HsbMix", CA_BLENDMODE_HSBMIX},
};

}  // namespace

// The result of the lookup is not tested: Normal is set beforehand and comes back unless the
// lookup replaces it.
CA_BlendMode OFD_StringToBlendMode(const char* name) {
  CA_BlendMode mode = CA_BLENDMODE_NORMAL;
  OFD_ValueOfName(kBlendModeNames, name, mode);
  return mode;
}

const char* OFD_BlendModeToString(unsigned int mode) {
  // HsbMix serves as the upper limit, so a new mode with a higher value needs this test changed as
  // well as the table. A negative number passed in becomes a huge unsigned one and is written as
  // Normal too.
  if (mode > CA_BLENDMODE_HSBMIX) mode = CA_BLENDMODE_NORMAL;
  return OFD_NameOfValue(kBlendModeNames, mode);
}
