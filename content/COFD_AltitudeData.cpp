/*
 * Lays a grid of altitudes over a rectangle of a page and answers the altitude of a cell or a
 * point. A boundary and optional relative bounds fix the grid's place and its cells-per-unit
 * factors; a wrapper made from the raster bytes then supplies the values. Load and CreateXmlNode
 * read and write the XML form. The SetAltitudeData overloads replace the grid through SetUp, and
 * those given media or a stream first take the size from the TIFF header. Point lookups need both
 * factors and wrapper and report failure without them.
 */
#include "ofdkit/content/COFD_AltitudeData.h"

#include <climits>
#include <new>
#include <vector>

#include "base/core/CA_ReleasePtr.h"
#include "content/OFD_MeasurePairs.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/CA_Image.h"
#include "ofdkit/base/CCA_CodecFactory.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/content/COFD_MultiMedia.h"
#include "ofdkit/content/COFD_Page.h"
#include "ofdkit/content/COFD_Res.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/foundation/OFD_NumberText.h"

namespace {

// The whole content of a stream: in place when it holds it in memory, else
// read into `copy`; null when it cannot be had.
const uint8_t* StreamBytes(ICA_StreamReader* stream, std::vector<uint8_t>& copy) {
  // The bytes belong to the stream here and to `copy` otherwise, so both must outlive the use of
  // the pointer.
  if (const uint8_t* bytes = stream->GetData()) return bytes;
  const int64_t size = stream->GetSize();
  // An empty stream gives null, and so does one over INT_MAX bytes, the largest size MakeWrapper
  // can pass on as an int.
  if (size <= 0 || size > INT_MAX) return nullptr;
  copy.resize(size_t(size));
  return stream->ReadBlockAt(copy.data(), 0, copy.size()) == copy.size() ? copy.data() : nullptr;
}

// The integer part of a cell position, kept inside 0 .. count - 1.
int CellIndex(double position, int count) {
  // The negated test also sends NaN to cell 0. With a count of 50, position 12.9 gives 12, while
  // 50.0 and 1e12 both give 49. The count must be at least 1.
  if (!(position > 0)) return 0;
  return position >= count ? count - 1 : int(position);
}

}  // namespace

COFD_AltitudeData::COFD_AltitudeData(COFD_Page* page)
    : m_pGridWrapper(nullptr),
      m_Unit(OFD_MEASUREUNIT_METRE),
      m_nWidth(0),
      m_nHeight(0),
      m_fFactorX(0),
      m_fFactorY(0),
      m_pResource(nullptr),
      m_nResourceID(0),
      m_pPage(page),
      m_bModified(0) {}

COFD_AltitudeData::~COFD_AltitudeData() {
  // Only the wrapper is released; the page and the media are borrowed.
  if (m_pGridWrapper) m_pGridWrapper->Release(1);
}

// A missing or zero ResourceID, or a grid without cells, still gives an object, but one that has
// no wrapper and answers no lookup. Null is kept for a missing element and for failures.
COFD_AltitudeData* COFD_AltitudeData::Load(ICA_XMLNode* element, COFD_Page* page, CCA_GRect boundary) {
  if (!element) return nullptr;
  COFD_AltitudeData* data = new (std::nothrow) COFD_AltitudeData(page);
  if (!data) return nullptr;
  ICA_XMLNode* datas = element->GetElement("Datas");
  const char* resource = datas ? datas->FindAttr("ResourceID") : nullptr;
  if (!resource || !*resource) return data;
  const unsigned int id = OFD_GetIDAttr(datas, "ResourceID");
  if (id == 0) return data;
  const char* text = datas->FindAttr("Bounds");
  CCA_ArrayTemplate<float> bounds = OFD_MeasureNumbers(text);
  // Bounds that fail OFD_IsWholeList are treated like a failed SetGrid. SetGrid has to run before
  // the stream is loaded, since it is what finds m_pResource.
  const int set = OFD_IsWholeList(text, bounds) ? data->SetGrid(boundary, id, datas->GetAttrInteger("Width"),
                                                                datas->GetAttrInteger("Height"), &bounds)
                                                : -1;
  // Data that lost its Bounds to memory running out is not handed out.
  if (set < 0) {
    delete data;
    return nullptr;
  }
  if (set == 0) return data;
  CA_ReleasePtr<ICA_StreamReader> stream(data->m_pResource ? data->m_pResource->LoadStream() : nullptr);
  if (stream) data->MakeWrapper(stream->GetData(), stream->GetSize());
  return data;
}

