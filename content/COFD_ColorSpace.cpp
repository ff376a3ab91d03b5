/*
 * Holds one colour space resource: its type, bit depth, palette and the location of an ICC
 * profile, read from an XML element or built in memory. Setters change the member and, when there
 * is an element, the XML with it. Colours reach the profile through GetProfileColor, which looks
 * for a finished lcms transform by input format and builds one under m_ProfileLock when there is
 * none. The open profile and its transforms are kept until DropProfile, which has to run whenever
 * the location changes.
 */
#include "ofdkit/content/COFD_ColorSpace.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>

#include "content/OFD_ColorConvert.h"
#include "content/OFD_ResourceCreate.h"
#include "document/OFD_DocumentInternal.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/CA_Memory.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/document/COFD_ResourceContainer.h"
#include "ofdkit/foundation/OFD_LocationText.h"
#include "ofdkit/foundation/OFD_NumberText.h"
#include "ofdkit/package/COFD_Package.h"

namespace {

// Real profiles stay far below this; a larger part is refused rather than read.
constexpr int64_t kMaxProfileSize = int64_t(64) << 20;

// A palette number as a component byte; out-of-range and non-finite numbers
// are clamped rather than spilled into the neighbouring component.
unsigned char ComponentOf(float value) {
  // Written as a negated test so that NaN, which fails every comparison, also ends as 0. Fractions
  // are cut, not rounded: 127.9 gives 127.
  if (!(value > 0)) return 0;
  if (value >= 255) return 255;
  return (unsigned char)value;
}

// The formats whose pixel fits the four input bytes: one byte per sample,
// interleaved, at most four samples.
bool FitsFourBytes(unsigned int format) {
  // T_BYTES is 0 for lcms double formats, so the test for 1 refuses those too. RGB with one extra
  // byte counts 3 + 1 = 4 and passes; CMYK with an extra byte counts 5 and is refused.
  return T_BYTES(format) == 1 && !T_FLOAT(format) && !T_PLANAR(format) && T_CHANNELS(format) + T_EXTRA(format) <= 4 &&
         T_CHANNELS(format) > 0;
}

}  // namespace

COFD_ColorSpace::COFD_ColorSpace(COFD_ResourceContainer* container, ICA_XMLNode* element)
    : COFD_Resource(OFD_RESOURCE_COLORSPACE, container, element),
      m_CSType(OFD_COLORSPACE_RGB),
      m_nBitsPerComponent(8),
      m_hProfile(nullptr),
      m_Transforms(),
      m_nTransforms(0) {
  m_Palette.SetSize(0, 4);
}

COFD_ColorSpace::~COFD_ColorSpace() { DropProfile(); }

COFD_ColorSpace* COFD_ColorSpace::Load(COFD_ResourceContainer* container, ICA_XMLNode* element) {
  if (!element) return nullptr;
  COFD_ColorSpace* space = new COFD_ColorSpace(container, element);
  // _Load reports no failure, so a non-null element gives an object even when its attributes are
  // absent; defaults fill the gaps.
  if (space) space->_Load();
  return space;
}

COFD_ColorSpace* COFD_ColorSpace::Create(COFD_ResourceContainer* container, int runtime) {
  return CreateResource<COFD_ColorSpace>(container, OFD_RESOURCE_COLORSPACE, runtime,
                                         &COFD_ResourceContainer::LoadColorSpace,
                                         &COFD_ResourceContainer::RemoveColorSpace);
}

COFD_ColorSpace* COFD_ColorSpace::Create(OFD_ColorSpaceType type) {
  // Built with neither container nor element, so the setters touch members alone and
  // GetProfileColor returns 0 for it.
  COFD_ColorSpace* space = new COFD_ColorSpace(nullptr, nullptr);
  if (space) space->m_CSType = type;
  return space;
}

COFD_ColorSpace* COFD_ColorSpace::Clone() const {
  COFD_ColorSpace* space = Create(m_CSType);
  if (space) space->Copy(this);
  return space;
}

