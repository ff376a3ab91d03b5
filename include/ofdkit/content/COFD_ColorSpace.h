#ifndef OFDKIT_CONTENT_COFD_COLORSPACE_H
#define OFDKIT_CONTENT_COFD_COLORSPACE_H

#include <atomic>

#include "ofdkit/base/CCA_MutexObject.h"
#include "ofdkit/base/CCA_String.h"
#include "ofdkit/content/COFD_Res.h"
#include "ofdkit/foundation/CCA_ArrayTemplate.h"

enum OFD_ColorSpaceType : int {
  OFD_COLORSPACE_GRAY = 1,
  OFD_COLORSPACE_RGB = 2,
  OFD_COLORSPACE_CMYK = 3,
};

// Pixel formats of the input handed to COFD_ColorSpace::GetProfileColor, in
// the colour library's encoding: three bytes R, G, B, and four bytes K, Y, M, C.
constexpr unsigned int OFD_PROFILE_INPUT_RGB_8 = 0x40019;
constexpr unsigned int OFD_PROFILE_INPUT_KYMC_8 = 0x60421;

// A colour space resource (element "ColorSpace"): how a colour's components
// are read, an optional palette of indexed colours and an optional ICC
// profile. Loaded and created spaces belong to their container's cache;
// stand-alone spaces (Create with a type, Clone) belong to the caller.
//
// Palette entries are packed by type: GRAY v * 0x010101, RGB 0x00BBGGRR, CMYK
// C << 24 | M << 16 | Y << 8 | K.
//
// The profile is opened once and its transforms are kept, one per input
// format, until SetProfile or destruction; converting is then safe from
// several threads at once. Setters are not to run while other threads read.
class OFDKIT_API COFD_ColorSpace : public COFD_Resource {
public:
  // The space of a ColorSpace element, parsed; null only when memory runs out.
  static COFD_ColorSpace* Load(COFD_ResourceContainer* container, ICA_XMLNode* element);
  // A new ColorSpace element with the next ID (a runtime ID and Runtime="true"
  // for runtime) in a public resource file of the container, and the
  // container's object for it; null when no file can take it. The element has
  // no Type yet, so the space is RGB until SetCSType.
  static COFD_ColorSpace* Create(COFD_ResourceContainer* container, int runtime);
  // A stand-alone space: no element, container or ID, 8 bits per component.
  static COFD_ColorSpace* Create(OFD_ColorSpaceType type);
  ~COFD_ColorSpace();
  // Duplicates go through Clone and Copy: a copy sharing the element would
  // claim a resource that the container already holds an object for.
  COFD_ColorSpace(const COFD_ColorSpace&) = delete;
  COFD_ColorSpace& operator=(const COFD_ColorSpace&) = delete;

  // A stand-alone space with the same type, depth, profile location and palette.
  COFD_ColorSpace* Clone() const;
  // Takes over type, depth, profile location and palette; element, ID,
  // container and runtime flag stay.
  void Copy(const COFD_ColorSpace* other);

  OFD_ColorSpaceType GetCSType() const { return m_CSType; }
  int GetBitsPerComponent() const { return m_nBitsPerComponent; }
  // GRAY 1, RGB 3, CMYK 4, any other type 0.
  int GetComponentCount() const;
  int GetPaletteCount() const { return m_Palette.GetSize(); }
  // The packed palette entry; the index must be below GetPaletteCount.
  unsigned int GetColor(int index) const { return m_Palette[index]; }
  // The palette's first entry, null when it is empty.
  unsigned int* GetColorRef() { return m_Palette.GetSize() ? &m_Palette[0] : nullptr; }
  // The absolute package location of the profile, empty for none.
  CCA_String GetProfile() const { return m_Profile; }

  // Each setter stores the value and writes it into the element at once (a
  // stand-alone space only stores it). Type is written "GRAY", "CMYK" or, for
  // any other value, "RGB".
  void SetCSType(OFD_ColorSpaceType type);
  void SetBitsPerComponent(int bits);
  // Written relative to the element's resource directory; a location that
  // gives no relative text (not absolute, or empty) removes the attribute.
  // Drops the profile and transforms opened so far.
  void SetProfile(const CCA_String& location);
  // Replaces the palette with RGB colours (0x00BBGGRR) converted to the
  // space's components and rewrites the Palette element, one CV per entry;
  // count 0 empties the palette and removes every Palette element. Nothing
  // for a null array or a negative count.
  void SetPalettes(const unsigned int* colors, int count);

  // Converts one colour through the profile to 0x00BBGGRR: the input's four
  // bytes, lowest first, are one pixel of the given format. 0 when the space
  // has no profile or no container, the profile part is missing (error bit
  // 0x80), too large, or the colour library cannot open it or build the
  // transform.
  int GetProfileColor(unsigned int inputFormat, unsigned int input, unsigned int& rgb);

protected:
  COFD_ColorSpace(COFD_ResourceContainer* container, ICA_XMLNode* element);
  void _Load();

private:
  // Transforms made from the profile, one per input format; a slot with a
  // null transform remembers a format the profile cannot take.
  struct ProfileTransform {
    unsigned int format;
    void* transform;
  };
  static constexpr int kTransformSlots = 4;

  void* FindTransform(unsigned int format, bool& known) const;
  // Under the profile lock. transient: the caller deletes the transform after use.
  void* MakeTransform(unsigned int format, bool& transient);
  // The opened profile; missing is set when the part is not in the package.
  void* OpenProfile(bool& missing);
  void DropProfile();

  OFD_ColorSpaceType m_CSType;
  int m_nBitsPerComponent;
  CCA_ArrayTemplate<unsigned int> m_Palette;
  CCA_String m_Profile;

  CCA_MutexObject m_ProfileLock;
  void* m_hProfile;
  ProfileTransform m_Transforms[kTransformSlots];
  std::atomic<int> m_nTransforms;
};

#endif
