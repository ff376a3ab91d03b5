// Altitude data of geographic measures: a 10 x 10 TIFF grid written with
// libtiff, answered cell by cell through a host wrapper made from its bytes,
// set up directly or read from an Altitude element whose resource lives in
// the document; its Bounds and cell arithmetic, and its element written back.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "MeasureFixture.h"
#include "PageFixture.h"
#include "base/core/CA_TestHooks.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "base/core/CA_ReleasePtr.h"
#include "ofdkit/content/COFD_AltitudeData.h"
#include "ofdkit/content/COFD_MultiMedia.h"
#include "ofdkit/content/COFD_Viewport.h"
#include "ofdkit/base/CCA_ZipFactory.h"
#include "ofdkit/package/COFD_Package.h"
#include "support/TestSupport.h"

using measure_test::ElementText;
using measure_test::ExampleXml;
using measure_test::Floats;
using measure_test::Gcs;
using measure_test::kGeogWkt;
using measure_test::LoadMeasure;
using measure_test::MeasureXml;
using measure_test::Values;
using ofdkit_test::ScopedGeoServices;

namespace {

constexpr int kGridSide = 10;

// The altitude of a cell of the test grid.
float CellValue(int column, int row) { return float(100 * row + column) + 0.5f; }

// A single-band 32-bit float TIFF of the test grid, written by libtiff.
std::vector<uint8_t> GridTiff(int width = kGridSide, int height = kGridSide) {
  // libtiff writes to a file here, in a temporary directory, and the finished bytes are read back.
  // The tests then work from memory.
  const std::string path = ofdkit_test::MakeTempDir() + "/grid.tif";
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  // An empty vector reports the failure. Callers have to check for it, as SetUp does.
  if (!tif) return {};
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 32);
  // Without this tag TIFF readers take samples as unsigned integers. Together with the 32 bits it
  // must match the float line buffers used here and in TiffCell.
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // Each row is a strip of its own, so a reader can fetch one row without going through those
  // before it.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
  std::vector<float> line(width);
  for (int row = 0; row < height; ++row) {
    // Cell (5, 2) gets 100 * 2 + 5 + 0.5 = 205.5. With fewer than 100 columns no two cells share a
    // value, so mixing up column and row shows at once.
    for (int column = 0; column < width; ++column) line[column] = CellValue(column, row);
    TIFFWriteScanline(tif, line.data(), row, 0);
  }
  // Closing writes the TIFF directory, so the file is complete only after this and must not be
  // read earlier.
  TIFFClose(tif);
  return ofdkit_test::ReadFileBytes(path);
}

// libtiff reading from memory, as a host's grid service would.
struct MemoryTiff {
  // Borrowed: the vector must outlive the TIFF handle opened on it.
  const std::vector<uint8_t>* bytes;
  // The read position. SeekProc does not limit it, so it may lie beyond the end of the bytes.
  toff_t at = 0;
};

tsize_t ReadProc(thandle_t handle, tdata_t buffer, tsize_t size) {
  auto* in = static_cast<MemoryTiff*>(handle);
  // This must come before the subtraction below, which is unsigned: with a position past the end
  // it would wrap to a huge count and the copy would run out of the buffer.
  if (in->at >= in->bytes->size()) return 0;
  // Near the end fewer bytes are given than asked for: with 10 left and 16 wanted, 10 are copied
  // and 10 is returned.
  size_t count = std::min<size_t>(size_t(size), in->bytes->size() - in->at);
  std::memcpy(buffer, in->bytes->data() + in->at, count);
  in->at += count;
  return tsize_t(count);
}
// The handle is opened for reading only, so nothing is ever accepted for writing.
tsize_t WriteProc(thandle_t, tdata_t, tsize_t) { return 0; }
toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  auto* in = static_cast<MemoryTiff*>(handle);
  // SEEK_SET needs no case of its own: the offset is then already the position. The new position
  // is returned, as libtiff expects.
  if (whence == SEEK_CUR) offset += in->at;
  if (whence == SEEK_END) offset += in->bytes->size();
  in->at = offset;
  return offset;
}
// Nothing to free: the bytes and the MemoryTiff belong to the caller.
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t handle) { return static_cast<MemoryTiff*>(handle)->bytes->size(); }
// Returning 0 says that the data cannot be mapped, which makes libtiff read through ReadProc
// instead.
int MapProc(thandle_t, tdata_t*, toff_t*) { return 0; }
void UnmapProc(thandle_t, tdata_t, toff_t) {}

