#ifndef OFDKIT_DOCUMENT_COFD_VERSION_H
#define OFDKIT_DOCUMENT_COFD_VERSION_H

#include "ofdkit/base/CCA_Object.h"
#include "ofdkit/base/CCA_String.h"
#include "ofdkit/foundation/CCA_ArrayTemplate.h"
#include "ofdkit/foundation/CCA_Map.h"

class COFD_Document;
class COFD_Package;
class COFD_Versions;
class ICA_XMLNode;

// One version of a document: a Version element of its DocBody in OFD.xml.
// Index, ID, Current and BaseLoc live only in that element; the DocVersion
// part it names gives the version's texts, its Document.xml (DocRoot) and the
// list of part files that make it up. Copies share the element, package and
// list and get their own file map.
//
// A version belongs to the list of its DocBody, which the package owns and
// every document of that DocBody shares, so it keeps no document: any of them
// may be destroyed first. It keeps the package and the list instead (both live
// as long as it does), and the operations that read or write its part take the
// document whose lock is held meanwhile.
class OFDKIT_API COFD_Version : public CCA_Object {
public:
  // The package and version list are taken from the document (none without
  // one); the document itself is not kept.
  COFD_Version(COFD_Document* document, ICA_XMLNode* node);

  ICA_XMLNode* GetXMLNode() const { return m_pVersionNode; }

  // Reads the DocVersion part, once; the document (may be null) is the one
  // whose lock is held while the part is read.
  void Load(COFD_Document* document) { _ParseBaseLoc(document); }

  // 0 when the element has no ID.
  unsigned int GetVersionID() const;
  void SetVersionID(unsigned int id);
  // 0 (the original) when the element has no Index.
  int GetIndex() const;
  void SetIndex(int index);
  int IsCurrent() const;
  void SetCurrent(int current);
  // The BaseLoc attribute with a leading "/" added when missing.
  CCA_String GetBaseLoc() const;
  void SetBaseLoc(CCA_String location);

  CCA_WString GetVersion() const { return m_wsVersion; }
  CCA_WString GetName() const { return m_wsName; }
  CCA_WString GetCreationDate() const { return m_wsCreationDate; }
  CCA_String GetDocRoot() const { return m_DocRoot; }
  void SetVersion(CCA_WString version);
  void SetName(CCA_WString name);
  void SetCreationDate(CCA_WString date);
  void SetDocRoot(CCA_String docRoot);

  // Full part location to file ID: the files of this version.
  CCA_ObjMap<CCA_String, unsigned int>& GetFileMap() { return m_FileMap; }
  unsigned int GetMaxRecordID() const { return m_nMaxRecordID; }
  int IsModified() const { return m_bModified; }

  // 0 and no change when the location is listed; otherwise stores it (an ID
  // of 0 takes the next file ID of the version list) and gives 1.
  int AddFileToMap(CCA_String location, unsigned int id);
  void RemoveFileToMap(CCA_String location);
  // Copies every entry of the map in, overwriting existing keys.
  void SetFileMap(CCA_ObjMap<CCA_String, unsigned int>& map);
  // Inherits the base's files except its own Document.xml and DocVersion part.
  void SetBasicVersion(COFD_Version* base);

  // Writes the DocVersion part (made anew when the package has none at
  // BaseLoc); the document (may be null) is the one whose lock is held while
  // the part is read. The mark is cleared once the part is stored.
  void FlushToDocument(COFD_Document* document);

private:
  friend class COFD_Document;
  // How many documents have the version loaded; a copy is loaded by none.
  struct LoadCount {
    int value = 0;
    LoadCount() = default;
    LoadCount(const LoadCount&) {}
    LoadCount& operator=(const LoadCount&) { return *this; }
  };

  void _ParseBaseLoc(COFD_Document* document);
  // Fills the DocVersion root; 0, with the root as it was, when memory runs
  // out before the new file list is whole.
  int _MakeVersionNode(ICA_XMLNode* root);

  ICA_XMLNode* m_pVersionNode;
  COFD_Package* m_pPackage;
  COFD_Versions* m_pVersions;
  int m_bParsed;
  int m_bModified;
  CCA_WString m_wsVersion;
  CCA_WString m_wsName;
  CCA_WString m_wsCreationDate;
  CCA_String m_DocRoot;
  CCA_ObjMap<CCA_String, unsigned int> m_FileMap;
  unsigned int m_nMaxRecordID;
  LoadCount m_Loaders;
};

// The version list of one DocBody, owned by the package and shared by every
// document loaded from that DocBody. The versions are deleted by the package;
// copies share them.
class OFDKIT_API COFD_Versions : public CCA_ArrayTemplate<COFD_Version*> {
public:
  COFD_Versions();

  int GetMaxIndex() const { return m_nMaxIndex; }
  void SetMaxIndex(int index) { m_nMaxIndex = index; }
  // Every file ID and every version ID after the original comes from here.
  unsigned int GetMaxFileID() const { return m_nMaxFileID; }
  void SetMaxFileID(unsigned int id) { m_nMaxFileID = id; }
  // Advances the highest file ID and gives it; 0 once it is the largest ID.
  unsigned int NextFileID();

private:
  int m_nMaxIndex;
  unsigned int m_nMaxFileID;
};

#endif
