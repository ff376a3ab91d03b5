#include "ofdkit/foundation/OFD_LocationText.h"

#include "foundation/OFD_LocationHelpers.h"

#include <climits>
#include <cstring>
#include <string>

namespace {

bool IsEmpty(const char* text) { return !text || !*text; }

// One left-to-right pass over non-overlapping occurrences of `from`, turning
// each into a single '/', in place; the new length.
size_t FoldInPlace(char* text, size_t length, const char* from, size_t fromLength) {
  size_t w = 0;
  for (size_t r = 0; r < length;) {
    if (length - r >= fromLength && std::memcmp(text + r, from, fromLength) == 0) {
      text[w++] = '/';
      r += fromLength;
    } else {
      text[w++] = text[r++];
    }
  }
  return w;
}

// Applies "/.." steps in one pass, in place: what is written never holds a
// step, and taking a directory off cannot make a new step start inside what
// is left (the text after the step begins with '/' or is empty), so the
// result is that of repeatedly resolving the first step of the whole text.
size_t ResolveParentSteps(char* text, size_t length) {
  size_t w = 0;
  for (size_t r = 0; r < length;) {
    bool step = length - r >= 3 && text[r] == '/' && text[r + 1] == '.' && text[r + 2] == '.' &&
                (r + 3 == length || text[r + 3] == '/');
    if (!step) {
      text[w++] = text[r++];
      continue;
    }
    while (w > 0 && text[w - 1] != '/') --w;
    if (w > 0) --w;
    r += 3;
  }
  return w;
}

}  // namespace

CCA_String OFD_LocRelativeToFull(const char* base, const char* location) {
  const char* dir = IsEmpty(base) ? "/" : base;
  if (IsEmpty(location)) return CCA_String(dir);
  if (location[0] == '/') return CCA_String(location);
  const char* rest = location;
  while (rest[0] && rest[1] == ':') rest += 2;

  // Joined once into the result's own buffer; every step after that only
  // shortens the text, in place.
  size_t dirLength = std::strlen(dir);
  size_t restLength = std::strlen(rest);
  bool slash = dir[dirLength - 1] != '/';
  size_t length = dirLength + (slash ? 1 : 0) + restLength;
  if (length > (size_t)INT_MAX - 1) return CCA_String();
  CCA_String result;
  char* text = result.GetBuffer((int)length);
  if (!text) return CCA_String();
  std::memcpy(text, dir, dirLength);
  if (slash) text[dirLength] = '/';
  std::memcpy(text + length - restLength, rest, restLength);
  // Most locations hold no backslash and no '/' before another '/' or a
  // '.': the passes below would leave them as they are.
  bool plain = true;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] == '\\') {
      text[i] = '/';
      plain = false;
    } else if (text[i] == '/' && i + 1 < length && (text[i + 1] == '/' || text[i + 1] == '.' || text[i + 1] == '\\')) {
      plain = false;
    }
  }
  if (!plain) {
    length = FoldInPlace(text, length, "//", 2);
    length = FoldInPlace(text, length, "/./", 3);
    length = ResolveParentSteps(text, length);
  }
  result.ReleaseBuffer((int)length);
  return result;
}

CCA_String OFD_LocFullToRelative(const char* base, const char* location) {
  if (IsEmpty(location) || location[0] != '/') return CCA_String();
  if (IsEmpty(base) || base[0] != '/') return CCA_String(location);

  std::string candidate(base);
  // "/Doc_0/" names the same directory as "/Doc_0".
  if (candidate.size() > 1 && candidate.back() == '/') candidate.pop_back();
  const std::string target(location);
  size_t common = 0;
  while (common < candidate.size() && common < target.size() && candidate[common] == target[common]) ++common;
  // A candidate is an ancestor when it is a prefix of the location that ends
  // at a whole directory name.
  auto isAncestor = [&](const std::string& dir) {
    return dir.size() <= common &&
           (dir.back() == '/' || dir.size() == target.size() || target[dir.size()] == '/');
  };

  std::string prefix;
  bool found = isAncestor(candidate);
  while (!found) {
    prefix += "../";
    size_t slash = candidate.rfind('/');
    if (slash == 0) break;
    candidate.resize(slash);
    found = isAncestor(candidate);
  }
  std::string rest = found ? target.substr(candidate.size()) : target;
  if (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
  return CCA_String(prefix + rest);
}

CCA_String OFD_GetFileDir(const char* location) {
  if (IsEmpty(location)) return CCA_String();
  const char* slash = std::strrchr(location, '/');
  if (!slash || slash == location) return CCA_String("/");
  return CCA_String(location, (int)(slash - location));
}

CCA_String OFD_MakeRevisionLoc(const char* location, unsigned int revision) {
  if (IsEmpty(location)) return CCA_String();
  CCA_String text(location);
  const int slash = text.ReverseFind('/');
  const int underscore = text.ReverseFind('_');
  const int dot = text.ReverseFind('.');
  const bool suffixed = underscore > slash;
  if (revision == 0 && !suffixed) return text;

  CCA_String extension = dot >= 0 ? text.Mid(dot + 1) : CCA_String();
  CCA_String stem = suffixed ? text.Left(underscore) : (dot >= 0 ? text.Left(dot) : text);
  CCA_String result;
  if (revision)
    result.Format("%s_%u.%s", stem.c_str(), revision, extension.c_str());
  else
    result = stem + "." + extension;
  return result;
}

CCA_String OFD_RootedLocation(const CCA_String& text) {
  return text.IsEmpty() ? CCA_String() : OFD_LocRelativeToFull("/", text.c_str());
}

CCA_String OFD_UnrootedLocation(const CCA_String& location) {
  return location.GetLength() > 0 && location[0] == '/' ? location.Mid(1) : location;
}