// Answers one cell by opening the TIFF anew, so no state is kept between calls. A TIFF that does
// not open, a cell outside the grid and a row that cannot be read all give -1, which no cell of
// the test grid holds.
double TiffCell(const std::vector<uint8_t>& bytes, int column, int row) {
  MemoryTiff in{&bytes};
  TIFF* tif = TIFFClientOpen("grid", "r", &in, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc, UnmapProc);
  if (!tif) return -1;
  // Starting from 0 means that a size tag which is not there leaves an empty grid, and the range
  // check below then refuses every cell.
  uint32_t width = 0, height = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  double value = -1;
  std::vector<float> line(width);
  // The signs are checked before the casts, since -1 as uint32_t would be a very large number. The
  // range check also guards line[column], which has just width entries.
  if (column >= 0 && row >= 0 && uint32_t(column) < width && uint32_t(row) < height &&
      TIFFReadScanline(tif, line.data(), uint32_t(row), 0) == 1)
    value = line[column];
  TIFFClose(tif);
  return value;
}

// Exposes the TIFF header reading.
class TiffSizing : public COFD_AltitudeData {
public:
  using COFD_AltitudeData::CalcTifSize;
};

// Each test starts with a fresh grid and its own geo services. The wrappers these hand out answer
// through TiffCell, so altitudes come from the real TIFF bytes, and the factory's counters show
// whether each wrapper is given back.
class Altitude : public ::testing::Test {
protected:
  void SetUp() override {
    tiff = GridTiff();
    ASSERT_FALSE(tiff.empty());
    services.factory.altitudeOf = TiffCell;
  }
  // Altitude data over the boundary 0 0 100 100 with the grid's bytes.
  COFD_AltitudeData* Grid(const std::vector<float>& unitBounds) {
    // The caller owns the result and either passes it to a measure or puts it in a unique_ptr.
    auto* data = new COFD_AltitudeData(nullptr);
    CCA_ArrayTemplate<float> bounds = Floats(unitBounds);
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
    // nothing.
    EXPECT_EQ(data->SetAltitudeData(CCA_GRect(0, 0, 100, 100), 7, tiff.data(), int(tiff.size()), kGridSide, kGridSide,
                                    &bounds),
              1);
    return data;
  }

  ScopedGeoServices services;
  // The fixture keeps these bytes for the whole test, so the grids set up from them can go on
  // using the pointer.
  std::vector<uint8_t> tiff;
};

}  // namespace

TEST_F(Altitude, PagePointsPickTheirCellOfTheGrid) {
  auto loaded = LoadMeasure(ExampleXml());
  ASSERT_NE(loaded.measure, nullptr);
  // The measure takes over the data, which is why it is not deleted here.
  loaded.geo()->SetAltitudeData(Grid({0, 0, 1, 1}));
  const struct {
    double x, y;
    int column, row;
  } cells[] = {{0, 0, 0, 0}, {55, 23, 5, 2}, {9.99, 10, 0, 1}, {99.99, 99.99, 9, 9}, {50, 0.5, 5, 0}};
  for (const auto& c : cells) {
    // The coordinates are passed in variables that the call could change, so copies are used and x
    // is compared with the original afterwards.
    double x = c.x, y = c.y, altitude = -1;
    ASSERT_EQ(loaded.geo()->GetAltitude(x, y, altitude), 1) << c.x << "," << c.y;
    EXPECT_DOUBLE_EQ(altitude, CellValue(c.column, c.row)) << c.x << "," << c.y;
    EXPECT_EQ(x, c.x);
  }
  // The right and bottom edges lie outside the grid (as PtInRect has it),
  // though they are on the map.
  double x = 100, y = 50, altitude = -1;
  EXPECT_EQ(loaded.geo()->CheckPtInMap(x, y), 1);
  EXPECT_EQ(loaded.geo()->GetAltitude(x, y, altitude), 0);
  // A refused point leaves the caller's altitude as it was.
  EXPECT_EQ(altitude, -1);
  x = 150;
  EXPECT_EQ(loaded.geo()->GetAltitude(x, y, altitude), 0);
}

