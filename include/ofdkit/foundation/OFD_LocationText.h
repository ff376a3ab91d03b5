#ifndef OFDKIT_FOUNDATION_OFD_LOCATIONTEXT_H
#define OFDKIT_FOUNDATION_OFD_LOCATIONTEXT_H

#include "ofdkit/base/CCA_String.h"

// Part locations: absolute inside the package ("/Doc_0/Document.xml"); XML
// holds them relative to the directory of the part that names them.

// The absolute location of `location` read against the directory `base` (null
// or empty: "/"). An absolute location is returned unchanged; otherwise drive
// prefixes ("C:") are dropped, '\' becomes '/', "//" and "/./" become "/", and
// each "/.." followed by '/' or the end takes away the directory before it
// (a name such as "..data" is no parent step). An empty location gives base.
OFDKIT_API CCA_String OFD_LocRelativeToFull(const char* base, const char* location);

// The relative text leading from the directory `base` to the absolute
// `location`: one "../" for each directory of base that is not an ancestor of
// the location. Empty when location is not absolute; the location unchanged
// when base is not absolute. Directories are matched whole, so the base
// /Doc_1 is no ancestor of /Doc_10/Document.xml.
OFDKIT_API CCA_String OFD_LocFullToRelative(const char* base, const char* location);

// The text before the last '/', or "/" when that '/' is the first character or
// there is none; empty for an empty location.
OFDKIT_API CCA_String OFD_GetFileDir(const char* location);

// The location of a revision of a part: Content.xml with revision 3 gives
// Content_3.xml; revision 0 takes a revision suffix "_N" off again. Any "_..."
// ending the file name counts as such a suffix.
OFDKIT_API CCA_String OFD_MakeRevisionLoc(const char* location, unsigned int revision);

#endif