ICA_XMLNode* COFD_AltitudeData::CreateXmlNode(const COFD_AltitudeData* data) {
  if (!data) return nullptr;
  ICA_XMLNode* element = CCA_Context::Get()->GetXMLFactory()->CreateXMLNode("Altitude", nullptr, "ofd");
  ICA_XMLNode* datas = element ? OFD_AppendElement(element, "Datas") : nullptr;
  if (!datas) return element;
  if (data->m_nResourceID) datas->SetAttrInteger("ResourceID", data->m_nResourceID);
  // The relative pairs are written as they were given, not the page rectangle worked out from
  // them, so that Load can apply them to a boundary again.
  if (data->m_UnitBounds.GetSize()) datas->SetAttrValue("Bounds", OFD_ArrayToString(data->m_UnitBounds, 0));
  datas->SetAttrInteger("Width", data->m_nWidth);
  datas->SetAttrInteger("Height", data->m_nHeight);
  return element;
}

// Drops the wrapper together with the placement, so that old values are not read through new
// factors. SetGrid relies on m_UnitBounds being empty, since it leaves that list alone when given
// no pairs.
void COFD_AltitudeData::ResetGrid() {
  if (m_pGridWrapper) m_pGridWrapper->Release(1);
  m_pGridWrapper = nullptr;
  m_pResource = nullptr;
  m_nResourceID = 0;
  m_UnitBounds.RemoveAll();
  m_nWidth = m_nHeight = 0;
  m_Bounds = CCA_GRect();
  m_fFactorX = m_fFactorY = 0;
}

// Places the grid and works out its factors, but makes no wrapper. Returns 1 when placed, 0 when
// there are no cells, and -1 when the bounds could not be taken, after clearing everything. On 0
// the ID and the media found stay set.
int COFD_AltitudeData::SetGrid(const CCA_GRect& boundary, unsigned int id, int width, int height,
                               const CCA_ArrayTemplate<float>* unitBounds, COFD_MultiMedia* media) {
  m_nResourceID = id;
  m_pResource = media ? media : m_pPage ? m_pPage->LoadMultiMediaByID(id) : nullptr;
  // A grid without cells, or with a negative count of them, has nothing to answer.
  if (width <= 0 || height <= 0) return 0;
  if (unitBounds && unitBounds->GetSize() >= 2 && !OFD_TakePairs(m_UnitBounds, *unitBounds)) {
    ResetGrid();
    return -1;
  }
  m_nWidth = width;
  m_nHeight = height;
  m_Boundary = boundary;
  const int pairs = m_UnitBounds.GetSize() / 2;
  if (pairs == 0) {
    m_Bounds = boundary;
  } else {
    // The pairs are points relative to the boundary, and the rectangle around them is used, so
    // their order does not matter. With left 10 and width 200, x values of 0.75 and 0.25 give the
    // page range 60 to 160.
    float minX = m_UnitBounds[0], maxX = minX, minY = m_UnitBounds[1], maxY = minY;
    for (int i = 1; i < pairs; ++i) {
      const float x = m_UnitBounds[2 * i];
      const float y = m_UnitBounds[2 * i + 1];
      if (x < minX) minX = x;
      if (x > maxX) maxX = x;
      if (y < minY) minY = y;
      if (y > maxY) maxY = y;
    }
    const float w = boundary.Width();
    const float h = boundary.Height();
    m_Bounds =
        CCA_GRect(boundary.left + minX * w, boundary.top + minY * h, boundary.left + maxX * w, boundary.top + maxY * h);
  }
  // Reads m_Bounds, m_nWidth and m_nHeight, so it comes after all three are set.
  CalcFactor();
  return 1;
}

void COFD_AltitudeData::MakeWrapper(const unsigned char* data, int64_t size) {
  IOFD_GeoWrapperFactory* factory = COFD_Measure::GetGeoWrapperFactory();
  // Callers see a failure only as m_pGridWrapper staying null. The pointer is overwritten below,
  // so an earlier wrapper must have been released first, as ResetGrid does.
  if (!factory || !data || size <= 0 || size > INT_MAX) return;
  m_pGridWrapper = factory->CreateWrapper(nullptr, data, int(size));
}

int COFD_AltitudeData::CalcTifSize(ICA_StreamReader* stream, int& width, int& height) {
  width = height = 0;
  ICA_ImageDecoder* decoder =
      stream ? CCA_Context::Get()->GetCodecFactory()->CreateImageDecoder(CA_IMAGE_TIFF) : nullptr;
  if (!decoder) return 0;
  // Both sizes are zeroed on failure, so the result is 0 whatever the decoder wrote into them.
  if (!decoder->ReadHeader(stream, width, height)) width = height = 0;
  decoder->Release();
  return width > 0 && height > 0 ? 1 : 0;
}