TEST_F(Altitude, BoundsPlaceTheGridInsideTheBoundary) {
  // The corners are given in reverse and with a fifth number. Only the first four are kept, in the
  // order given, and the grid still covers the area from (50, 50) to (100, 100).
  std::unique_ptr<COFD_AltitudeData> data(Grid({1, 1, 0.5, 0.5, 0.75}));
  EXPECT_EQ(Values(data->GetUnitBounds()), (std::vector<float>{1, 1, 0.5, 0.5}));
  EXPECT_EQ(data->GetDataType(), 1);
  EXPECT_EQ(data->GetUnit(), OFD_MEASUREUNIT_METRE);
  double altitude = -1;
  // Cells are 5 mm on a side from (50, 50).
  ASSERT_EQ(data->GetAltitude(76.0, 51.0, altitude), 1);
  EXPECT_DOUBLE_EQ(altitude, CellValue(5, 0));
  EXPECT_EQ(data->GetAltitude(25.0, 25.0, altitude), 0);
  // Whole numbers pick the overload that takes a column and a row, so this is cell (3, 4) and not
  // a point. That is why points are written as 50.0 and not 50 in these calls.
  ASSERT_EQ(data->GetAltitude(3, 4, altitude), 1);
  EXPECT_DOUBLE_EQ(altitude, CellValue(3, 4));

  // Bounds without width: no factor, no altitude.
  std::unique_ptr<COFD_AltitudeData> flat(Grid({0.5, 0, 0.5, 1}));
  EXPECT_EQ(flat->GetAltitude(50.0, 50.0, altitude), 0);
  // No Bounds pair: the grid covers the boundary.
  std::unique_ptr<COFD_AltitudeData> whole(Grid({0.3}));
  EXPECT_TRUE(whole->GetUnitBounds().GetSize() == 0);
  ASSERT_EQ(whole->GetAltitude(95.0, 5.0, altitude), 1);
  EXPECT_DOUBLE_EQ(altitude, CellValue(9, 0));
}

TEST_F(Altitude, GridSetUpRefusesWhatCannotAnswer) {
  COFD_AltitudeData data(nullptr);
  const unsigned char* bytes = tiff.data();
  const int size = int(tiff.size());
  const CCA_GRect box(0, 0, 100, 100);
  double altitude = -1;
  // Resource ID 0 stands for no resource, and a side of the grid must be greater than 0.
  EXPECT_EQ(data.SetAltitudeData(box, 0, bytes, size, 10, 10, nullptr), 0) << "no resource";
  EXPECT_EQ(data.SetAltitudeData(box, 7, bytes, size, 0, 10, nullptr), 0);
  EXPECT_EQ(data.SetAltitudeData(box, 7, bytes, size, 10, -10, nullptr), 0);
  EXPECT_EQ(data.GetDataType(), 0);
  // Without bytes the grid is set up but has no cells to answer.
  EXPECT_EQ(data.SetAltitudeData(box, 7, nullptr, 0, 10, 10, nullptr), 1);
  EXPECT_EQ(data.GetDataType(), 0);
  EXPECT_EQ(data.GetAltitude(50.0, 50.0, altitude), 0);
  EXPECT_EQ(data.GetAltitude(1, 1, altitude), 0);
  // The host's factory now gives no wrapper, which makes the whole set-up fail.
  services.factory.refuse = true;
  EXPECT_EQ(data.SetAltitudeData(box, 7, bytes, size, 10, 10, nullptr), 0);
  services.factory.refuse = false;
  ASSERT_EQ(data.SetAltitudeData(box, 7, bytes, size, 10, 10, nullptr), 1);
  EXPECT_EQ(services.factory.wrappersAlive, 1);
  // A new set-up gives the old wrapper back first.
  ASSERT_EQ(data.SetAltitudeData(box, 8, bytes, size, 10, 10, nullptr), 1);
  EXPECT_EQ(services.factory.wrappersAlive, 1);
  // A refused set-up of this form also drops the grid that was there. The form taking a multimedia
  // resource differs: it keeps the old grid when it refuses, as
  // GridOfAMultimediaResourceTakesItsSizeFromTheTiff shows.
  EXPECT_EQ(data.SetAltitudeData(box, 0, bytes, size, 10, 10, nullptr), 0);
  EXPECT_EQ(services.factory.wrappersAlive, 0);
  // Nothing of resource 7 or 8 is left over: the sizes are back at 0 and there is no ResourceID to
  // write.
  EXPECT_EQ(ElementText(COFD_AltitudeData::CreateXmlNode(&data)),
            "<ofd:Altitude><ofd:Datas Width=\"0\" Height=\"0\"/></ofd:Altitude>");
}

