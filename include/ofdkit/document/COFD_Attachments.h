#ifndef OFDKIT_DOCUMENT_COFD_ATTACHMENTS_H
#define OFDKIT_DOCUMENT_COFD_ATTACHMENTS_H

#include "ofdkit/base/CCA_Object.h"
#include "ofdkit/base/CCA_String.h"
#include "ofdkit/foundation/CCA_ArrayTemplate.h"

class COFD_Document;
class ICA_StreamReader;
class ICA_XMLDoc;
class ICA_XMLNode;

// One Attachment element of the attachments part: getters read the element
// at every call and setters write it at once.
class OFDKIT_API COFD_Attachment : public CCA_Object {
public:
  explicit COFD_Attachment(ICA_XMLNode* element);
  COFD_Attachment(const COFD_Attachment& other) = default;
  COFD_Attachment& operator=(const COFD_Attachment& other) = default;

  ICA_XMLNode* GetXMLNode() const { return m_pElement; }
  // Given by COFD_Attachments::AddAttachment; 0 when absent.
  unsigned int GetID() const;
  // Name, else the FileLoc text after an "Attachments/" or "Attachs/" prefix.
  CCA_WString GetName() const;
  void SetName(const wchar_t* name);
  // Format, else the FileLoc extension.
  CCA_WString GetFormat() const;
  void SetFormat(const wchar_t* format);
  // CreationDate, else Date.
  CCA_String GetDate() const;
  // Writes CreationDate.
  void SetDate(const char* date);
  CCA_String GetModDate() const;
  void SetModDate(const char* date);
  // 0 when absent.
  float GetSize() const;
  void SetSize(float size);
  // 1 when absent.
  int GetVisible() const;
  void SetVisible(int visible);
  // "none" when absent.
  CCA_WString GetUsage() const;
  // "none" in any case writes nothing.
  void SetUsage(const wchar_t* usage);
  // The FileLoc text, relative to the attachments part; empty without one.
  CCA_String GetFileLoc() const;
  // FileLoc made relative to the document's attachments part; without an
  // attachments list the FileLoc element gets no text.
  void SetFileLoc(COFD_Document* document, const char* location);
  // Stores the reader's bytes at "<document dir>/Attachs/<name>.<extension>"
  // (a free numbered name when that is taken), registers the location and
  // points FileLoc at it. The reader stays the caller's. Name and extension
  // are one file name each ("/", "\" and ":" become "_"); "." or ".." as a name,
  // an extension or the two joined gives 0. 1 on success.
  int SetFile(COFD_Document* document, const char* name, const char* extension, ICA_StreamReader* reader,
              int dataOption);

private:
  ICA_XMLNode* m_pElement;
};

// A document's attachments part, loaded on request; the list owns its XML
// document and its attachment objects.
class OFDKIT_API COFD_Attachments : public CCA_Object {
public:
  // reference: the Document.xml element whose text names the part. Nothing
  // is read until Load.
  COFD_Attachments(COFD_Document* document, ICA_XMLNode* reference);
  ~COFD_Attachments();
  COFD_Attachments(const COFD_Attachments&) = delete;
  COFD_Attachments& operator=(const COFD_Attachments&) = delete;

  // Reads the part once: 1 when loaded, 0 otherwise (a missing part sets
  // error bit 128 and may be tried again; a root outside the OFD namespace
  // sets error bit 1 and loads).
  int Load();
  int IsLoaded() const { return m_bLoaded; }
  COFD_Document* GetDocument() const { return m_pDocument; }
  // The full location of the part; set by the first Load.
  CCA_String GetFileLoc() const { return m_FileLoc; }

  int CountAttachments() const { return m_Attachments.GetSize(); }
  // Null outside 0 .. count - 1; the list keeps ownership.
  COFD_Attachment* GetAttachment(int index) const;
  // A new Attachment element with a new ID, and its object; null before
  // loading or when it cannot be made.
  COFD_Attachment* AddAttachment();
  // Removes the entry's element and its object, and its file when that is a
  // part of the document's own that no other Attachment element names (not
  // OFD.xml, a Document.xml, a version or index part, nor anything outside
  // the document's directory). Nothing outside the list.
  void RemoveAttachment(int index);

  // The part's XML document is marked changed (0 before loading).
  int IsModified() const;
  // Writes the part when it is marked changed.
  void FlushToPackage();

private:
  // An Attachment element of the part names the file at the location.
  bool IsFileNamed(const CCA_String& location) const;

  ICA_XMLNode* m_pRoot;
  int m_bLoaded;
  COFD_Document* m_pDocument;
  ICA_XMLNode* m_pReference;
  ICA_XMLDoc* m_pXMLDoc;
  CCA_String m_FileLoc;
  CCA_ArrayTemplate<COFD_Attachment*> m_Attachments;
};

#endif