void COFD_AltitudeData::CalcFactor() {
  const float width = m_Bounds.Width();
  const float height = m_Bounds.Height();
  // The factors are cells per page unit: 50 columns over a width of 100 give 0.5. A rectangle
  // without area gives 0, which avoids dividing by zero and makes point lookups fail.
  if (width > 0 && height > 0) {
    m_fFactorX = float(m_nWidth) / width;
    m_fFactorY = float(m_nHeight) / height;
  } else {
    m_fFactorX = m_fFactorY = 0;
  }
}

int COFD_AltitudeData::SetAltitudeData(CCA_GRect boundary, unsigned int id, const unsigned char* data, int size,
                                       int width, int height, CCA_ArrayTemplate<float>* unitBounds) {
  return SetUp(boundary, id, nullptr, data, size, width, height, unitBounds);
}

int COFD_AltitudeData::SetUp(const CCA_GRect& boundary, unsigned int id, COFD_MultiMedia* media,
                             const unsigned char* data, int64_t size, int width, int height,
                             const CCA_ArrayTemplate<float>* unitBounds) {
  // Set even when the new grid is then refused, because the old one is gone by that time.
  m_bModified = 1;
  ResetGrid();
  if (id == 0 || SetGrid(boundary, id, width, height, unitBounds, media) <= 0) return 0;
  // Placement without data counts as success, though lookups still return 0; data that yields no
  // wrapper counts as failure.
  if (!data || size <= 0) return 1;
  MakeWrapper(data, size);
  return m_pGridWrapper ? 1 : 0;
}

int COFD_AltitudeData::SetAltitudeData(CCA_GRect boundary, COFD_MultiMedia* media,
                                       CCA_ArrayTemplate<float>* unitBounds) {
  // These checks come before SetUp, so a refusal here leaves the current grid as it was.
  if (!media || media->GetMMType() != OFD_MULTIMEDIA_IMAGE) return 0;
  CA_ReleasePtr<ICA_StreamReader> stream(media->LoadStream());
  int width = 0, height = 0;
  if (!stream || !CalcTifSize(stream.get(), width, height)) return 0;
  return SetUp(boundary, media->GetID(), media, stream->GetData(), stream->GetSize(), width, height, unitBounds);
}

int COFD_AltitudeData::SetAltitudeData(CCA_GRect boundary, ICA_StreamReader* stream,
                                       CCA_ArrayTemplate<float>* unitBounds) {
  int width = 0, height = 0;
  if (!stream || !CalcTifSize(stream, width, height)) return 0;
  std::vector<uint8_t> copy;
  const uint8_t* bytes = StreamBytes(stream, copy);
  COFD_Document* document = m_pPage ? m_pPage->GetDocument() : nullptr;
  COFD_Res* file = document ? document->PrepareResToAdd(1, 0, 0) : nullptr;
  // The media first, so that a stream is stored only for media that name it;
  // both go into that document resource file.
  COFD_MultiMedia* media = file ? COFD_MultiMedia::Create(document, 0) : nullptr;
  if (!media) return 0;
  CCA_String location = file->AddStream_AN("image", "tif", stream, CA_ZIP_DEFLATE);
  // Nothing was stored, so the new media entry is taken back; the current grid has not been
  // touched yet.
  if (location.IsEmpty()) {
    file->RemoveMultiMedia(media);
    return 0;
  }
  media->SetMMType(OFD_MULTIMEDIA_IMAGE);
  media->SetMediaFile(location);
  return SetUp(boundary, media->GetID(), media, bytes, stream->GetSize(), width, height, unitBounds);
}

int COFD_AltitudeData::GetAltitude(int column, int row, double& altitude) const {
  // The caller's altitude is left unchanged when 0 is returned.
  if (!m_pGridWrapper) return 0;
  altitude = m_pGridWrapper->GetAltitude(column, row);
  return 1;
}

int COFD_AltitudeData::GetAltitude(double x, double y, double& altitude) const {
  if (!m_pGridWrapper || m_fFactorX == 0 || m_fFactorY == 0 || !m_Bounds.PtInRect(float(x), float(y))) return 0;
  // Rounding may carry a point at the far edge one cell past the grid; the
  // cell is chosen before the conversion to int, which could overflow.
  const double column = (x - m_Bounds.left) * m_fFactorX;
  const double row = (y - m_Bounds.top) * m_fFactorY;
  // With bounds starting at x 60 and a factor of 0.5, x = 85 gives (85 - 60) * 0.5 = 12.5, which
  // is column 12.
  return GetAltitude(CellIndex(column, m_nWidth), CellIndex(row, m_nHeight), altitude);
}