TEST_F(Altitude, GridWritesItsDatas) {
  EXPECT_EQ(COFD_AltitudeData::CreateXmlNode(nullptr), nullptr);
  std::unique_ptr<COFD_AltitudeData> data(Grid({0, 0.5, 1, 1}));
  EXPECT_EQ(
      ElementText(COFD_AltitudeData::CreateXmlNode(data.get())),
      "<ofd:Altitude><ofd:Datas ResourceID=\"7\" Bounds=\"0 0.5 1 1\" Width=\"10\" Height=\"10\"/></ofd:Altitude>");
}

namespace {

// A document whose DocumentRes holds MultiMedia 7 over Res/grid.tif.
std::vector<ofdkit_test::ZipFixtureEntry> GridPackage(const std::vector<uint8_t>& tiff, const std::string& mediaFile) {
  auto entries = page_test::OnePage(ofdkit_test::OFDPart("Page",
                                                         "<ofd:Area><ofd:PhysicalBox>0 0 100 100"
                                                         "</ofd:PhysicalBox></ofd:Area>"),
                                    "<ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes>");
  // With BaseLoc "Res" a MediaFile of "grid.tif" names the part Doc_0/Res/grid.tif.
  entries.push_back({"Doc_0/DocumentRes.xml",
                     ofdkit_test::OFDPart("Res",
                                          "<ofd:MultiMedias><ofd:MultiMedia ID=\"7\" Type=\"Image\"><ofd:MediaFile>" +
                                              mediaFile + "</ofd:MediaFile></ofd:MultiMedia></ofd:MultiMedias>",
                                          " BaseLoc=\"Res\"")});
  // Stored under this name whatever mediaFile says, so passing "missing.tif" gives a resource that
  // exists but whose stream does not.
  entries.push_back({"Doc_0/Res/grid.tif", std::string(tiff.begin(), tiff.end())});
  return entries;
}

// The Part's example with an Altitude child holding the Datas.
std::string AltitudeXml(const std::string& datas) {
  std::string xml = ExampleXml(kGeogWkt);
  // Searching from the end finds the closing tag of the measure itself, so the Altitude becomes
  // its last child.
  xml.insert(xml.rfind("</ofd:Measure>"), "<ofd:Altitude>" + datas + "</ofd:Altitude>");
  return xml;
}

}  // namespace

TEST_F(Altitude, MeasureReadsItsGridFromTheDocumentsResource) {
  page_test::LoadedDocument loaded(GridPackage(tiff, "grid.tif"));
  ASSERT_EQ(loaded.result, 0);
  page_test::TestPage page;
  ASSERT_EQ(page.LoadPage(loaded.document.get(), loaded->GetPage(0)), 1);

  const std::string datas = "<ofd:Datas ResourceID=\"7\" Bounds=\"0 0 1 1\" Width=\"10\" Height=\"10\"/>";
  // The page has to be passed in: it is the way from ResourceID 7 to the document's resource and
  // its stream.
  auto measure = LoadMeasure(AltitudeXml(datas), CCA_GRect(0, 0, 100, 100), &page);
  ASSERT_NE(measure.measure, nullptr);
  ASSERT_EQ(measure.geo()->HasAltitudeData(), 1);
  EXPECT_EQ(measure.geo()->GetAltitudeData()->GetDataType(), 1);
  double x = 55, y = 23, altitude = -1;
  ASSERT_EQ(measure.geo()->GetAltitude(x, y, altitude), 1);
  EXPECT_DOUBLE_EQ(altitude, CellValue(5, 2));
  EXPECT_EQ(loaded.ErrorBits() & OFD_PARSE_PARTMISSING, 0);
  // The Datas element must come back exactly as it was read, attribute order included. The search
  // stops before the closing tag of Altitude.
  EXPECT_NE(ElementText(COFD_Measure::CreateXmlMode(measure.measure.get())).find("<ofd:Altitude>" + datas),
            std::string::npos);
}