// Takes over type, depth, palette and profile location, but neither the ID nor the container, and
// writes nothing to this object's XML. The cached transforms belong to the old location, so they
// are dropped when the locations differ and kept when they match.
void COFD_ColorSpace::Copy(const COFD_ColorSpace* other) {
  if (!other || other == this) return;
  m_CSType = other->m_CSType;
  m_nBitsPerComponent = other->m_nBitsPerComponent;
  m_Palette.Copy(other->m_Palette);
  if (m_Profile != other->m_Profile) {
    DropProfile();
    m_Profile = other->m_Profile;
  }
}

void COFD_ColorSpace::_Load() {
  ICA_XMLNode* element = m_pElement;
  m_dwID = OFD_GetIDAttr(element, "ID");
  COFD_Document* document = m_pContainer ? m_pContainer->GetDocument() : nullptr;
  if (document && !m_bRuntime) document->FixMaxUnitID(m_dwID);

  CCA_String type = element->GetAttrValue("Type");
  // A missing or unknown Type is taken as RGB. The type must be settled before the palette is
  // read, because it decides how many numbers a CV needs and how they are packed.
  if (type.EqualNoCase("GRAY"))
    m_CSType = OFD_COLORSPACE_GRAY;
  else if (type.EqualNoCase("CMYK"))
    m_CSType = OFD_COLORSPACE_CMYK;
  else
    m_CSType = OFD_COLORSPACE_RGB;
  m_nBitsPerComponent = element->GetAttrInteger("BitsPerComponent", 8);

  if (ICA_XMLNode* palette = element->GetElement("Palette")) {
    const int needed = std::max(1, GetComponentCount());
    int count = palette->CountChildren();
    for (int i = 0; i < count; ++i) {
      ICA_XMLNode* cv = palette->GetChild(i);
      if (!cv || cv->GetTag() != "CV") continue;
      CCA_ArrayTemplate<float> numbers = OFD_StringToArray(cv->GetText(), 0);
      unsigned int entry = 0;
      // A CV with too few numbers still adds an entry, 0, so that the entries after it keep their
      // index. In RGB, "255 128" becomes 0 while "255 128 0" is packed from 255, 128 and 0;
      // numbers beyond the needed ones are ignored.
      if (numbers.GetSize() >= needed) {
        unsigned char components[4] = {0, 0, 0, 0};
        for (int c = 0; c < needed && c < 4; ++c) components[c] = ComponentOf(numbers[c]);
        entry = OFD_PackComponents(m_CSType, components);
      }
      if (m_Palette.Add(entry) < 0) break;
    }
  }

  CCA_String profile = element->GetAttrValue("Profile");
  if (!profile.IsEmpty() && m_pContainer)
    m_Profile = OFD_LocRelativeToFull(m_pContainer->GetResourceDir(element), profile);
}

int COFD_ColorSpace::GetComponentCount() const {
  switch (m_CSType) {
    case OFD_COLORSPACE_GRAY:
      return 1;
    case OFD_COLORSPACE_RGB:
      return 3;
    case OFD_COLORSPACE_CMYK:
      return 4;
  }
  // Reached only by a value outside the three known types; _Load raises it to 1 so that an empty
  // CV never counts as complete.
  return 0;
}

void COFD_ColorSpace::SetCSType(OFD_ColorSpaceType type) {
  m_CSType = type;
  if (!m_pElement) return;
  const char* text = type == OFD_COLORSPACE_GRAY ? "GRAY" : type == OFD_COLORSPACE_CMYK ? "CMYK" : "RGB";
  m_pElement->SetAttrValue("Type", text);
}

void COFD_ColorSpace::SetBitsPerComponent(int bits) {
  m_nBitsPerComponent = bits;
  if (m_pElement) m_pElement->SetAttrInteger("BitsPerComponent", bits);
}

