/*
 * Builds image and video page objects from XML elements, copies them and decides who frees their
 * media. A load first checks through CanHoldImage whether the element fits the object, then reads
 * the common part, the media IDs, the border and, for a video, the title. Attributes that no step
 * takes are kept with the object. Copy reports no failure, so Clone compares the result with its
 * source afterwards.
 */
#include "ofdkit/content/COFD_ImageObject.h"

#include <memory>

#include "content/OFD_PageObjectHold.h"
#include "content/OFD_PageObjectKinds.h"
#include "content/OFD_PageObjectTree.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/content/COFD_Color.h"
#include "ofdkit/content/COFD_MultiMedia.h"
#include "ofdkit/document/COFD_ResourceContainer.h"

namespace {

// The image kinds hold their element when every child is held and a
// BorderColor is a colour the border takes (one it drops would be lost).
int CanHoldImage(COFD_ResourceContainer* container, ICA_XMLNode* element, ICA_XMLNode* inherited,
                 OFD_PageObjType kind) {
  COFD_DrawParamLayer::Cache cache;
  const int hold = OFD_CanHoldObject(cache, container, element, inherited, kind);
  // 0 and negative results of the general check are passed on unchanged; the border matters just
  // for an element that passed.
  if (hold <= 0) return hold;
  ICA_XMLNode* border = element->CountChildren() ? element->GetElement("Border") : nullptr;
  ICA_XMLNode* child = border && border->CountChildren() ? border->GetChild(0) : nullptr;
  // A missing or childless Border has no colour that could be lost.
  if (!child) return 1;
  COFD_Color color;
  // A colour that fails to load gives -1, kept apart from the 0 for one that was read but is not
  // valid.
  if (!color.Load(container, child, nullptr)) return -1;
  return color.IsValidity() ? 1 : 0;
}

// The media an ID names: null for 0 and an ID that names none.
COFD_MultiMedia* MediaOf(COFD_ResourceContainer* container, ICA_XMLNode* element, const char* name) {
  const unsigned int id = OFD_GetIDAttr(element, name);
  return container && id ? container->LoadMultiMediaByID(id) : nullptr;
}

}  // namespace

COFD_PageObject* OFD_LoadImageObject(COFD_ResourceContainer* container, ICA_XMLNode* element, ICA_XMLNode* inherited) {
  return OFD_LoadHeld<COFD_ImageObject>(CanHoldImage(container, element, inherited, OFD_PAGEOBJECT_IMAGE), container,
                                        element, inherited);
}

COFD_PageObject* OFD_LoadVideoObject(COFD_ResourceContainer* container, ICA_XMLNode* element, ICA_XMLNode* inherited) {
  return OFD_LoadHeld<COFD_VideoObject>(CanHoldImage(container, element, inherited, OFD_PAGEOBJECT_VIDEO), container,
                                        element, inherited);
}

COFD_ImageObject::COFD_ImageObject(int runtime) : COFD_ImageObject(OFD_PAGEOBJECT_IMAGE, runtime) {}

COFD_ImageObject::COFD_ImageObject(OFD_PageObjType type, int runtime)
    : COFD_PageObject(type, runtime),
      m_pImage(nullptr),
      m_pSubstitution(nullptr),
      m_pImageMask(nullptr),
      m_bHasBorder(0) {}

// Delegating first sets m_pImage to null, which Copy needs: SetMultiMedia looks at the old pointer
// and may delete it.
COFD_ImageObject::COFD_ImageObject(const COFD_ImageObject& source) : COFD_ImageObject(0) { Copy(source); }

COFD_ImageObject::~COFD_ImageObject() {
  // The substitution and the mask are not freed here; they are borrowed pointers.
  if (IsOwnedMedia(m_pImage)) delete m_pImage;
}

// Decides for the destructor, Copy and SetMultiMedia alike whether this object frees the media, so
// all three must keep using this one test.
bool COFD_ImageObject::IsOwnedMedia(const COFD_MultiMedia* media) {
  // Media with an element is a resource of its container, whatever its
  // Format says.
  return media && !media->GetXMLNode() && media->GetFormat() == "esl";
}

COFD_ImageObject* COFD_ImageObject::Create(COFD_ResourceContainer* container, int runtime) {
  return OFD_CreatePageObject<COFD_ImageObject>(container, runtime);
}

COFD_ImageObject* COFD_ImageObject::Load(COFD_ResourceContainer* container, ICA_XMLNode* element,
                                         ICA_XMLNode* inherited) {
  return LoadKind<COFD_ImageObject>(
      element, [&](COFD_ImageObject& object) { return object._Load(container, element, inherited); });
}