TEST_F(Altitude, GridThatCannotBeReadKeepsItsDatas) {
  page_test::LoadedDocument loaded(GridPackage(tiff, "missing.tif"));
  ASSERT_EQ(loaded.result, 0);
  page_test::TestPage page;
  ASSERT_EQ(page.LoadPage(loaded.document.get(), loaded->GetPage(0)), 1);
  // The two cases differ in what is still known: a resource whose stream is gone can be returned,
  // an unknown ID gives null.
  struct Case {
    std::string datas;
    COFD_MultiMedia* resource;
  } cases[] = {
      // The stream is missing.
      {"<ofd:Datas ResourceID=\"7\" Bounds=\"0 0 1 1\" Width=\"10\" Height=\"10\"/>", loaded->LoadMultiMediaByID(7)},
      // No resource of that ID.
      {"<ofd:Datas ResourceID=\"99\" Bounds=\"0 0 0.5 1\" Width=\"10\" Height=\"10\"/>", nullptr},
  };
  // If the resource were null as well, the first case would no longer test anything different from
  // the second.
  ASSERT_NE(cases[0].resource, nullptr);
  for (const Case& c : cases) {
    const std::string& datas = c.datas;
    auto measure = LoadMeasure(AltitudeXml(datas), CCA_GRect(0, 0, 100, 100), &page);
    ASSERT_NE(measure.measure, nullptr);
    ASSERT_EQ(measure.geo()->HasAltitudeData(), 1) << datas;
    // The data exists but has no grid. It must remember ID, Bounds and size all the same, or
    // writing the measure would lose them.
    EXPECT_EQ(measure.geo()->GetAltitudeData()->GetDataType(), 0) << datas;
    EXPECT_EQ(measure.geo()->GetAltitudeData()->GetAltitudeResource(), c.resource) << datas;
    double x = 55, y = 23, altitude = -1;
    EXPECT_EQ(measure.geo()->GetAltitude(x, y, altitude), 0) << datas;
    EXPECT_NE(ElementText(COFD_Measure::CreateXmlMode(measure.measure.get())).find("<ofd:Altitude>" + datas),
              std::string::npos)
        << datas;
  }
  // The bit is set in the document by the failed read of the stream, while the test with a stream
  // that is there finds it clear.
  EXPECT_EQ(loaded.ErrorBits() & OFD_PARSE_PARTMISSING, int(OFD_PARSE_PARTMISSING));
  // Each measure ended with its pass of the loop, and its wrappers must have gone with it.
  EXPECT_EQ(services.factory.wrappersAlive, 0);
}

TEST_F(Altitude, AltitudeWithoutAUsableResourceHasNoGrid) {
  // In turn: no Datas, one without attributes, an empty ID, ID 0, no Height, and a negative Width.
  const std::string cases[] = {
      "",
      "<ofd:Datas/>",
      "<ofd:Datas ResourceID=\"\" Width=\"10\" Height=\"10\"/>",
      "<ofd:Datas ResourceID=\"0\" Width=\"10\" Height=\"10\"/>",
      "<ofd:Datas ResourceID=\"7\" Width=\"10\"/>",
      "<ofd:Datas ResourceID=\"7\" Width=\"-3\" Height=\"10\"/>",
  };
  for (const std::string& datas : cases) {
    auto measure = LoadMeasure(AltitudeXml(datas));
    ASSERT_NE(measure.measure, nullptr) << datas;
    // The Altitude child alone is enough for the measure to have data, even when it is empty.
    // Whether it can answer is a separate question, answered by GetDataType.
    ASSERT_EQ(measure.geo()->HasAltitudeData(), 1) << datas;
    EXPECT_EQ(measure.geo()->GetAltitudeData()->GetDataType(), 0) << datas;
    double x = 50, y = 50, altitude = -1;
    EXPECT_EQ(measure.geo()->GetAltitude(x, y, altitude), 0) << datas;
  }
  // The Part's example has no Altitude child: no data at all.
  auto plain = LoadMeasure(ExampleXml());
  EXPECT_EQ(plain.geo()->HasAltitudeData(), 0);
}