void COFD_ColorSpace::SetProfile(const CCA_String& location) {
  // Transforms built from the old profile must go first, or FindTransform would go on returning
  // them for the new location.
  DropProfile();
  m_Profile = location;
  if (!m_pElement) return;
  CCA_String directory = m_pContainer ? m_pContainer->GetResourceDir(m_pElement) : CCA_String();
  CCA_String relative = OFD_LocFullToRelative(OFD_DirOrRoot(directory), location);
  if (relative.IsEmpty())
    m_pElement->RemoveAttr("Profile");
  else
    m_pElement->SetAttrValue("Profile", relative);
}

// Takes RGB colours and stores them as components of the current type, so the type has to be set
// before the palette. A null array or negative count changes nothing; a count of 0 removes both
// the entries and the Palette element.
void COFD_ColorSpace::SetPalettes(const unsigned int* colors, int count) {
  if (!colors || count < 0) return;
  if (count == 0) {
    m_Palette.RemoveAll();
    if (m_pElement) OFD_RemoveElements(m_pElement, "Palette");
    return;
  }
  const int componentCount = GetComponentCount();
  CCA_ArrayTemplate<unsigned int> entries;
  CCA_ArrayTemplate<unsigned char> all;
  // Both arrays get their room before the palette or the XML is touched, so a failed allocation
  // leaves the old palette whole.
  if (!entries.SetSize(count) || !all.SetSize(count * 4)) return;
  for (int i = 0; i < count; ++i) {
    // Each colour owns four bytes whatever the type: entry 2 starts at byte 8 even in GRAY, where
    // just one of its bytes is written out below.
    unsigned char* components = &all[i * 4];
    OFD_RGBToComponents(m_CSType, colors[i], components);
    entries[i] = OFD_PackComponents(m_CSType, components);
  }
  m_Palette.Copy(entries);
  if (!m_pElement) return;
  ICA_XMLNode* palette = m_pElement->GetElement("Palette");
  if (palette)
    palette->RemoveAllChildren();
  else
    palette = OFD_AppendElement(m_pElement, "Palette");
  if (!palette) return;
  for (int i = 0; i < count; ++i) {
    ICA_XMLNode* cv = OFD_AppendElement(palette, "CV");
    if (!cv) return;
    CCA_String text;
    // Components 12, 0 and 255 are written as "12 0 255", the form _Load reads back.
    for (int c = 0; c < componentCount; ++c) text.AppendFormat(c ? " %d" : "%d", all[i * 4 + c]);
    cv->SetText(text);
  }
}

// Searches without a lock. The acquire load pairs with the release store in MakeTransform, so a
// slot below the count is seen fully written. A known format with a null transform means that
// building it failed before and is not tried again.
void* COFD_ColorSpace::FindTransform(unsigned int format, bool& known) const {
  const int count = m_nTransforms.load(std::memory_order_acquire);
  for (int i = 0; i < count; ++i) {
    if (m_Transforms[i].format != format) continue;
    known = true;
    return m_Transforms[i].transform;
  }
  known = false;
  return nullptr;
}

// Returns null for several reasons, but sets missing just for a part that could not be loaded;
// MakeTransform retries that case and remembers the others.
void* COFD_ColorSpace::OpenProfile(bool& missing) {
  COFD_Document* document = m_pContainer ? m_pContainer->GetDocument() : nullptr;
  COFD_Package* package = document ? document->GetPackage() : nullptr;
  if (!package) return nullptr;
  ICA_StreamReader* stream = package->LoadRawStream(document, m_Profile, 1);
  if (!stream) {
    package->AddErrorCode(OFD_PARSE_PARTMISSING);
    missing = true;
    return nullptr;
  }
  cmsHPROFILE profile = nullptr;
  const int64_t size = stream->GetSize();
  if (size > 0 && size <= kMaxProfileSize) {
    if (const uint8_t* data = stream->GetData()) {
      // lcms copies the block when it opens a profile from memory for reading, so the stream and
      // the buffer can be released before the profile is used.
      profile = cmsOpenProfileFromMem(data, cmsUInt32Number(size));
    } else if (void* buffer = CA_AllocMemory(size_t(size))) {
      if (stream->ReadBlockAt(buffer, 0, size_t(size)) == size_t(size))
        profile = cmsOpenProfileFromMem(buffer, cmsUInt32Number(size));
      CA_FreeMemory(buffer);
    }
  }
  stream->Release();
  return profile;
}

