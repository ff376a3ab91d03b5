// A signature works out the document version it covers on first use, while
// several threads may ask at once. scripts/test.sh also runs this under
// ThreadSanitizer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DocumentFixture.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/document/COFD_Version.h"
#include "ofdkit/security/COFD_Signature.h"
#include "ofdkit/security/COFD_Signatures.h"
#include "support/DocumentPackageFixture.h"

using ofdkit_test::DocumentWith;
using ofdkit_test::LoadedOFDDocument;
using ofdkit_test::OFDPart;
using ofdkit_test::OneDocOFDXml;

namespace {

// Checks that eight threads asking the signatures of one freshly loaded document for the version
// they cover all get the same, right answer. A package is built in memory with two document
// versions and a list of signatures that refer to the second version's root. The test loads it,
// confirms which version is loaded, then lets the threads query the shared signature objects
// together. Answers go into a shared vector and are compared only after the threads have run.
constexpr int kThreads = 8;

// Versions 0 and 2, the latter loaded; each signature covers version 2's
// Document.xml.
std::vector<ofdkit_test::ZipFixtureEntry> SignedVersionsPackage(int signatures) {
  const std::string pages = "<ofd:Pages><ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_0/Content.xml\"/></ofd:Pages>";
  // The second version has ID 7, list position 1 and Index 2, so an answer of 2 cannot be an ID or
  // a position taken by mistake.
  const std::string versions =
      "<ofd:Versions><ofd:Version ID=\"1\" Index=\"0\" BaseLoc=\"Doc_0/Versions/Version.xml\"/>"
      "<ofd:Version ID=\"7\" Index=\"2\" Current=\"true\" BaseLoc=\"Doc_0/Versions/Version_2.xml\"/></ofd:Versions>";
  std::string list;
  std::string files;
  std::vector<ofdkit_test::ZipFixtureEntry> entries = {
      {"OFD.xml", OneDocOFDXml(versions + "<ofd:Signatures>Doc_0/Signs/Signatures.xml</ofd:Signatures>")},
      {"Doc_0/Document.xml", DocumentWith(pages)},
      {"Doc_0/Document_2.xml", DocumentWith(pages)},
      {"Doc_0/Versions/Version.xml",
       OFDPart("DocVersion", "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>", " ID=\"1\"")}};
  for (int i = 0; i < signatures; ++i) {
    const std::string file = "/Doc_0/Signs/Sign_" + std::to_string(i) + "/Signature.xml";
    list += "<ofd:Signature ID=\"" + std::to_string(i + 1) + "\" BaseLoc=\"Sign_" + std::to_string(i) +
            "/Signature.xml\"/>";
    files += "<ofd:File ID=\"" + std::to_string(10 + i) + "\">" + file + "</ofd:File>";
    // The package entry drops the leading slash that the version's file list keeps:
    // "/Doc_0/Signs/Sign_0/Signature.xml" is stored as "Doc_0/Signs/Sign_0/Signature.xml".
    entries.push_back({file.substr(1), OFDPart("Signature",
                                               "<ofd:SignedInfo><ofd:References><ofd:Reference "
                                               "FileRef=\"/Doc_0/Document_2.xml\"><ofd:CheckValue>AAAA"
                                               "</ofd:CheckValue></ofd:Reference></ofd:References></ofd:SignedInfo>"
                                               "<ofd:SignedValue>SignedValue.dat</ofd:SignedValue>")});
  }
  entries.push_back(
      {"Doc_0/Versions/Version_2.xml",
       OFDPart("DocVersion",
               "<ofd:FileList>" + files + "</ofd:FileList><ofd:DocRoot>/Doc_0/Document_2.xml</ofd:DocRoot>",
               " ID=\"7\"")});
  entries.push_back({"Doc_0/Signs/Signatures.xml", OFDPart("Signatures", list)});
  return entries;
}

}  // namespace

TEST(SignatureConcurrency, ThreadsAskingTheCoveredVersionAgree) {
  constexpr int kSignatures = 4;
  for (int round = 0; round < 10; ++round) {
    // The version is worked out on first use, so each round needs a new document; reusing one
    // would leave only the first round with competing first calls.
    LoadedOFDDocument loaded(SignedVersionsPackage(kSignatures));
    ASSERT_EQ(loaded.result, 0);
    ASSERT_NE(loaded->GetLoadedVersion(), nullptr);
    ASSERT_EQ(loaded->GetLoadedVersion()->GetIndex(), 2);
    COFD_Signatures* list = loaded->GetSignatures();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->CountSignatures(), kSignatures);
    // Each thread writes its own four slots, thread 3 for example 12 to 15, so the vector needs no
    // lock. A slot left at -1 was never filled, and -2 marks a null signature.
    std::vector<int> seen(kThreads * kSignatures, -1);
    doc_test::RunAtOnce(kThreads, [&](int t) {
      // Half the threads walk the list backwards, so that each signature
      // meets several first askers.
      for (int k = 0; k < kSignatures; ++k) {
        // At k = 0 even threads ask for signature 0 and odd ones for signature 3; at k = 1 they
        // ask for 1 and 2.
        const int i = t % 2 ? kSignatures - 1 - k : k;
        COFD_Signature* signature = list->GetSignature(i);
        seen[t * kSignatures + i] = signature ? signature->GetDocumentVersionIndex() : -2;
      }
    });
    // Dividing the slot by kSignatures gives back the thread: slot 13 belongs to thread 3,
    // signature 1.
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], 2) << "thread " << i / kSignatures;
  }
}