TEST_F(Altitude, TiffHeaderGivesTheGridSize) {
  struct StreamRelease {
    // Readers are given back with Release and not deleted, so unique_ptr needs this deleter.
    void operator()(ICA_StreamReader* stream) const { stream->Release(); }
  };
  using StreamPtr = std::unique_ptr<ICA_StreamReader, StreamRelease>;
  // Unequal sides, so that width and height cannot be swapped unnoticed.
  const std::vector<uint8_t> wide = GridTiff(7, 3);
  ASSERT_FALSE(wide.empty());
  StreamPtr stream(ICA_StreamReader::CreateMemoryStreamReader(wide.data(), wide.size()));
  int width = -1, height = -1;
  ASSERT_EQ(TiffSizing::CalcTifSize(stream.get(), width, height), 1);
  EXPECT_EQ(width, 7);
  EXPECT_EQ(height, 3);
  // Sizing puts the stream back at its start, so the same stream can then be read in full.
  EXPECT_EQ(stream->GetPosition(), 0);

  const std::string notTiff = "\x89PNG\r\n\x1a\n and more bytes that are no image";
  // Another image format, a TIFF cut off after its 8-byte header and so without a directory, and
  // no bytes at all.
  const std::vector<std::vector<uint8_t>> refused = {
      std::vector<uint8_t>(notTiff.begin(), notTiff.end()),
      std::vector<uint8_t>(wide.begin(), wide.begin() + 8),
      {},
  };
  for (const auto& bytes : refused) {
    StreamPtr bad(ICA_StreamReader::CreateMemoryStreamReader(bytes.data(), bytes.size()));
    // Set to -1 first, to show that a refusal sets both to 0 and does not just leave them alone.
    width = height = -1;
    EXPECT_EQ(TiffSizing::CalcTifSize(bad.get(), width, height), 0) << bytes.size();
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
  }
  width = height = -1;
  EXPECT_EQ(TiffSizing::CalcTifSize(nullptr, width, height), 0);
  EXPECT_EQ(width, 0);
}

TEST_F(Altitude, RunningOutOfMemoryLeavesNoHalfGrid) {
  CCA_ArrayTemplate<float> bounds = Floats({0.5, 0.5, 1, 1});
  bool complete = false;
  // Each pass allows one more allocation than the last, so the set-up is made to fail at one point
  // after another until it gets through.
  for (long budget = 0; budget < 50 && !complete; ++budget) {
    COFD_AltitudeData data(nullptr);
    int result;
    {
      // The inner scope ends the failures before the data is written out, because writing needs
      // allocations too.
      CA_ScopedAllocationFailure failing(budget);
      result = data.SetAltitudeData(CCA_GRect(0, 0, 100, 100), 7, tiff.data(), int(tiff.size()), kGridSide, kGridSide,
                                    &bounds);
    }
    // Done after failures as well: data whose set-up broke off must still be in a state that can
    // be written and destroyed.
    const std::string written = ElementText(COFD_AltitudeData::CreateXmlNode(&data));
    if (result == 1) {
      EXPECT_EQ(written,
                "<ofd:Altitude><ofd:Datas ResourceID=\"7\" Bounds=\"0.5 0.5 1 1\" Width=\"10\" "
                "Height=\"10\"/></ofd:Altitude>");
      double altitude = -1;
      // The Bounds put the grid at (50, 50) with cells of 5, so (76, 51) is column 5 of row 0,
      // with the value 5.5.
      ASSERT_EQ(data.GetAltitude(76.0, 51.0, altitude), 1) << budget;
      EXPECT_DOUBLE_EQ(altitude, CellValue(5, 0));
      complete = true;
    } else {
      EXPECT_EQ(data.GetDataType(), 0) << budget;
    }
  }
  // Without this the test would pass even if all 50 budgets failed.
  EXPECT_TRUE(complete);
  EXPECT_EQ(services.factory.wrappersAlive, 0);
}

