#ifndef OFDKIT_DOCUMENT_COFD_COMMONDATA_H
#define OFDKIT_DOCUMENT_COFD_COMMONDATA_H

#include "ofdkit/base/CCA_GRect.h"
#include "ofdkit/base/CCA_String.h"

class COFD_ColorSpace;
class ICA_XMLNode;

// The boxes of a page area; any other value stands for the PhysicalBox.
enum OFD_PageBoxType : int {
  OFD_PAGEBOX_PHYSICAL = 0,
  OFD_PAGEBOX_APPLICATION = 1,
  OFD_PAGEBOX_CONTENT = 2,
  OFD_PAGEBOX_BLEED = 3,
  OFD_PAGEBOX_CROP = 4,
};

// A thin wrapper over the CommonData element of a Document.xml: getters read
// the element at each call, setters create a missing child and write at once.
// The element belongs to its XML document, whose modified flag records changes.
class OFDKIT_API COFD_CommonData {
public:
  explicit COFD_CommonData(ICA_XMLNode* element) : m_pElement(element) {}

  ICA_XMLNode* GetXMLNode() const { return m_pElement; }

  // 0 without a MaxUnitID child.
  int GetMaxUnitID();
  // A missing MaxUnitID is inserted as the first child.
  void SetMaxUnitID(int id);

  // 1 with the box read when the PageArea holds that box, else 0.
  int GetPageBox(OFD_PageBoxType type, CCA_GRect& box);
  void SetPageArea(OFD_PageBoxType type, const CCA_GRect& box);

  int GetPublicResCount() const;
  // Empty past the last PublicRes.
  CCA_String GetPublicRes(int index) const;
  int GetDocumentResCount() const;
  CCA_String GetDocumentRes(int index) const;
  int GetTemplatePageCount();
  ICA_XMLNode* GetTemplatePage(int index);

  // The colour loader reads DefaultCS itself and the document adds template
  // pages itself, so these three do nothing.
  COFD_ColorSpace* GetDefaultCS() { return nullptr; }
  void SetDefaultCS(COFD_ColorSpace*) {}
  void AddTemplatePage(ICA_XMLNode*) {}

private:
  ICA_XMLNode* m_pElement;
};

#endif
