#ifndef OFDKIT_CONTENT_OFD_PAGEAREASCAN_H
#define OFDKIT_CONTENT_OFD_PAGEAREASCAN_H

#include "ofdkit/base/CCA_GRect.h"

class ICA_StreamReader;

// Stage one of page loading: the boxes and rotation of a content part's Area,
// found by a text scan of the part's start instead of an XML parse.
struct OFD_PageAreaScan {
  // The prefix could not be read, or a long box text could not be copied.
  bool failed = false;
  bool hasPhysical = false;
  bool hasApplication = false;
  bool hasCrop = false;
  bool hasRotate = false;
  CCA_GRect physical;
  CCA_GRect application;
  CCA_GRect crop;
  int rotate = 0;
};

// Scans at most the first 102400 bytes of the stream, read from its current
// position. Only "<ofd:Area>" with no attributes is recognised, and inside it
// "<ofd:PhysicalBox>", "<ofd:ApplicationBox>", "<ofd:CropBox>" and "<ofd:Rotate>".
OFD_PageAreaScan OFD_ScanPageArea(ICA_StreamReader* stream);

#endif