TEST_F(Altitude, GridOfAMultimediaResourceTakesItsSizeFromTheTiff) {
  page_test::LoadedDocument loaded(GridPackage(tiff, "grid.tif"));
  ASSERT_EQ(loaded.result, 0);
  page_test::TestPage page;
  ASSERT_EQ(page.LoadPage(loaded.document.get(), loaded->GetPage(0)), 1);
  COFD_MultiMedia* media = page.LoadMultiMediaByID(7);
  ASSERT_NE(media, nullptr);

  // This form needs data that belongs to a page. No size is passed: the 10 by 10 in the element
  // written below comes from the TIFF header.
  COFD_AltitudeData data(&page);
  CCA_ArrayTemplate<float> bounds = Floats({0, 0, 1, 1});
  const CCA_GRect box(0, 0, 100, 100);
  ASSERT_EQ(data.SetAltitudeData(box, media, &bounds), 1);
  EXPECT_EQ(data.GetAltitudeResource(), media);
  EXPECT_EQ(data.GetDataType(), 1);
  double altitude = -1;
  ASSERT_EQ(data.GetAltitude(55.0, 23.0, altitude), 1);
  EXPECT_DOUBLE_EQ(altitude, CellValue(5, 2));
  EXPECT_EQ(ElementText(COFD_AltitudeData::CreateXmlNode(&data)),
            "<ofd:Altitude><ofd:Datas ResourceID=\"7\" Bounds=\"0 0 1 1\" Width=\"10\" Height=\"10\"/></ofd:Altitude>");

  // Media that cannot give a grid are refused, and the grid there stays.
  EXPECT_EQ(data.SetAltitudeData(box, static_cast<COFD_MultiMedia*>(nullptr), &bounds), 0);
  // The type is checked before the content: the stream is still a good TIFF here, yet audio is
  // refused. The type is then set back, so that the next refusal can only come from the file.
  media->SetMMType(OFD_MULTIMEDIA_AUDIO);
  EXPECT_EQ(data.SetAltitudeData(box, media, &bounds), 0);
  media->SetMMType(OFD_MULTIMEDIA_IMAGE);
  media->SetMediaFile("/Doc_0/Res/missing.tif");
  EXPECT_EQ(data.SetAltitudeData(box, media, &bounds), 0);
  EXPECT_EQ(data.GetDataType(), 1);
  // Still the one wrapper of the first set-up: the three refusals neither dropped it nor left
  // another behind.
  EXPECT_EQ(services.factory.wrappersAlive, 1);
}

