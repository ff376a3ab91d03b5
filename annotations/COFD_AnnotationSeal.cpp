/*
 * Reads, builds and writes the StampAnnot element that places a signature's seal on pages. Loading
 * takes the page references and the placement, keeps the remaining content, and then builds an
 * appearance: a page block with one image object whose media is the seal file. Values parsed from
 * text are stored next to that text, and the writer reuses the text while the value still matches
 * it. Copying goes through the common CopyFrom, which calls CopySealPart for the fields found only
 * here, while the ID is carried over by Clone alone.
 */
#include "ofdkit/annotations/COFD_AnnotationSeal.h"

#include <memory>

#include "base/core/CA_ReleasePtr.h"
#include "content/COFD_KeptObject.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/content/COFD_Clips.h"
#include "ofdkit/content/COFD_ImageObject.h"
#include "ofdkit/content/COFD_MultiMedia.h"
#include "ofdkit/content/COFD_PageBlock.h"
#include "ofdkit/content/COFD_PathObject.h"
#include "ofdkit/content/OFD_BlendMode.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/foundation/OFD_NumberText.h"
#include "ofdkit/foundation/OFD_TextConversions.h"

namespace {

// The attributes of a StampAnnot that the reader takes; a Stamp child is
// taken too, and what else the element holds is kept as read.
const char* const kReadAttrs[] = {"PageRef", "ID", "Boundary", "Clip", nullptr};

// Order counts: 1, 2 and 2, 1 are different lists.
bool SameIDs(const CCA_ArrayTemplate<unsigned int>& a, const CCA_ArrayTemplate<unsigned int>& b) {
  if (a.GetSize() != b.GetSize()) return false;
  for (int i = 0; i < a.GetSize(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

bool IsStringIDText(const CCA_String& text) { return !text.IsEmpty() && text[0] == 's'; }

// The clip list of a seal's image: one even-odd filled rectangle, the clip
// box in the image's unit square. Null when memory runs out.
COFD_Clips* ClipsFor(const CCA_GRect& clip, float width, float height) {
  CA_ReleasePtr<COFD_PathObject> path(new COFD_PathObject(0));
  if (!path) return nullptr;
  path->SetStroke(0);
  path->SetFill(1);
  path->SetRule(OFD_PATHFILLRULE_EVENODD);
  // A clip from (10, 20) to (60, 40) in a box of 100 by 50 gives the boundary (0.1, 0.4) to (0.6,
  // 0.8). The caller must rule out a zero width or height.
  path->SetBoundary(CCA_GRect(clip.left / width, clip.top / height, clip.right / width, clip.bottom / height));
  CCA_Path outline;
  // The outline is relative to the boundary's corner, so it starts at 0, 0; for the same clip it
  // measures 0.5 by 0.4.
  if (!outline.AppendRect(0, 0, clip.Width() / width, clip.Height() / height)) return nullptr;
  path->SetPath(outline);
  // SetPath reports no result, so a path that was not copied in full is noticed by its point
  // count.
  if (path->GetPath().GetPointCount() != outline.GetPointCount()) return nullptr;
  std::unique_ptr<COFD_ClipArea> area(new COFD_ClipArea);
  if (!area) return nullptr;
  area->SetPath(path.release());
  std::unique_ptr<COFD_ClipRegion> region(new COFD_ClipRegion);
  if (!region || !region->AddArea(area.get())) return nullptr;
  // Ownership is given up only after the region has accepted the area; released earlier, a refused
  // area would leak. The region below follows the same order.
  area.release();
  std::unique_ptr<COFD_Clips> clips(new COFD_Clips);
  if (!clips || !clips->AddClip(region.get())) return nullptr;
  region.release();
  return clips.release();
}

}  // namespace

COFD_AnnotationSeal::COFD_AnnotationSeal(int runtime) : COFD_Annotation(OFD_ANNOTTYPE_SEAL, runtime), m_bStringID(0) {}

COFD_AnnotationSeal::~COFD_AnnotationSeal() {}

COFD_AnnotationSeal* COFD_AnnotationSeal::Create(COFD_Document* document, int runtime) {
  COFD_AnnotationSeal* seal = new COFD_AnnotationSeal(runtime);
  // A new seal needs the document's signatures to exist, so they are created if missing; without a
  // document the seal is made alone.
  if (seal && document && !document->GetSignatures()) document->CreateSignatures(0);
  return seal;
}

COFD_AnnotationSeal* COFD_AnnotationSeal::Load(COFD_Document* document, CCA_String sealLoc, CCA_String signedValueLoc,
                                               ICA_XMLNode* element) {
  COFD_AnnotationSeal* seal = new COFD_AnnotationSeal(0);
  if (seal && !seal->_Load(document, sealLoc, signedValueLoc, element)) {
    seal->Release();
    return nullptr;
  }
  return seal;
}

int COFD_AnnotationSeal::_Load(COFD_Document* document, const CCA_String& sealLoc, const CCA_String& signedValueLoc,
                               ICA_XMLNode* element) {
  // No element is not an error: the seal stays empty, without placement or appearance.
  if (!element) return 1;
  m_PageRef = element->GetAttrValue("PageRef");
  // The page-reference reader bounds what a range expands to.
  CCA_ArrayTemplate<unsigned int> pages = OFD_PageRefToIDArray(m_PageRef);
  m_AnnoReference.Copy(pages);
  // The copy reports no result here, so a shorter list is what shows that it failed.
  if (m_AnnoReference.GetSize() != pages.GetSize()) return 0;
  ReadPlacement(element);
  ICA_XMLNode* stamp = nullptr;
  for (int i = 0; i < element->CountChildren(); ++i) {
    ICA_XMLNode* child = element->GetChild(i);
    if (!stamp && child->GetTag() == "Stamp") {
      stamp = child;
      // Only the first Stamp is taken; a second one falls through and is kept as read.
      continue;
    }
    COFD_KeptObject* kept = COFD_KeptObject::Load(child);
    if (!kept) return 0;
    if (m_UnreadChildren.Add(kept) < 0) {
      kept->Release();
      return 0;
    }
  }
  // The Stamp child's values stand, present or not; the string form, once
  // met, stays.
  if (stamp) ReadPlacement(stamp);
  if (!KeepUnread(element, kReadAttrs)) return 0;
  // Comes last because the image is sized by m_Boundary, which a Stamp child may just have
  // replaced. If building fails the seal has no appearance, but the load still succeeds.
  MakeAppearance(document, sealLoc, signedValueLoc);
  return 1;
}

// Overwrites the whole placement on each call. If the element has a Clip and its Stamp has none,
// the second call leaves the clip text empty.
void COFD_AnnotationSeal::ReadPlacement(const ICA_XMLNode* element) {
  m_IDText = element->GetAttrValue("ID");
  SetID(OFD_StringSignID2DWORD(m_IDText));
  // Only ever set here, so a string ID on the element is remembered even if the Stamp carries a
  // plain number.
  if (IsStringIDText(m_IDText)) m_bStringID = 1;
  const char* boundary = element->FindAttr("Boundary");
  m_Boundary = OFD_StringToRect(boundary);
  m_BoundaryRead = m_Boundary;
  m_BoundaryText = boundary ? boundary : "";
  m_ClipText = element->GetAttrValue("Clip");
  m_Clip = OFD_StringToRect(m_ClipText.c_str());
  m_ClipRead = m_Clip;
}

void COFD_AnnotationSeal::MakeAppearance(COFD_Document* document, const CCA_String& sealLoc,
                                         const CCA_String& signedValueLoc) {
  float width = m_Boundary.Width(), height = m_Boundary.Height();
  COFD_MultiMedia* media = COFD_MultiMedia::CreateForStamp(document);
  if (!media) return;
  media->SetMMType(OFD_MULTIMEDIA_IMAGE);
  media->SetFormat("esl");
  if (!sealLoc.IsEmpty()) media->SetMediaFile(sealLoc);
  if (!signedValueLoc.IsEmpty()) media->SetSignedVMediaFile(signedValueLoc);
  CA_ReleasePtr<COFD_ImageObject> image(new COFD_ImageObject(0));
  if (!image) {
    // The media has no owner until SetMultiMedia, so on this path it is deleted by hand.
    delete media;
    return;
  }
  // The image's unit square maps onto the seal box; the image owns esl media.
  image->SetMultiMedia(media);
  image->SetBlendMode(CA_BLENDMODE_DARKEN);
  // The image starts at 0, 0 and takes only the size of the seal box; the position stays in
  // m_Boundary.
  image->SetBoundary(CCA_GRect(0, 0, width, height));
  // For a box of 40 by 30 the point (1, 1) lands on (40, 30) and (0.5, 0.5) on (20, 15).
  image->SetCTM(CCA_Matrix(width, 0, 0, height, 0, 0));
  // A box without width or height has no unit square to clip in.
  if (!m_ClipText.IsEmpty() && width != 0 && height != 0) image->SetClips(ClipsFor(m_Clip, width, height));
  COFD_PageBlock* block = new COFD_PageBlock(0);
  // Until the block accepts the image, its holder still owns it and releases it on return.
  if (!block || !block->AddPageObject(image.get())) {
    if (block) block->Release();
    return;
  }
  image.release();
  SetAppearance(block);
}

// Returns a new node that the caller owns, or null on failure. The placement goes onto StampAnnot
// itself, even if it was read from a Stamp child, which is not written again.
ICA_XMLNode* COFD_AnnotationSeal::MakeAnnotationNode() {
  CA_ReleasePtr<ICA_XMLNode> element(CCA_Context::Get()->GetXMLFactory()->CreateXMLNode("StampAnnot", nullptr, "ofd"));
  if (!element) return nullptr;
  if (m_AnnoReference.GetSize() > 0) element->SetAttrValue("PageRef", PageRefText().c_str());
  element->SetAttrValue("ID", IDText().c_str());
  element->SetAttrValue("Boundary", BoundaryText().c_str());
  if (!m_Clip.IsRectNull()) element->SetAttrValue("Clip", ClipText().c_str());
  if (!WriteUnread(element.get())) return nullptr;
  return element.release();
}

CCA_String COFD_AnnotationSeal::PageRefText() const {
  // The text is reused only while it still expands to the current IDs. After SetAnnoReference with
  // 5 and 8 it no longer does, and the loop below writes "5,8".
  if (!m_PageRef.IsEmpty() && SameIDs(OFD_PageRefToIDArray(m_PageRef), m_AnnoReference)) return m_PageRef;
  // The page IDs were set another way: they make the text.
  CCA_String text;
  for (int i = 0; i < m_AnnoReference.GetSize(); ++i) {
    CCA_String id;
    id.Format(i ? ",%u" : "%u", m_AnnoReference[i]);
    text += id;
  }
  return text;
}

CCA_String COFD_AnnotationSeal::IDText() const {
  // Both the number and the form must match. If the element had "s007" and its Stamp "7", the
  // stored text is "7" but the string form is set, so "s007" is formatted anew.
  if (!m_IDText.IsEmpty() && OFD_StringSignID2DWORD(m_IDText) == GetID() && IsStringIDText(m_IDText) == (m_bStringID != 0))
    return m_IDText;
  CCA_String text;
  text.Format(m_bStringID ? "s%03u" : "%u", GetID());
  return text;
}

CCA_String COFD_AnnotationSeal::ClipText() const {
  // SetClip changes m_Clip alone, so comparing it with the rectangle read tells whether the text
  // still holds. Setting an equal rectangle keeps the original spelling.
  if (!m_ClipText.IsEmpty() && m_Clip.EqualRect(m_ClipRead)) return m_ClipText;
  return OFD_RectToString(m_Clip);
}

COFD_AnnotationSeal* COFD_AnnotationSeal::Clone() const {
  COFD_AnnotationSeal* made = static_cast<COFD_AnnotationSeal*>(NewOfType(OFD_ANNOTTYPE_SEAL, m_bRuntime));
  if (!made) return nullptr;
  if (!made->CopyFrom(*this)) {
    made->Release();
    return nullptr;
  }
  // A clone stands where its source stands, under the same ID.
  made->SetID(GetID());
  // The text and the form go with the ID; without them a clone of "s007" would be written as "7".
  made->m_IDText = m_IDText;
  made->m_bStringID = m_bStringID;
  return made;
}

// Called by CopyFrom once both sides are known to be seals. The page IDs were copied there
// already, and the ID is left out because a plain copy keeps the target's.
void COFD_AnnotationSeal::CopySealPart(const COFD_AnnotationSeal& source) {
  m_Clip = source.m_Clip;
  m_ClipText = source.m_ClipText;
  m_ClipRead = source.m_ClipRead;
  m_PageRef = source.m_PageRef;
}

void COFD_AnnotationSeal::SetClip(const CCA_GRect& clip) {
  m_Clip = clip;
  _NotifyAnnotPageModified(1);
}

void COFD_AnnotationSeal::SetPageRef(const CCA_String& pageRef) {
  m_PageRef = pageRef;
  // Text and IDs are set together, so PageRefText finds them equal and writes the text as given.
  m_AnnoReference.Copy(OFD_PageRefToIDArray(pageRef));
  _NotifyAnnotPageModified(1);
}
