#ifndef OFDKIT_TESTS_DOCUMENT_DOCUMENTFIXTURE_H
#define OFDKIT_TESTS_DOCUMENT_DOCUMENTFIXTURE_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ofdkit/document/COFD_Document.h"
#include "support/DocumentPackageFixture.h"

namespace doc_test {

using ofdkit_test::kOFDNamespace;

// The DocRoot of a DocBody whose Document.xml is at Doc_0/Document.xml.
const char kDocRoot[] = "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>";

// "/OFD.xml" with one DocBody holding the given children.
std::string OFDXml(const std::string& docBody);
// A Document.xml (root Document) holding the given children.
std::string DocumentXml(const std::string& body, const std::string& prefix = "ofd",
                        const std::string& uri = kOFDNamespace);
// A resource file (root Res) holding the given children.
std::string ResXml(const std::string& body, const std::string& baseLoc = "Res", const std::string& prefix = "ofd",
                   const std::string& uri = kOFDNamespace);
// A Pages element with one Page per ID, content at Pages/Page_<i>/Content.xml.
std::string PagesXml(const std::vector<unsigned>& ids);

// Runs body(t) on that many threads, let go together so that their first
// requests meet, and waits for all of them.
void RunAtOnce(int threads, const std::function<void(int)>& body);

// A document exposing what the tests look into.
class TestDocument : public COFD_Document {
public:
  using COFD_Document::AddResources;
  using COFD_Document::CreateFormForLoc;
  using COFD_Document::CreateResForLoc;
  using COFD_Document::FindRes;
  using COFD_Document::FlushResources;
  using COFD_Document::GetPageLoc;
  using COFD_Document::GetResource;
  using COFD_Document::GetResourceDir;
  using COFD_Document::IsResourcesModified;
  using COFD_Document::MakeLocForNextPage;
  using COFD_Document::MakeLocForNextRes;
  using COFD_Document::MakeForm;
  using COFD_Document::MakeLocForNextTemplate;
  using COFD_Document::RemoveResCache;
  CCA_ObjMap<CCA_String, ICA_XMLNode*>& StringIDs() { return m_StringIDMap; }
  CCA_Map<ICA_XMLNode*, COFD_Res*>& ElementFiles() { return m_NodeToResMap; }
  CCA_ArrayTemplate<COFD_Res*>& MemoryFiles() { return m_MemResList; }
  CCA_ArrayTemplate<COFD_Res*>& Files() { return m_ResList; }
};

using LoadedDocument = ofdkit_test::LoadedDocumentOf<TestDocument>;

}  // namespace doc_test

#endif
