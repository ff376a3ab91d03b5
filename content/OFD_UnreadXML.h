#ifndef OFDKIT_CONTENT_OFD_UNREADXML_H
#define OFDKIT_CONTENT_OFD_UNREADXML_H

class ICA_XMLNode;

// What a reader of a paint element (a pattern, a shading, a shading vertex)
// leaves alone is kept as copies in a detached element of the same tag, and
// put back by the writer, so that nothing read is lost on the way out.

// The attributes and children of the element whose names are not in the
// lists (null-terminated; a null list holds none), or null when every one
// is read. 0 when memory ran out (kept is then null), else 1.
int OFD_KeepUnreadXML(const ICA_XMLNode* element, const char* const* readAttrs, const char* const* readChildren,
                      ICA_XMLNode*& kept);

// A copy of what was kept (null for null); 0 when memory ran out.
int OFD_CloneUnreadXML(const ICA_XMLNode* kept, ICA_XMLNode*& copy);

// Puts the kept attributes that the element lacks on it and appends copies
// of the kept children.
void OFD_WriteUnreadXML(const ICA_XMLNode* kept, ICA_XMLNode* element);

#endif
