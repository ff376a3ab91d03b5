/*
 * Builds the packages and list texts that the encryption tests open, with parts sealed in a form
 * XorPlugin can undo. Sealed deflates and then XORs, Unsealed reverses both steps, and
 * EncryptedPackage seals the content and the extended data while leaving the list itself plain.
 * The default key of Xor equals the initial key of XorPlugin, so parts sealed here decrypt with an
 * unchanged plug-in.
 */
#include "EncryptFixture.h"

namespace encrypt_test {

// Locations start with a slash, while zip entry names and the list's Path and EPath are written
// without one.
const char kContentLocation[] = "/Doc_0/Pages/Page_0/Content.xml";
const char kStoredLocation[] = "/Doc_0_Sec_0/Doc_0/Pages/Page_0/Content.xml";
const char kContent[] = "<ofd:Page xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:Content/></ofd:Page>";

// XOR with the same key is its own inverse, so one function serves both directions.
std::string Xor(const std::string& data, unsigned char key) {
  std::string out = data;
  for (char& c : out) c = char((unsigned char)c ^ key);
  return out;
}

std::string Sealed(const std::string& plain) { return Xor(ofdkit_test::RawDeflate(plain)); }

std::string Unsealed(const std::string& stored) { return ofdkit_test::RawInflate(Xor(stored)); }

std::string ListXml(const std::string& entries, const std::string& extendedData,
                    const std::string& encryptAttributes) {
  // An empty entries text leaves the Entries element out altogether.
  return "<?xml version=\"1.0\"?><ofd:EncryptList xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:Encrypt" +
         encryptAttributes + "><ofd:ExtendedData>" + extendedData +
         "</ofd:ExtendedData><ofd:EncryptInfo ID=\"3\"><ofd:Provider Name=\"test\"/></ofd:EncryptInfo>" +
         (entries.empty() ? std::string() : "<ofd:Entries>" + entries + "</ofd:Entries>") +
         "</ofd:Encrypt></ofd:EncryptList>";
}

std::vector<ofdkit_test::ZipFixtureEntry> EncryptedPackage(const std::string& listXml,
                                                            std::vector<ofdkit_test::ZipFixtureEntry> more) {
  std::vector<ofdkit_test::ZipFixtureEntry> entries = {
      {"OFD.xml", ofdkit_test::MakeOFDXml(1)},
      {"Doc_0/Document.xml", "<ofd:Document xmlns:ofd=\"http://www.ofdspec.org/2016\"/>"},
      {"EncryptList.xml", listXml},
      {"Doc_0_Sec_0/ExtendedData.xml", Sealed("<ofd:ExtendedData xmlns:ofd=\"http://www.ofdspec.org/2016\"/>")},
      {"Doc_0_Sec_0/Doc_0/Pages/Page_0/Content.xml", Sealed(kContent)},
  };
  entries.insert(entries.end(), more.begin(), more.end());
  return entries;
}

std::string ContentListXml() {
  return ListXml("<ofd:Entry Path=\"Doc_0/Pages/Page_0/Content.xml\" "
                 "EPath=\"Doc_0_Sec_0/Doc_0/Pages/Page_0/Content.xml\"/>");
}

std::vector<ofdkit_test::ZipFixtureEntry> EncryptedPackage() { return EncryptedPackage(ContentListXml()); }

}  // namespace encrypt_test
