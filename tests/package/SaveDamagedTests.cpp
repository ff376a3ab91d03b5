// Saving packages whose zip is damaged: made by Python's zipfile, then
// patched. A save either writes every central entry of the source with its
// compressed bytes and CRC, or fails and writes nothing; the package names
// the parts it could not read.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ofdkit/package/COFD_Package.h"
#include "package/SaveTestSupport.h"
#include "support/PackageFixture.h"
#include "support/TestSupport.h"

using namespace ofdkit_test;

namespace {

// argv: output path, damage. The content part is deflated; the attachment
// is stored, as attachments often are.
const char kMakeFixture[] = R"PY(
import sys, zipfile, struct
path, damage = sys.argv[1], sys.argv[2]
ofd = (b'<?xml version="1.0" encoding="UTF-8"?><ofd:OFD xmlns:ofd="http://www.ofdspec.org/2016" '
       b'DocType="OFD" Version="1.0"><ofd:DocBody><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>'
       b'</ofd:DocBody></ofd:OFD>')
doc = (b'<?xml version="1.0"?><ofd:Document xmlns:ofd="http://www.ofdspec.org/2016"><ofd:CommonData>'
       b'<ofd:MaxUnitID>1</ofd:MaxUnitID></ofd:CommonData><ofd:Pages/></ofd:Document>')
with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('OFD.xml', ofd)
    z.writestr('Doc_0/Document.xml', doc)
    z.writestr('Doc_0/Pages/Page_0/Content.xml', b'<ofd:Page>' + b'<ofd:Layer/>' * 300 + b'</ofd:Page>')
    z.writestr(zipfile.ZipInfo('Doc_0/Attachs/report.bin'), bytes(range(256)) * 8,
               compress_type=zipfile.ZIP_STORED)
    if damage == 'nameless':
        z.writestr(zipfile.ZipInfo(''), b'an entry without a name')
data = bytearray(open(path, 'rb').read())
end = data.rfind(b'PK\x05\x06')
at = struct.unpack_from('<I', data, end + 16)[0]
records = {}
while data[at:at + 4] == b'PK\x01\x02':
    n, m, k = struct.unpack_from('<HHH', data, at + 28)
    records[bytes(data[at + 46:at + 46 + n])] = at
    at += 46 + n + m + k
def local_of(name):
    return struct.unpack_from('<I', data, records[name] + 42)[0]
content, attachment = b'Doc_0/Pages/Page_0/Content.xml', b'Doc_0/Attachs/report.bin'
if damage == 'local-name':
    data[local_of(content) + 30 + 14] ^= 0x20
elif damage == 'stored-local-name':
    data[local_of(attachment) + 30 + len(attachment) - 1] ^= 0x01
elif damage == 'offset-past-end':
    struct.pack_into('<I', data, records[content] + 42, len(data) + 1000)
elif damage == 'size-past-end':
    struct.pack_into('<I', data, records[content] + 20, len(data) * 2)
open(path, 'wb').write(data)
)PY";

// argv: source, output, names left out of the comparison. Every other
// central entry of the source must be in the output with its CRC, method and
// compressed bytes (found through each file's own local header); the output
// must read back whole.
const char kCompare[] = R"PY(
import sys, zipfile, struct
skipped = set(sys.argv[3:])
def entries(path):
    data = open(path, 'rb').read()
    z = zipfile.ZipFile(path)
    found = {}
    for i in z.infolist():
        if i.orig_filename in skipped:
            continue
        n, m = struct.unpack_from('<HH', data, i.header_offset + 26)
        start = i.header_offset + 30 + n + m
        found[i.orig_filename] = (i.CRC, i.compress_type, data[start:start + i.compress_size])
    return z, found
_, source = entries(sys.argv[1])
output_zip, output = entries(sys.argv[2])
lost = [name for name in source if output.get(name) != source[name]]
added = [name for name in output if name not in source]
bad = output_zip.testzip()
print('lost', lost, 'added', added, 'bad', bad)
sys.exit(1 if lost or added or bad else 0)
)PY";

const char kContent[] = "/Doc_0/Pages/Page_0/Content.xml";
const char kAttachment[] = "/Doc_0/Attachs/report.bin";

std::string MakeFixture(const std::string& dir, const std::string& damage) {
  std::string path = dir + "/" + damage + ".ofd";
  int status = 0;
  std::string output = RunPython(kMakeFixture, {path, damage}, &status);
  EXPECT_EQ(status, 0) << output;
  return path;
}

// Empty when the output keeps every entry of the source but the skipped ones.
std::string CompareWithPython(const std::string& source, const std::string& output,
                              std::vector<std::string> skipped = {}) {
  skipped.insert(skipped.begin(), {source, output});
  int status = 0;
  std::string text = RunPython(kCompare, skipped, &status);
  return status == 0 ? std::string() : text;
}