// kindRead is a null-terminated list of further attribute names that a derived kind reads itself,
// or null. Returns 0 when a part could not be read.
int COFD_ImageObject::_Load(COFD_ResourceContainer* container, ICA_XMLNode* element, ICA_XMLNode* inherited,
                            const char* const* kindRead) {
  static const char* const kMediaNames[] = {"ResourceID", "Substitution", "ImageMask"};
  const char* read[16] = {kMediaNames[0], kMediaNames[1], kMediaNames[2]};
  int count = 3;
  // Stops at 15 so that the last of the 16 entries stays null and ends the list. A video adds
  // Title as entry 3.
  for (int i = 0; kindRead && kindRead[i] && count < 15; ++i) read[count++] = kindRead[i];
  const unsigned int attrs = ScanAttrs(element, read);
  if (!COFD_PageObject::_Load(container, element, inherited, attrs)) return 0;
  COFD_MultiMedia** slots[] = {&m_pImage, &m_pSubstitution, &m_pImageMask};
  // An ID that names no media stays as written: it is kept with the
  // attributes no reader takes.
  unsigned int kept = attrs;
  for (int i = 0; i < 3; ++i) {
    // The scan reports the listed names from bit 16 on, in list order, so the media names must
    // stay first: Substitution is entry 1 and bit 17.
    if (!(attrs & (1u << (16 + i)))) continue;
    *slots[i] = MediaOf(container, element, kMediaNames[i]);
    if (!*slots[i]) {
      // Takes the name off the list of those read, and the bit set below marks that something is
      // left to keep. The local copy `read` is changed, not the shared kMediaNames.
      read[i] = "";
      kept |= 1u << 31;
    }
  }
  if (ICA_XMLNode* border = element->CountChildren() ? element->GetElement("Border") : nullptr) {
    COFD_Color* black = COFD_Color::Black();
    if (!black) return 0;
    // Set before Load, so that black is the starting colour and a colour in the element can
    // replace it.
    m_Border.SetColor(black);
    if (!m_Border.Load(container, border)) return 0;
    m_bHasBorder = 1;
  }
  // Comes last, because the loop above may still have taken names off the list.
  return KeepUnreadGraphicAttrs(element, read, kept);
}

COFD_PageObject* COFD_ImageObject::Clone() const {
  return CloneKind(*this, [this](const COFD_ImageObject& clone) { return clone.HasImagePartOf(*this); });
}

// Checks that a copy is complete by comparing what can fail to be allocated: the common part, the
// image, the border colour and the dash pattern. The common part counts just when both objects
// have the same runtime state, as Copy skips it otherwise.
bool COFD_ImageObject::HasImagePartOf(const COFD_ImageObject& source) const {
  const COFD_Border& border = source.m_Border;
  return (IsRuntime() != source.IsRuntime() || HasCommonPartOf(source)) && (m_pImage || !source.m_pImage) &&
         (m_Border.GetColor() || !border.GetColor()) &&
         m_Border.GetDashPattern().GetSize() == border.GetDashPattern().GetSize();
}

void COFD_ImageObject::Copy(const COFD_ImageObject& source) {
  // Must come first, before any member is replaced by its own copy.
  if (&source == this) return;
  if (IsRuntime() == source.IsRuntime()) {
    COFD_PageObject::Copy(source);
    CopyUnreadAttrs(source);
  }
  // Owned media is copied, never shared: each holder frees its own.
  SetMultiMedia(IsOwnedMedia(source.m_pImage) ? source.m_pImage->Clone() : source.m_pImage);
  // Shared with the source, as the destructor frees neither of these two.
  m_pSubstitution = source.m_pSubstitution;
  m_pImageMask = source.m_pImageMask;
  m_Border.Copy(source.m_Border);
  m_bHasBorder = source.m_bHasBorder;
}

// Takes over media that IsOwnedMedia accepts and frees the owned media it replaces. Setting the
// same pointer again returns early, as it would otherwise be deleted while still in use.
void COFD_ImageObject::SetMultiMedia(COFD_MultiMedia* media) {
  if (media == m_pImage) return;
  if (IsOwnedMedia(m_pImage)) delete m_pImage;
  m_pImage = media;
}

void COFD_ImageObject::SetBorder(const COFD_Border& border) {
  m_Border.Copy(border);
  // Records that a border was given, which the colour alone does not tell.
  m_bHasBorder = 1;
}

COFD_VideoObject::COFD_VideoObject(int runtime) : COFD_ImageObject(OFD_PAGEOBJECT_VIDEO, runtime) {}

// Starts from an empty object for the same reason as the image's copy constructor.
COFD_VideoObject::COFD_VideoObject(const COFD_VideoObject& source) : COFD_VideoObject(0) { Copy(source); }

COFD_VideoObject::~COFD_VideoObject() = default;

COFD_VideoObject* COFD_VideoObject::Create(COFD_ResourceContainer* container, int runtime) {
  return OFD_CreatePageObject<COFD_VideoObject>(container, runtime);
}

COFD_VideoObject* COFD_VideoObject::Load(COFD_ResourceContainer* container, ICA_XMLNode* element,
                                         ICA_XMLNode* inherited) {
  return LoadKind<COFD_VideoObject>(
      element, [&](COFD_VideoObject& object) { return object._Load(container, element, inherited); });
}

int COFD_VideoObject::_Load(COFD_ResourceContainer* container, ICA_XMLNode* element, ICA_XMLNode* inherited) {
  // Naming Title here keeps the image loader from storing it among the unread attributes as well.
  static const char* const kRead[] = {"Title", nullptr};
  if (!COFD_ImageObject::_Load(container, element, inherited, kRead)) return 0;
  // A text comes back empty when memory runs out.
  const char* title = element->FindAttr("Title");
  // An absent or empty title is skipped, so an empty result after the conversion can be taken as a
  // failure.
  if (title && *title) {
    m_wsTitle = element->GetAttrValueW("Title");
    if (m_wsTitle.IsEmpty()) return 0;
  }
  return 1;
}

COFD_PageObject* COFD_VideoObject::Clone() const {
  // Comparing lengths is enough for the title: a copy that failed for lack of memory comes out
  // shorter than its source.
  return CloneKind(*this, [this](const COFD_VideoObject& clone) {
    return clone.HasImagePartOf(*this) && clone.m_wsTitle.GetLength() == m_wsTitle.GetLength();
  });
}

void COFD_VideoObject::Copy(const COFD_VideoObject& source) {
  COFD_ImageObject::Copy(source);
  m_wsTitle = source.m_wsTitle;
}
