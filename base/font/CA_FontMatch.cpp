/*
 * Turns a document's font names and style into a fontconfig pattern and returns the file and face
 * index of the best match. Both names are first reduced to plain family names, then looked up in a
 * table of common Chinese faces. The pattern lists each name followed by its substitutes, because
 * fontconfig prefers families added earlier. Language, weight and slant narrow the choice further.
 */
#include "base/font/CA_FontMatch.h"

#include <fontconfig/fontconfig.h>

#include "ofdkit/base/ICA_Font.h"

namespace {

// The usual Chinese faces go by names that free systems do not install;
// each is asked for as itself, then as the faces that stand in for it.
struct CA_FontAlias {
  // Both lists end with a null pointer, which is what stops the loops in AliasOf and AddAlias.
  const wchar_t* const* names;
  const char* const* families;
};

const wchar_t* const kSongNames[] = {L"宋体", L"SimSun", L"新宋体", L"NSimSun", nullptr};
const char* const kSongFamilies[] = {"SimSun", "NSimSun", "Songti SC", "STSong", "Noto Serif CJK SC",
                                     "Source Han Serif SC", "AR PL UMing CN", "serif", nullptr};
const wchar_t* const kHeiNames[] = {L"黑体", L"SimHei", nullptr};
const char* const kHeiFamilies[] = {"SimHei", "Heiti SC", "STHeiti", "Noto Sans CJK SC", "Source Han Sans SC",
                                    "WenQuanYi Zen Hei", "WenQuanYi Micro Hei", "Droid Sans Fallback",
                                    "sans-serif", nullptr};
const wchar_t* const kKaiNames[] = {L"楷体", L"KaiTi", L"楷体_GB2312", L"KaiTi_GB2312", nullptr};
const char* const kKaiFamilies[] = {"KaiTi", "STKaiti", "AR PL UKai CN", "AR PL KaitiM GB", "Noto Serif CJK SC",
                                    "serif", nullptr};
const wchar_t* const kFangSongNames[] = {L"仿宋", L"FangSong", L"仿宋_GB2312", L"FangSong_GB2312", nullptr};
const char* const kFangSongFamilies[] = {"FangSong", "STFangsong", "Noto Serif CJK SC", "AR PL UMing CN", "serif",
                                         nullptr};

const CA_FontAlias kAliases[] = {
    {kSongNames, kSongFamilies},
    {kHeiNames, kHeiFamilies},
    {kKaiNames, kKaiFamilies},
    {kFangSongNames, kFangSongFamilies},
};

// The family a document's name stands for: without a subset tag
// ("ABCDEF+SimSun") and a style suffix ("Arial,Bold"); empty for a name that
// looks like a path, which is no family.
CCA_WString FamilyOf(const wchar_t* name) {
  CCA_WString family(name ? name : L"");
  // The length must exceed 7 so that something is left after the tag: "ABCDEF+" alone stays whole.
  if (family.GetLength() > 7 && family[6] == L'+') {
    bool tag = true;
    // All six characters must be capitals A to Z; "Abcdef+Name" keeps its prefix.
    for (int i = 0; i < 6 && tag; ++i) tag = family[i] >= L'A' && family[i] <= L'Z';
    if (tag) family = family.Mid(7);
  }
  int comma = family.Find(L',');
  if (comma >= 0) family = family.Left(comma);
  family.Trim();
  // This test comes after the tag and style are cut off, so a separator found only in the dropped
  // style does not reject the name.
  if (family.Find(L'/') >= 0 || family.Find(L'\\') >= 0 || family.Find(L':') >= 0) return CCA_WString();
  return family;
}

// Compares without regard to case and returns a pointer into kAliases, so two names of the same
// face give equal pointers.
const CA_FontAlias* AliasOf(const CCA_WString& family) {
  if (family.IsEmpty()) return nullptr;
  for (const CA_FontAlias& alias : kAliases)
    for (const wchar_t* const* name = alias.names; *name; ++name)
      if (family.CompareNoCase(*name) == 0) return &alias;
  return nullptr;
}

// Null means the charset points to no single language, and the caller then decides whether to ask
// for one.
const char* LanguageOf(int charset) {
  switch (charset) {
    case CA_FONTCHARSET_GB:
      return "zh-cn";
    case CA_FONTCHARSET_BIG5:
      return "zh-tw";
    case CA_FONTCHARSET_SHIFTJIS:
      return "ja";
    case CA_FONTCHARSET_HANGUL:
    case CA_FONTCHARSET_JOHAB:
      return "ko";
    default:
      return nullptr;
  }
}

void AddFamily(FcPattern* pattern, const CCA_WString& family) {
  if (family.IsEmpty()) return;
  CCA_String utf8 = family.UTF8Encode();
  // Fontconfig copies the string into the pattern, so the local UTF-8 text may go when this
  // returns.
  if (!utf8.IsEmpty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.c_str()));
}

void AddAlias(FcPattern* pattern, const CA_FontAlias* alias) {
  if (!alias) return;
  for (const char* const* family = alias->families; *family; ++family)
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(*family));
}

}  // namespace

bool CA_MatchInstalledFace(const wchar_t* fontName, const wchar_t* familyName, int charset, int weight, int italic,
                           CCA_String& path, int& index) {
  CCA_WString name = FamilyOf(fontName);
  CCA_WString family = FamilyOf(familyName);
  // A family equal to the name adds nothing; once emptied, it has no alias and AddFamily skips it.
  if (family.Compare(name) == 0) family.Empty();
  const CA_FontAlias* nameAlias = AliasOf(name);
  const CA_FontAlias* familyAlias = AliasOf(family);
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  AddFamily(pattern, name);
  AddAlias(pattern, nameAlias);
  AddFamily(pattern, family);
  // SimSun and NSimSun share one table entry, so their substitutes are added once and not again
  // after the second name.
  if (familyAlias != nameAlias) AddAlias(pattern, familyAlias);
  const char* language = LanguageOf(charset);
  // A known Chinese name implies simplified Chinese when the charset says nothing; a language
  // taken from the charset is kept.
  if (!language && (nameAlias || familyAlias)) language = "zh-cn";
  if (language) FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(language));
  // A weight below 1 counts as unset and becomes 400, the regular weight; 1200 is cut to 1000, the
  // top of the OpenType scale.
  int openTypeWeight = weight < 1 ? 400 : weight > 1000 ? 1000 : weight;
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(openTypeWeight));
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcPattern* match = nullptr;
  // Fontconfig needs both substitutions, the configured rules first and then the defaults, before
  // FcFontMatch gives a proper answer.
  if (FcConfigSubstitute(nullptr, pattern, FcMatchPattern)) {
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    match = FcFontMatch(nullptr, pattern, &result);
  }
  FcPatternDestroy(pattern);
  if (!match) return false;
  FcChar8* file = nullptr;
  int faceIndex = 0;
  // The file text belongs to match, so it has to be used before match is destroyed.
  bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file && *file;
  if (found) {
    // A pattern without an index means the first face of the file. The outputs are written only
    // when a file was found.
    if (FcPatternGetInteger(match, FC_INDEX, 0, &faceIndex) != FcResultMatch) faceIndex = 0;
    path = reinterpret_cast<const char*>(file);
    index = faceIndex;
  }
  FcPatternDestroy(match);
  return found && !path.IsEmpty();
}
