/*
 * Supplies an extended data object that starts unmodified and without permissions.
 */
#include "ofdkit/security/COFD_ExtendedData.h"

COFD_ExtendedData::COFD_ExtendedData() : m_pPermissions(nullptr), m_bModified(0) {}

COFD_ExtendedData::~COFD_ExtendedData() = default;

COFD_ExtendedData* COFD_ExtendedData::Create() { return new COFD_ExtendedData; }
