/*
 * Defines the defaulted destructor of ICA_Font outside its class.
 */
#include "ofdkit/base/ICA_Font.h"

ICA_Font::~ICA_Font() = default;
