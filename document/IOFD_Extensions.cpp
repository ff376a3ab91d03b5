/*
 * Defines the constructors, copy operations and destructors of IOFD_Extensions and IOFD_Extension
 * as defaults, so copying goes member by member with no added logic.
 */
#include "ofdkit/document/IOFD_Extensions.h"

IOFD_Extensions::IOFD_Extensions() = default;
IOFD_Extensions::IOFD_Extensions(const IOFD_Extensions& other) = default;
IOFD_Extensions& IOFD_Extensions::operator=(const IOFD_Extensions& other) = default;
IOFD_Extensions::~IOFD_Extensions() = default;

IOFD_Extension::IOFD_Extension() = default;
IOFD_Extension::IOFD_Extension(const IOFD_Extension& other) = default;
IOFD_Extension& IOFD_Extension::operator=(const IOFD_Extension& other) = default;
IOFD_Extension::~IOFD_Extension() = default;
