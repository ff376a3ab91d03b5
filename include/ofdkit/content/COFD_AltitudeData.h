#ifndef OFDKIT_CONTENT_COFD_ALTITUDEDATA_H
#define OFDKIT_CONTENT_COFD_ALTITUDEDATA_H

#include "ofdkit/base/CCA_GRect.h"
#include "ofdkit/content/COFD_Measure.h"
#include "ofdkit/foundation/CCA_ArrayTemplate.h"

class COFD_MultiMedia;
class COFD_Page;
class ICA_StreamReader;
class ICA_XMLNode;

// The altitude grid of a geographic measure: an Image multimedia resource
// holding a TIFF raster of width x height cells that covers the rectangle
// Bounds of the page (given as fractions of the measure's boundary). The
// cells' values come from a host wrapper made from the TIFF bytes; without
// one the data answers no altitude. Made with the global allocator; a
// geographic measure owns its data.
class OFDKIT_API COFD_AltitudeData {
public:
  explicit COFD_AltitudeData(COFD_Page* page);
  ~COFD_AltitudeData();
  COFD_AltitudeData(const COFD_AltitudeData&) = delete;
  COFD_AltitudeData& operator=(const COFD_AltitudeData&) = delete;

  // The data of an Altitude element for the measure's boundary; null only for
  // a null element (or when memory runs out). A grid is set up when its Datas
  // names a resource and a positive Width and Height; its cells are answered
  // when the resource's stream can be read and the host makes a wrapper.
  static COFD_AltitudeData* Load(ICA_XMLNode* element, COFD_Page* page, CCA_GRect boundary);
  // A new detached Altitude element (prefix "ofd") holding Datas; null for
  // null data.
  static ICA_XMLNode* CreateXmlNode(const COFD_AltitudeData* data);

  // Sets up the grid of the multimedia resource with that ID, width x height
  // cells over unitBounds (the whole boundary when null or without a pair),
  // its cells answered by a wrapper the host makes from the bytes. 0 for ID 0
  // or a size that is not positive (no grid then), and when bytes are given
  // but no wrapper is had; 1 otherwise (without bytes the grid has no cells).
  int SetAltitudeData(CCA_GRect boundary, unsigned int id, const unsigned char* data, int size, int width, int height,
                      CCA_ArrayTemplate<float>* unitBounds);
  // The same for an Image multimedia resource holding a TIFF raster, the
  // size taken from the TIFF; 0 for null media, media of another type, a
  // stream that cannot be read or does not decode as TIFF with a size.
  int SetAltitudeData(CCA_GRect boundary, COFD_MultiMedia* media, CCA_ArrayTemplate<float>* unitBounds);
  // The same for a TIFF raster given as a stream: it is stored as a new
  // stream of a document resource file with a new Image multimedia resource
  // naming it, whose grid is then set up. 0, and nothing stored, for a
  // stream that does not decode as TIFF with a size, for data on no page of
  // a document and when the media cannot be made; 0 with both stored when no
  // wrapper answers the cells.
  int SetAltitudeData(CCA_GRect boundary, ICA_StreamReader* stream, CCA_ArrayTemplate<float>* unitBounds);

  // The cell's altitude from the wrapper; 0 without one.
  int GetAltitude(int column, int row, double& altitude) const;
  // The altitude of the cell under a page point inside Bounds.
  int GetAltitude(double x, double y, double& altitude) const;

  // The grid's multimedia resource, owned by its container; null when the ID
  // names none that is loaded.
  COFD_MultiMedia* GetAltitudeResource() const { return m_pResource; }
  const CCA_ArrayTemplate<float>& GetUnitBounds() const { return m_UnitBounds; }
  // 1 when a wrapper answers the cells.
  int GetDataType() const { return m_pGridWrapper ? 1 : 0; }
  const OFD_MeasureUnit& GetUnit() const { return m_Unit; }

  // Whether the grid was set up anew since it was read or last written.
  int IsModified() const { return m_bModified; }
  void SetModified(int modified) { m_bModified = modified; }

protected:
  // The image size a TIFF stream's header declares (both 0 when it declares
  // none); 1 when both are positive. The stream's position is left alone.
  static int CalcTifSize(ICA_StreamReader* stream, int& width, int& height);
  void CalcFactor();

private:
  // Drops the grid: wrapper, resource, ID, unit bounds and size.
  void ResetGrid();
  // Takes the grid's geometry: 1 set up, 0 for a size that is not positive,
  // -1 (and no grid) when memory ran out.
  // The grid's resource is the media given, else the one of that ID.
  int SetGrid(const CCA_GRect& boundary, unsigned int id, int width, int height,
              const CCA_ArrayTemplate<float>* unitBounds, COFD_MultiMedia* media = nullptr);
  // What every SetAltitudeData form ends with.
  int SetUp(const CCA_GRect& boundary, unsigned int id, COFD_MultiMedia* media, const unsigned char* data,
            int64_t size, int width, int height, const CCA_ArrayTemplate<float>* unitBounds);
  void MakeWrapper(const unsigned char* data, int64_t size);

  IOFD_GeoWrapper* m_pGridWrapper;
  OFD_MeasureUnit m_Unit;
  CCA_ArrayTemplate<float> m_UnitBounds;
  CCA_GRect m_Boundary;
  CCA_GRect m_Bounds;
  int m_nWidth;
  int m_nHeight;
  float m_fFactorX;
  float m_fFactorY;
  COFD_MultiMedia* m_pResource;
  // Kept as read, so that a resource not loaded yet is still written back.
  unsigned int m_nResourceID;
  COFD_Page* m_pPage;
  int m_bModified;
};

#endif
