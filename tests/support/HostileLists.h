#ifndef OFDKIT_TESTS_SUPPORT_HOSTILELISTS_H
#define OFDKIT_TESTS_SUPPORT_HOSTILELISTS_H

// Packages whose lists name one part thousands of times, as hostile files do,
// for the tests and the benchmarks alike. Header-only and free of the test
// framework: each user zips the entries its own way.
#include <string>
#include <utility>
#include <vector>

namespace hostile_lists {

// Which list repeats its reference.
enum class Recipe {
  // Signature entries whose BaseLoc is the signature list itself.
  SignaturesNamingTheList,
  // Version entries whose DocVersion part is OFD.xml.
  VersionsNamingOFDXml,
  // PublicRes entries naming Document.xml.
  PublicResNamingDocumentXml,
};

struct Entry {
  std::string name;
  std::string data;
};

inline const char* RecipeName(Recipe recipe) {
  switch (recipe) {
    case Recipe::SignaturesNamingTheList:
      return "SignaturesNamingTheList";
    case Recipe::VersionsNamingOFDXml:
      return "VersionsNamingOFDXml";
    case Recipe::PublicResNamingDocumentXml:
      return "PublicResNamingDocumentXml";
  }
  return "";
}

inline std::string OFDElement(const std::string& name, const std::string& children) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:" + name + " xmlns:ofd=\"http://www.ofdspec.org/2016\">" +
         children + "</ofd:" + name + ">";
}

// The package of the recipe with that many repeated references; with none it
// is the same document without them (an empty signature list, no versions, no
// resource entries). The document has one page either way.
inline std::vector<Entry> Package(Recipe recipe, int references) {
  std::string docBody = "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>";
  std::string commonData = "<ofd:MaxUnitID>10</ofd:MaxUnitID>";
  std::vector<Entry> more;
  switch (recipe) {
    case Recipe::SignaturesNamingTheList: {
      docBody += "<ofd:Signatures>Doc_0/Signs/Signatures.xml</ofd:Signatures>";
      std::string list = "<ofd:MaxSignId>" + std::to_string(references) + "</ofd:MaxSignId>";
      for (int i = 1; i <= references; ++i)
        list += "<ofd:Signature ID=\"" + std::to_string(i) + "\" BaseLoc=\"Signatures.xml\"/>";
      more.push_back({"Doc_0/Signs/Signatures.xml", OFDElement("Signatures", list)});
      break;
    }
    case Recipe::VersionsNamingOFDXml: {
      std::string versions;
      for (int i = 0; i < references; ++i)
        versions += "<ofd:Version ID=\"" + std::to_string(i + 1) + "\" Index=\"" + std::to_string(i) +
                    "\" BaseLoc=\"/OFD.xml\"/>";
      if (references > 0) docBody = "<ofd:Versions>" + versions + "</ofd:Versions>" + docBody;
      break;
    }
    case Recipe::PublicResNamingDocumentXml:
      for (int i = 0; i < references; ++i) commonData += "<ofd:PublicRes>Document.xml</ofd:PublicRes>";
      break;
  }
  std::vector<Entry> entries = {
      {"OFD.xml", OFDElement("OFD", "<ofd:DocBody>" + docBody + "</ofd:DocBody>")},
      {"Doc_0/Document.xml",
       OFDElement("Document",
                  "<ofd:CommonData>" + commonData +
                      "</ofd:CommonData><ofd:Pages><ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_0/Content.xml\"/>"
                      "</ofd:Pages>")},
      {"Doc_0/Pages/Page_0/Content.xml", OFDElement("Page", "")},
  };
  for (Entry& entry : more) entries.push_back(std::move(entry));
  return entries;
}

}  // namespace hostile_lists

#endif
