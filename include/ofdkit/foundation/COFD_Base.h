#ifndef OFDKIT_FOUNDATION_COFD_BASE_H
#define OFDKIT_FOUNDATION_COFD_BASE_H

#include "ofdkit/base/CCA_Object.h"

// Base of the objects that carry a document-wide ID; 0 means none given yet.
class OFDKIT_API COFD_Base : public CCA_Object {
public:
  COFD_Base() : m_dwID(0) {}
  COFD_Base(const COFD_Base&) = default;
  COFD_Base(COFD_Base&&) = default;
  COFD_Base& operator=(const COFD_Base&) = default;
  COFD_Base& operator=(COFD_Base&&) = default;

  unsigned int GetID() const { return m_dwID; }
  void SetID(unsigned int id) { m_dwID = id; }

protected:
  unsigned int m_dwID;
};

#endif
