#ifndef OFDKIT_FOUNDATION_OFD_XMLHELPERS_H
#define OFDKIT_FOUNDATION_OFD_XMLHELPERS_H

#include "ofdkit/base/ICA_XMLNode.h"

// Element building shared by the object wrappers that write their own XML.

// A new element of that name appended as the last child of parent; null, and
// nothing appended, when it cannot be made.
ICA_XMLNode* OFD_AppendElement(ICA_XMLNode* parent, const char* name, const char* prefix = nullptr);

// The same at a child position of parent; a position below 0 or past the last
// child appends.
ICA_XMLNode* OFD_InsertElement(ICA_XMLNode* parent, int position, const char* name);

// The first child of that name, appended when missing; null when it cannot be made.
ICA_XMLNode* OFD_FindOrAppendElement(ICA_XMLNode* parent, const char* name);

// Removes every child of that name; stops at one that cannot be removed.
void OFD_RemoveElements(ICA_XMLNode* parent, const char* name);

// True when the element is in the OFD namespace under the prefix "ofd", the
// form every part's root must take to load without the namespace error.
bool OFD_IsOFDElement(const ICA_XMLNode* node);

// An attribute read as an unsigned 32-bit ID: `fallback` when it is missing or
// its number lies outside 0 .. 0xFFFFFFFF.
unsigned int OFD_GetIDAttr(const ICA_XMLNode* node, const char* name, unsigned int fallback = 0);

#endif
