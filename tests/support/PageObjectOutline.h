#ifndef OFDKIT_TESTS_SUPPORT_PAGEOBJECTOUTLINE_H
#define OFDKIT_TESTS_SUPPORT_PAGEOBJECTOUTLINE_H

#include <string>

class COFD_PageBlock;
class COFD_PageObject;

namespace ofdkit_test {

// The element name an object is written with, whether its kind is read or
// kept as read.
std::string TagOf(const COFD_PageObject* object);
// One line per object of the block, in document order: depth, tag and ID.
std::string Outline(const COFD_PageBlock* block, int depth = 0);

}  // namespace ofdkit_test

#endif
