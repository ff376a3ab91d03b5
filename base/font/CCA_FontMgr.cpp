#include "ofdkit/base/CCA_FontMgr.h"

#include "base/font/CA_FontEngine.h"

CCA_FontMgr::CCA_FontMgr() : m_pLibrary(nullptr) {}

CCA_FontMgr::~CCA_FontMgr() { CA_FreeFontLibrary(m_pLibrary); }

CA_FontLibrary* CCA_FontMgr::GetLibrary() {
  // Started on first use: most documents a host opens never measure text.
  CCA_MutexLock lock(m_Lock);
  if (!m_pLibrary) m_pLibrary = CA_NewFontLibrary();
  return m_pLibrary;
}
