#ifndef OFDKIT_SECURITY_COFD_EXTENDEDDATA_H
#define OFDKIT_SECURITY_COFD_EXTENDEDDATA_H

#include "ofdkit/base/CCA_Object.h"
#include "ofdkit/base/CCA_String.h"
#include "ofdkit/foundation/CCA_ArrayTemplate.h"
#include "ofdkit/foundation/CCA_Map.h"

class COFD_SecPermissions;

// One parameter of a run-time watermark setting.
struct RTWM_ParamInfo {
  CCA_String Name;
  CCA_String Type;
  CCA_WString Value;
  CCA_WString Text;
};

// One run-time watermark setting for the host viewer.
struct RTWM_SetInfo {
  CCA_String Type;
  CCA_ObjArrayTemplate<RTWM_ParamInfo> Params;
};

// A section's ExtendedData.xml (rights, run-time watermarks, parameters),
// stored encrypted in the section's directory. The section keeps it for its
// location, which EncryptList.xml names.
class OFDKIT_API COFD_ExtendedData : public CCA_Object {
public:
  static COFD_ExtendedData* Create();
  ~COFD_ExtendedData();
  COFD_ExtendedData(const COFD_ExtendedData&) = delete;
  COFD_ExtendedData& operator=(const COFD_ExtendedData&) = delete;

  CCA_String GetExtendedDataLoc() const { return m_Location; }
  void SetExtendedDataLoc(CCA_String location) { m_Location = location; }
  int IsModified() const { return m_bModified; }
  void SetModified(int modified) { m_bModified = modified; }
  // The section's rights; null until security permissions are read.
  COFD_SecPermissions* GetPermissions() const { return m_pPermissions; }

protected:
  COFD_ExtendedData();

private:
  CCA_ObjArrayTemplate<RTWM_SetInfo> m_RunTimeWatermarks;
  COFD_SecPermissions* m_pPermissions;
  CCA_ObjMapObj<CCA_String, CCA_String> m_Parameters;
  CCA_String m_Location;
  int m_bModified;
};

#endif
