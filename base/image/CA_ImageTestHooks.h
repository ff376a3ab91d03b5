#ifndef OFDKIT_BASE_IMAGE_CA_IMAGETESTHOOKS_H
#define OFDKIT_BASE_IMAGE_CA_IMAGETESTHOOKS_H

// Test-only: how many pixel buffers CCA_Dib has asked memory for since the
// process started, whether or not they were granted. Tests use it to show that
// refused images never reach the bitmap's allocation.
long CA_TestDibAllocationCount();

#endif