// The caller must hold m_ProfileLock, since this opens the shared profile and fills the next slot.
// A format that does not fit four bytes is refused before it can take up a slot.
void* COFD_ColorSpace::MakeTransform(unsigned int format, bool& transient) {
  transient = false;
  if (!FitsFourBytes(format)) return nullptr;
  if (!m_hProfile) {
    bool missing = false;
    m_hProfile = OpenProfile(missing);
    // A missing part is looked for again at the next colour, and reported again.
    if (missing) return nullptr;
  }
  cmsHTRANSFORM transform = nullptr;
  if (m_hProfile) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    if (srgb) {
      transform = cmsCreateTransform(m_hProfile, format, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
      // A finished transform no longer needs its profiles, so the sRGB one is closed at once;
      // m_hProfile stays open for further formats.
      cmsCloseProfile(srgb);
    }
  }
  // Full slots: the transform serves this colour only.
  const int count = m_nTransforms.load(std::memory_order_relaxed);
  if (count == kTransformSlots) {
    transient = transform != nullptr;
    return transform;
  }
  // A null transform is stored as well, which spares later colours of this format a repeated
  // failure. The count is raised last: readers without the lock must not see the slot before both
  // fields are set.
  m_Transforms[count].format = format;
  m_Transforms[count].transform = transform;
  m_nTransforms.store(count + 1, std::memory_order_release);
  return transform;
}

// Frees the transforms and the profile and leaves the object ready to open a profile again. It
// takes no lock, so no other thread may be inside GetProfileColor meanwhile.
void COFD_ColorSpace::DropProfile() {
  const int count = m_nTransforms.load(std::memory_order_acquire);
  for (int i = 0; i < count; ++i)
    if (m_Transforms[i].transform) cmsDeleteTransform(m_Transforms[i].transform);
  m_nTransforms.store(0, std::memory_order_release);
  if (m_hProfile) cmsCloseProfile(m_hProfile);
  m_hProfile = nullptr;
}

// Returns 1 and sets rgb on success; on 0 rgb is left as it was, so the caller needs its own
// fallback colour.
int COFD_ColorSpace::GetProfileColor(unsigned int inputFormat, unsigned int input, unsigned int& rgb) {
  if (m_Profile.IsEmpty() || !m_pContainer) return 0;
  bool known = false;
  void* transform = FindTransform(inputFormat, known);
  bool transient = false;
  if (!known) {
    CCA_MutexLock lock(&m_ProfileLock);
    // Looked up again under the lock, because another thread may have built this format between
    // the first search and the lock.
    transform = FindTransform(inputFormat, known);
    if (!known) transform = MakeTransform(inputFormat, transient);
  }
  if (!transform) return 0;
  // The lowest byte is the first sample: input 0x00336699 gives the bytes 0x99, 0x66, 0x33, 0x00.
  const unsigned char pixel[4] = {(unsigned char)(input & 0xFF), (unsigned char)((input >> 8) & 0xFF),
                                  (unsigned char)((input >> 16) & 0xFF), (unsigned char)(input >> 24)};
  unsigned char out[3] = {0, 0, 0};
  cmsDoTransform(transform, pixel, out, 1);
  if (transient) cmsDeleteTransform(transform);
  // Red goes into the lowest byte, so pure red is 0x0000FF and pure blue 0xFF0000.
  rgb = out[0] | unsigned(out[1]) << 8 | unsigned(out[2]) << 16;
  return 1;
}
