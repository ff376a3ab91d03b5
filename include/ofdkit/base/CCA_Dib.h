#ifndef OFDKIT_BASE_CCA_DIB_H
#define OFDKIT_BASE_CCA_DIB_H

#include "ofdkit/base/CCA_Object.h"

// A decoded bitmap: 32 bits per pixel in the byte order blue, green, red,
// alpha, alpha not premultiplied, rows from the top, no padding between rows.
// The caller owns what Create and the image loaders return and frees it with
// delete.
class OFDKIT_API CCA_Dib : public CCA_Object {
public:
  // Largest width x height a bitmap may have (2^28 pixels, 1 GiB of pixels).
  static constexpr int64_t kMaxPixels = int64_t(1) << 28;

  // A transparent black bitmap; null when a side is not positive, the pixel
  // count passes kMaxPixels, or memory runs out.
  static CCA_Dib* Create(int width, int height);
  ~CCA_Dib();
  CCA_Dib(const CCA_Dib&) = delete;
  CCA_Dib& operator=(const CCA_Dib&) = delete;

  int GetWidth() const { return m_Width; }
  int GetHeight() const { return m_Height; }
  // Bytes per row: width x 4.
  int GetPitch() const { return m_Width * 4; }
  uint8_t* GetBuffer() const { return m_pBuffer; }

private:
  CCA_Dib(int width, int height, uint8_t* buffer) : m_Width(width), m_Height(height), m_pBuffer(buffer) {}

  int m_Width;
  int m_Height;
  uint8_t* m_pBuffer;
};

#endif