TEST_F(Altitude, GridOfAStreamIsStoredAsNewMultimedia) {
  page_test::LoadedDocument loaded(GridPackage(tiff, "grid.tif"));
  ASSERT_EQ(loaded.result, 0);
  page_test::TestPage page;
  ASSERT_EQ(page.LoadPage(loaded.document.get(), loaded->GetPage(0)), 1);
  CA_ReleasePtr<ICA_StreamReader> stream(ICA_StreamReader::CreateMemoryStreamReader(tiff.data(), tiff.size()));

  COFD_AltitudeData data(&page);
  // No Bounds, so the grid covers the whole boundary.
  ASSERT_EQ(data.SetAltitudeData(CCA_GRect(0, 0, 100, 100), stream.get(), nullptr), 1);
  COFD_MultiMedia* media = data.GetAltitudeResource();
  ASSERT_NE(media, nullptr);
  // The bytes equal those of resource 7, but a resource of its own is made and not the existing
  // one reused.
  EXPECT_NE(media->GetID(), 7u);
  EXPECT_EQ(media->GetMMType(), OFD_MULTIMEDIA_IMAGE);
  // The new resource is known to the document: looking up its ID gives the same object.
  EXPECT_EQ(page.LoadMultiMediaByID(media->GetID()), media);
  const std::string location = media->GetMediaFile().ToStdString();
  // rfind from position 0 tests for a prefix. Only the fixed start and the ending are checked,
  // since the part between is chosen when the image is stored.
  EXPECT_EQ(location.rfind("/Doc_0/Res/image_", 0), 0u) << location;
  EXPECT_EQ(location.substr(location.size() - 4), ".tif");
  const std::string stored = loaded.opened.Read(location.c_str());
  EXPECT_EQ(stored, std::string(tiff.begin(), tiff.end()));
  double altitude = -1;
  // 99 / 10 is 9.9 in both directions, so this is the last cell, (9, 9), with the value 909.5.
  ASSERT_EQ(data.GetAltitude(99.0, 99.0, altitude), 1);
  EXPECT_DOUBLE_EQ(altitude, CellValue(9, 9));

  // A stream that is no TIFF, or data on no page, stores nothing.
  const std::string notTiff = "no image at all";
  CA_ReleasePtr<ICA_StreamReader> bad(
      ICA_StreamReader::CreateMemoryStreamReader(reinterpret_cast<const uint8_t*>(notTiff.data()), notTiff.size()));
  // Taken before the refused calls. The same resource part and the same number of entries
  // afterwards show that nothing was added to the package.
  const std::string resources = loaded.opened.Read("/Doc_0/DocumentRes.xml");
  const int parts = loaded.package()->GetZip()->GetEntryCount();
  EXPECT_EQ(data.SetAltitudeData(CCA_GRect(0, 0, 100, 100), bad.get(), nullptr), 0);
  COFD_AltitudeData alone(nullptr);
  // The stream is the good TIFF from above, so only the absence of a page can be the reason for
  // the refusal.
  EXPECT_EQ(alone.SetAltitudeData(CCA_GRect(0, 0, 100, 100), stream.get(), nullptr), 0);
  EXPECT_EQ(loaded.package()->GetZip()->GetEntryCount(), parts);
  EXPECT_EQ(loaded.opened.Read("/Doc_0/DocumentRes.xml"), resources);
}

TEST_F(Altitude, PageAnswersAltitudeThroughTheViewportUnderThePoint) {
  auto entries = GridPackage(tiff, "grid.tif");
  // The page content is replaced by a larger page, 210 by 297, whose viewport covers just 100 by
  // 100. That leaves points such as x = 150 on the page but outside the viewport.
  for (auto& entry : entries)
    if (entry.name == "Doc_0/Pages/Page_0/Content.xml")
      entry.data = ofdkit_test::OFDPart(
          "Page",
          "<ofd:Area><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox><ofd:Viewports><ofd:Viewport Boundary=\"0 0 100 "
          "100\"><ofd:Measure Type=\"GEO\" GPTS=\"30 110 40 120\" LPTS=\"0 0 1 1\">" +
              Gcs(kGeogWkt) +
              "<ofd:Altitude><ofd:Datas ResourceID=\"7\" Bounds=\"0 0 1 1\" Width=\"10\" Height=\"10\"/>"
              "</ofd:Altitude></ofd:Measure></ofd:Viewport></ofd:Viewports></ofd:Area>");
  {
    // The inner scope destroys page and document before the last two checks, which need all
    // wrappers to have been given back.
    page_test::LoadedDocument loaded(entries);
    ASSERT_EQ(loaded.result, 0);
    page_test::TestPage page;
    ASSERT_EQ(page.LoadPage(loaded.document.get(), loaded->GetPage(0)), 1);
    ASSERT_EQ(page.ParseContents(), 1);
    ASSERT_EQ(page.GetViewportCount(), 1);
    double x = 55, y = 23, altitude = -1;
    ASSERT_EQ(page.GetAltitude(x, y, altitude), 1);
    EXPECT_DOUBLE_EQ(altitude, CellValue(5, 2));
    x = 150;
    EXPECT_EQ(page.GetAltitude(x, y, altitude), 0) << "no viewport there";
    EXPECT_EQ(services.factory.wrappersAlive, 2) << "the system's and the grid's";
  }
  EXPECT_EQ(services.factory.wrappersAlive, 0);
  EXPECT_EQ(services.factory.utility.ringsAlive, 0);
}
