// Opens a package from the input, loads its documents and looks every
// indexed ID up as a draw parameter, a colour space and a multimedia
// resource; converts every colour found, writes it back through the colour
// writer and reads the written element again; decodes each image twice (the
// second from the cache) and hands it back.
#include <climits>
#include <cstddef>
#include <cstdint>

#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_Dib.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/content/COFD_Color.h"
#include "ofdkit/content/COFD_ColorSpace.h"
#include "ofdkit/content/COFD_ContentSerialize.h"
#include "ofdkit/content/COFD_DrawParam.h"
#include "ofdkit/content/COFD_MultiMedia.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/package/COFD_Package.h"

namespace {

volatile unsigned int g_sink;

void Convert(const COFD_Color* color) {
  if (!color) return;
  g_sink = g_sink + color->GetColor() + color->GetArgb() + color->GetCMYK() + unsigned(color->IsValidity());
}

// Writes the colour (against the reference when there is one) and reads what
// was written.
void RoundTrip(COFD_Document* document, COFD_Color* color, COFD_Color* reference) {
  if (!color) return;
  Convert(color);
  ICA_XMLNode* element = CCA_Context::Get()->GetXMLFactory()->CreateXMLNode("FillColor");
  if (!element) return;
  COFD_ContentSerialize writer;
  writer.WriteColorInfoToNode(color, element, 1, reference, nullptr);
  COFD_Color reread;
  reread.Load(document, element, color->GetColorSpace());
  Convert(&reread);
  COFD_Color* copy = color->Clone();
  Convert(copy);
  delete copy;
  element->Release();
}

void Walk(COFD_Document* document) {
  COFD_Color* previous = nullptr;
  for (__CA_POSITION* position = document->GetFirstResourcePosition(); position;) {
    unsigned int id = 0;
    ICA_XMLNode* element = nullptr;
    document->GetNextResource(position, id, element);
    if (COFD_DrawParam* drawParam = document->LoadDrawParamByID(id)) {
      g_sink = g_sink + unsigned(drawParam->GetLineWidth()) + unsigned(drawParam->GetDashPattern().GetSize());
      RoundTrip(document, drawParam->GetFillColor(), previous);
      RoundTrip(document, drawParam->GetStrokeColor(), nullptr);
      if (drawParam->GetFillColor()) previous = drawParam->GetFillColor();
    }
    if (COFD_ColorSpace* space = document->LoadColorSpaceByID(id)) {
      for (int i = 0; i < space->GetPaletteCount() && i < 64; ++i) g_sink = g_sink + space->GetColor(i);
      COFD_Color color;
      color.SetColorSpace(space);
      color.SetColor(0x336699);
      RoundTrip(document, &color, nullptr);
      color.SetIndex(1);
      Convert(&color);
    }
    if (COFD_MultiMedia* media = document->LoadMultiMediaByID(id)) {
      int status = -1;
      const CCA_Dib* first = media->LoadImageW(CCA_Size(), CCA_Rect(), status);
      const CCA_Dib* second = media->LoadImageW(CCA_Size(1, 1), CCA_Rect(), status);
      if (first) g_sink = g_sink + unsigned(first->GetWidth()) + first->GetBuffer()[0];
      g_sink = g_sink + unsigned(status) + unsigned(document->FindMeidaFile(media));
      media->CloseImage(second);
      media->CloseImage(first);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT_MAX) return 0;
  COFD_Package package;
  if (package.LoadFromBuffer(data, unsigned(size), "") != 0) return 0;
  for (int i = 0; i < package.GetDocumentCount() && i < 4; ++i) {
    COFD_Document* document = package.LoadDocument(i, -1);
    if (!document) continue;
    Walk(document);
    document->ClearImageRenderCaches(false);
    delete document;
  }
  return 0;
}
