/*
 * Builds a font's readable full name from its sfnt name table. CA_FaceFullName sorts each
 * full-name record into a rank by platform and language, decodes it by its encoding and keeps one
 * text per rank. The best rank with text wins, and FreeType's own family and style names serve
 * when no record gives any.
 */
#include "base/font/CA_FontNames.h"

#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H

#include "ofdkit/base/CCA_StringConverter.h"

namespace {

// Name records in the order they are preferred.
enum Rank { kAskedLanguage, kUSEnglish, kOtherEnglish, kMacEnglish, kUnicodePlatform, kRanks };

// A lower rank is better, and -1 means the record is not used.
int RankOf(const FT_SfntName& name, int language) {
  if (name.platform_id == TT_PLATFORM_MICROSOFT) {
    // This comes first, so a request for US English yields kAskedLanguage and not kUSEnglish.
    if (name.language_id == language) return kAskedLanguage;
    if (name.language_id == TT_MS_LANGID_ENGLISH_UNITED_STATES) return kUSEnglish;
    // The primary language sits in the low ten bits.
    if ((name.language_id & 0x3FF) == 0x09) return kOtherEnglish;
    // UK English, 0x0809, masks to 0x09 and passes the test above; French, 0x040C, masks to 0x0C
    // and ends here.
    return -1;
  }
  if (name.platform_id == TT_PLATFORM_MACINTOSH)
    return name.encoding_id == TT_MAC_ID_ROMAN && name.language_id == TT_MAC_LANGID_ENGLISH ? kMacEnglish : -1;
  if (name.platform_id == TT_PLATFORM_APPLE_UNICODE) return kUnicodePlatform;
  return -1;
}

CCA_WString FromUTF16BE(const FT_Byte* bytes, FT_UInt size) {
  // Drops an odd last byte, so 7 bytes are read as three units.
  size &= ~1u;
  // Producers pad with zero units.
  while (size >= 2 && bytes[size - 1] == 0 && bytes[size - 2] == 0) size -= 2;
  CCA_WString units = CCA_StringConverter::encoding_to_unicode(CA_ENCODING_UTF16BE,
                                                               reinterpret_cast<const char*>(bytes), (int)size);
  return CCA_StringConverter::unicode_to_ucs4(units.c_str(), units.GetLength());
}

// Windows PRC names hold GB codes in 16-bit units, single bytes with a zero
// high byte.
CCA_WString FromPRC(const FT_Byte* bytes, FT_UInt size) {
  CCA_String gb;
  for (FT_UInt i = 0; i + 1 < size; i += 2) {
    // The unit 00 41 gives the single byte 41, while B0 A1 gives both bytes of a two-byte code.
    if (bytes[i]) gb += (char)bytes[i];
    if (bytes[i + 1]) gb += (char)bytes[i + 1];
  }
  return CCA_StringConverter::encoding_to_unicode(CA_ENCODING_GB18030, gb.c_str(), gb.GetLength());
}

CCA_WString FromASCII(const FT_Byte* bytes, FT_UInt size) {
  CCA_WString text;
  for (FT_UInt i = 0; i < size; ++i) {
    // One byte outside ASCII rejects the whole record, so no half-read name is returned.
    if (bytes[i] >= 0x80) return CCA_WString();
    if (bytes[i]) text += (wchar_t)bytes[i];
  }
  return text;
}

CCA_WString Decode(const FT_SfntName& name) {
  if (name.platform_id == TT_PLATFORM_MICROSOFT) {
    switch (name.encoding_id) {
      case TT_MS_ID_SYMBOL_CS:
      case TT_MS_ID_UNICODE_CS:
      case TT_MS_ID_UCS_4:
        return FromUTF16BE(name.string, name.string_len);
      case TT_MS_ID_PRC:
        return FromPRC(name.string, name.string_len);
      default:
        // An empty text tells the caller to pass over this record.
        return CCA_WString();
    }
  }
  if (name.platform_id == TT_PLATFORM_APPLE_UNICODE) return FromUTF16BE(name.string, name.string_len);
  return FromASCII(name.string, name.string_len);
}

// FreeType's family and style texts: UTF-8 when they read as such, else bytes.
CCA_WString FromEngineText(const char* text) {
  if (!text) return CCA_WString();
  CCA_WString wide = CCA_WString::FromUTF8(text);
  // An empty result from text that is not empty means it was not valid UTF-8, and each byte then
  // becomes one character.
  if (!wide.IsEmpty() || !*text) return wide;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) wide += (wchar_t)*p;
  return wide;
}

}  // namespace

CCA_WString CA_FaceFullName(FT_Face face, int language) {
  if (!face) return CCA_WString();
  CCA_WString found[kRanks];
  FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName name;
    if (FT_Get_Sfnt_Name(face, i, &name) != 0 || name.name_id != TT_NAME_ID_FULL_NAME) continue;
    int rank = RankOf(name, language);
    // The first record that decodes to text keeps its rank. One that decoded to nothing leaves the
    // place open for a later record.
    if (rank < 0 || !found[rank].IsEmpty()) continue;
    found[rank] = Decode(name);
  }
  // The array runs in Rank order, so the first text met is the preferred one.
  for (const CCA_WString& name : found)
    if (!name.IsEmpty()) return name;
  CCA_WString full = FromEngineText(face->family_name);
  CCA_WString style = FromEngineText(face->style_name);
  // "Arial" and "Bold" become "Arial Bold"; with no family the style stands alone, without a
  // leading blank.
  if (!style.IsEmpty()) {
    if (!full.IsEmpty()) full += L' ';
    full += style;
  }
  return full;
}
