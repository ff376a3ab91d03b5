// Every XML part of the real-file corpus, against Python's ElementTree.
#include <zlib.h>

#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "XMLTestSupport.h"
#include "ZipTestSupport.h"

using namespace xml_test;

namespace {

// Per XML member: CRC and size of its bytes, then the element count, the
// attribute count (namespace declarations aside), the leaf count and the
// CRC-32 of the leaves' texts joined by NUL bytes.
const char* kElementTreeListing = R"PY(
import sys, zipfile, re, zlib
import xml.etree.ElementTree as ET
z = zipfile.ZipFile(sys.argv[1])
for i in z.infolist():
    if i.is_dir() or not i.filename.lower().endswith('.xml'):
        continue
    data = z.read(i)
    # ElementTree is namespace-aware: give "<:name" tags a declared prefix.
    data = re.sub(rb'<(/?):', rb'<\1x', data)
    data = re.sub(rb'xmlns:=(["\'])[^"\']*\1', rb'xmlns:x="urn:x"', data)
    root = ET.fromstring(data)
    elements = attrs = 0
    leaves = []
    for e in root.iter():
        elements += 1
        attrs += len(e.attrib)
        if len(e) == 0:
            leaves.append(e.text or '')
    blob = '\0'.join(leaves).encode('utf-8')
    print(i.CRC, i.file_size, elements, attrs, len(leaves), zlib.crc32(blob))
)PY";

// One side of the comparison for a part, filled from a line of the Python listing and again by
// Count. Count leaves textCrc alone, because the checksum needs the joined texts of the whole
// tree.
struct Facts {
  long elements = 0;
  long attrs = 0;
  long leaves = 0;
  uint32_t textCrc = 0;
};

// Visits a node before its children, the order of root.iter(), so both sides join the leaf texts
// alike. Declarations are skipped by name, since this parser keeps them as attributes while
// ElementTree leaves them out.
void Count(ICA_XMLNode* node, Facts& facts, std::string& texts) {
  ++facts.elements;
  for (int i = 0; i < node->CountAttrs(); ++i) {
    std::string name = Str(node->GetAttrName(i));
    if (name != "xmlns" && name.compare(0, 6, "xmlns:") != 0) ++facts.attrs;
  }
  if (!node->CountChildren()) {
    // The separator goes before each leaf but the first, as join does: leaves "a", "" and "b" give
    // a, NUL, NUL, b, so even an empty leaf shows in the checksum.
    if (facts.leaves++) texts += '\0';
    texts += Str(node->GetText());
  }
  for (int i = 0; i < node->CountChildren(); ++i) Count(node->GetChild(i), facts, texts);
}

bool IsXMLName(const std::string& name) {
  // Shorter names must go first, or size() - 4 would wrap around.
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = (char)std::tolower((unsigned char)c);
  return tail == ".xml";
}

TEST(XMLCorpusTest, EveryPartParsesAsElementTreeReadsItAndWritesBackStably) {
  OFDKIT_REQUIRE_CORPUS();
  int parts = 0;
  for (const std::string& path : ofdkit_test::CorpusFiles()) {
    SCOPED_TRACE(path);
    int status = 0;
    std::string listing = ziptest::RunPython(kElementTreeListing, path, &status);
    ASSERT_EQ(status, 0) << listing;
    // Keyed by content, not name. Identical parts of one package each keep an entry, so the size
    // still matches the number of parts checked, and whichever entry find returns holds the same
    // facts.
    std::multimap<std::pair<uint32_t, uint64_t>, Facts> expected;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      uint32_t crc;
      uint64_t size;
      Facts facts;
      fields >> crc >> size >> facts.elements >> facts.attrs >> facts.leaves >> facts.textCrc;
      expected.emplace(std::make_pair(crc, size), facts);
    }

    ziptest::ParsedZip zip(ofdkit_test::ReadFileBytes(path));
    ASSERT_EQ(zip.Result(), 0);
    int checked = 0;
    __CA_POSITION* position = zip.Zip()->GetStartPosition();
    while (position) {
      CCA_String name;
      ICA_ZipEntry* entry = zip.Zip()->GetNextEntry(position, name);
      if (!entry || entry->IsExcluded() || !IsXMLName(name.ToStdString())) continue;
      SCOPED_TRACE(name.c_str());
      bool ok = false;
      ziptest::Bytes bytes = ziptest::EntryData(entry, &ok);
      ASSERT_TRUE(ok);
      DocPtr doc = Parse(ziptest::ToString(bytes));
      ASSERT_TRUE(doc);
      // Building the tree must not count as an edit.
      EXPECT_FALSE(doc->IsModified());

      Facts facts;
      std::string texts;
      Count(doc->GetRoot(), facts, texts);
      facts.textCrc = (uint32_t)crc32(0, reinterpret_cast<const Bytef*>(texts.data()), (uInt)texts.size());
      auto it = expected.find({entry->GetCRC(), entry->GetLength()});
      ASSERT_NE(it, expected.end());
      EXPECT_EQ(facts.elements, it->second.elements);
      EXPECT_EQ(facts.attrs, it->second.attrs);
      EXPECT_EQ(facts.leaves, it->second.leaves);
      EXPECT_EQ(facts.textCrc, it->second.textCrc);

      // The output is not held against the part's own bytes, as comments and the placement of
      // mixed text are lost in parsing. What must hold is that one more round changes nothing.
      const std::string written = Write(doc.get());
      DocPtr reread = Parse(written);
      ASSERT_TRUE(reread);
      EXPECT_EQ(Write(reread.get()), written);
      ++checked;
    }
    // Catches a part that only one side took for XML.
    EXPECT_EQ(checked, (int)expected.size());
    parts += checked;
  }
  // Without this, a corpus with no XML in it would pass unnoticed.
  EXPECT_GT(parts, 0);
}

}  // namespace
