#ifndef OFDKIT_BASE_CCA_FONTMGR_H
#define OFDKIT_BASE_CCA_FONTMGR_H

#include "ofdkit/base/CCA_MutexObject.h"
#include "ofdkit/base/CCA_Object.h"

struct CA_FontLibrary;

// The font engine that the fonts of one document share, made on first use.
// A font keeps the engine its face was opened on, so the manager may be
// destroyed before the fonts it served.
class OFDKIT_API CCA_FontMgr : public CCA_Object {
public:
  CCA_FontMgr();
  ~CCA_FontMgr();
  CCA_FontMgr(const CCA_FontMgr&) = delete;
  CCA_FontMgr& operator=(const CCA_FontMgr&) = delete;

private:
  friend class CCA_Font;
  // Null when the engine cannot be started.
  CA_FontLibrary* GetLibrary();

  CCA_MutexObject m_Lock;
  CA_FontLibrary* m_pLibrary;
};

#endif