CCA_WString Wide(const std::string& path) { return CCA_WString::FromUTF8(path.c_str()); }

std::vector<std::string> Unreadable(const COFD_Package& package, int missingOnly) {
  CCA_ObjArrayTemplate<CCA_String> locations;
  int count = package.GetUnreadableParts(locations, missingOnly);
  std::vector<std::string> names;
  for (int i = 0; i < locations.GetSize(); ++i) names.push_back(locations[i].ToStdString());
  EXPECT_EQ(count, (int)names.size());
  return names;
}

struct DamageCase {
  const char* damage;
  // The part the package cannot read, if any.
  const char* unreadable;
  bool missing;
};

// A damaged package in a folder of its own, opened, with one new part.
struct OpenedDamaged {
  std::string dir = MakeTempDir();
  std::string source;
  std::vector<uint8_t> original;
  COFD_Package package;
  int opened = -1;

  explicit OpenedDamaged(const char* damage) : source(MakeFixture(dir, damage)), original(ReadFileBytes(source)) {
    opened = package.LoadFromFile(source.c_str(), "", 0);
    WritePart(package, "/Doc_0/New.xml", "<new/>");
  }
  // Whether the folder holds the package file alone.
  bool AloneInItsFolder() const {
    return FolderNames(dir) == std::vector<std::string>{source.substr(dir.size() + 1)};
  }
};

const DamageCase kCases[] = {
    {"local-name", kContent, false},
    {"stored-local-name", kAttachment, false},
    {"nameless", nullptr, false},
    {"offset-past-end", kContent, true},
    {"size-past-end", kContent, true},
};

}  // namespace

TEST(SaveDamaged, UnreadablePartsAreReported) {
  std::string dir = MakeTempDir();
  for (const DamageCase& c : kCases) {
    SCOPED_TRACE(c.damage);
    COFD_Package package;
    ASSERT_EQ(package.LoadFromFile(MakeFixture(dir, c.damage).c_str(), "", 0), 0);
    std::vector<std::string> expected;
    if (c.unreadable) expected.push_back(c.unreadable);
    EXPECT_EQ(Unreadable(package, 0), expected);
    EXPECT_EQ(Unreadable(package, 1), c.missing ? expected : std::vector<std::string>());
    EXPECT_EQ((package.GetErrorCode() & OFD_PARSE_PARTUNREADABLE) != 0, c.unreadable != nullptr);
    EXPECT_EQ(ReadPart(package, "/Doc_0/Document.xml").empty(), false);
  }
}

// Save and SaveAs either keep every central entry of the source or write
// nothing at all: no target, and the package file as it was.
TEST(SaveDamaged, EveryEntryIsKeptOrNothingIsWritten) {
  for (const DamageCase& c : kCases) {
    for (bool inPlace : {false, true}) {
      SCOPED_TRACE(std::string(c.damage) + (inPlace ? ", Save" : ", SaveAs"));
      OpenedDamaged damaged(c.damage);
      ASSERT_EQ(damaged.opened, 0);
      COFD_Package& package = damaged.package;
      std::string before = MakeTempDir() + "/before.ofd";
      WriteFileBytes(before, damaged.original);
      std::string written = inPlace ? damaged.source : damaged.dir + "/saved.ofd";
      auto save = [&] { return inPlace ? package.Save() : package.SaveAs(Wide(written)); };
      if (!c.missing) {
        ASSERT_EQ(save(), 1);
        EXPECT_EQ(CompareWithPython(before, written, {"Doc_0/New.xml"}), "");
        EXPECT_EQ(ReadPart(package, "/Doc_0/New.xml"), "<new/>");
        continue;
      }
      EXPECT_EQ(save(), 0);
      EXPECT_EQ(ReadFileBytes(damaged.source), damaged.original);
      EXPECT_TRUE(damaged.AloneInItsFolder()) << "a target or a temporary file was left";
      EXPECT_EQ(package.GetFilePath(), Wide(damaged.source));
      EXPECT_EQ(package.IsModified(), 1);

      // Once the host removes the part it could not read, or writes it anew,
      // the rest is saved.
      if (inPlace)
        WritePart(package, c.unreadable, "<ofd:Page/>");
      else
        package.RemoveStream(nullptr, c.unreadable, 0);
      EXPECT_TRUE(Unreadable(package, 1).empty());
      ASSERT_EQ(save(), 1);
      EXPECT_EQ(CompareWithPython(before, written, {"Doc_0/New.xml", c.unreadable + 1}), "");
      EXPECT_EQ(ReadPart(package, c.unreadable), inPlace ? "<ofd:Page/>" : "");
    }
  }
}
