/*
 * Gives IWMFontMgr its destructor, defaulted and defined outside the class.
 */
#include "ofdkit/base/IWMFontMgr.h"

IWMFontMgr::~IWMFontMgr() = default;
