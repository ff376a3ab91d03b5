#ifndef OFDKIT_BASE_ICA_XMLDOC_H
#define OFDKIT_BASE_ICA_XMLDOC_H

#include "ofdkit/base/ICA_XMLNode.h"

// An XML document owning its elements. Any change to its tree marks it
// modified until SetModified(0); parsing and serialising mark nothing.
//
// A document starts with one holder. Retain adds one, so that an object
// keeping elements of a document can outlive the document's owner; Release
// drops one and frees the document with the last.
class OFDKIT_API ICA_XMLDoc {
public:
  virtual ~ICA_XMLDoc();
  virtual void Retain() = 0;
  virtual void Release() = 0;
  virtual ICA_XMLNode* GetRoot() const = 0;
  // Takes the node (detaching it from wherever it was); the old root is parked.
  virtual void SetRoot(ICA_XMLNode* root) = 0;
  virtual int IsModified() const = 0;
  virtual void SetModified(int modified) = 0;
};

// Serialises the document as UTF-8 with the XML declaration into a new memory
// reader owned by the caller; null on failure.
OFDKIT_API ICA_StreamReader* CA_CreateReaderFromXMLDoc(ICA_XMLDoc* doc);

#endif
