#ifndef OFDKIT_DOCUMENT_COFD_PERMISSIONS_H
#define OFDKIT_DOCUMENT_COFD_PERMISSIONS_H

#include "ofdkit/base/CCA_Object.h"
#include "ofdkit/base/CCA_String.h"

class COFD_Document;
class ICA_XMLNode;

// The rights a document grants, over its Permissions element (or the root of
// a network package's "/Authority" part). Getters read the element at every
// call and setters write at once; nothing in the library enforces the rights.
// Without an element every getter gives its default (GetPrintable 0) and the
// setters do nothing.
class OFDKIT_API COFD_Permissions : public CCA_Object {
public:
  explicit COFD_Permissions(ICA_XMLNode* element);
  COFD_Permissions(const COFD_Permissions& other) = default;
  COFD_Permissions& operator=(const COFD_Permissions& other) = default;

  // The document whose package records invalid boolean texts (error bit 4).
  void SetDocument(COFD_Document* document) { m_pDocument = document; }

  // Each 1 when its child is missing, empty or not a false text.
  int GetEdit() const;
  int GetAnnot() const;
  int GetExport() const;
  int GetSignature() const;
  int GetWatermark() const;
  int GetPrintScreen() const;
  int GetCopyText() const;
  // 0 unless the child holds a true text.
  int GetContentRegist() const;
  // Print's Printable: 1 when Print or the attribute is missing.
  int GetPrintable() const;
  // Print's Copies: -1 when Print or the attribute is missing.
  int GetCopies() const;
  // ValidPeriod's attributes; empty when missing.
  CCA_String GetStartDate() const;
  CCA_String GetEndDate() const;

  // Each finds or appends its child; flags are written "true" or "false".
  void SetEdit(int value);
  void SetAnnot(int value);
  void SetExport(int value);
  void SetSignature(int value);
  void SetWatermark(int value);
  void SetPrintScreen(int value);
  void SetCopyText(int value);
  void SetContentRegist(int value);
  void SetPrintable(int value);
  void SetCopies(int copies);
  void SetStartDate(CCA_String date);
  void SetEndDate(CCA_String date);

private:
  int GetFlag(const char* name, int absent) const;
  void SetFlag(const char* name, int value);
  ICA_XMLNode* FindOrAddChild(const char* name);

  ICA_XMLNode* m_pElement;
  COFD_Document* m_pDocument;
};

#endif
