#include "ofdkit/foundation/OFD_LocationText.h"

#include "foundation/OFD_LocationHelpers.h"

#include <cstring>
#include <string>

namespace {

// One left-to-right pass over non-overlapping occurrences.
std::string ReplaceEach(const std::string& text, const char* from, const char* to) {
  const size_t fromLength = std::strlen(from);
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, fromLength, from) == 0) {
      out += to;
      i += fromLength;
    } else {
      out += text[i++];
    }
  }
  return out;
}

// Applies "/.." steps in one pass: out never holds a step, and taking a
// directory off cannot make a new step start inside what is left (the text
// after the step begins with '/' or is empty), so the result is that of
// repeatedly resolving the first step of the whole text.
std::string ResolveParentSteps(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    bool step = text.compare(i, 3, "/..") == 0 && (i + 3 == n || text[i + 3] == '/');
    if (!step) {
      out += text[i++];
      continue;
    }
    size_t slash = out.rfind('/');
    out.resize(slash == std::string::npos ? 0 : slash);
    i += 3;
  }
  return out;
}

bool IsEmpty(const char* text) { return !text || !*text; }

}  // namespace

CCA_String OFD_LocRelativeToFull(const char* base, const char* location) {
  const char* dir = IsEmpty(base) ? "/" : base;
  if (IsEmpty(location)) return CCA_String(dir);
  if (location[0] == '/') return CCA_String(location);
  const char* rest = location;
  while (rest[0] && rest[1] == ':') rest += 2;

  std::string text(dir);
  if (text.back() != '/') text += '/';
  text += rest;
  for (char& c : text)
    if (c == '\\') c = '/';
  text = ReplaceEach(text, "//", "/");
  text = ReplaceEach(text, "/./", "/");
  return CCA_String(ResolveParentSteps(text));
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
