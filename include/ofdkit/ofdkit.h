#ifndef OFDKIT_OFDKIT_H
#define OFDKIT_OFDKIT_H

// Umbrella header: every public header of the library.
#include "ofdkit/base/CA_Defines.h"
#include "ofdkit/base/CA_Memory.h"
#include "ofdkit/base/CA_Util.h"
#include "ofdkit/base/CCA_BinaryBuf.h"
#include "ofdkit/base/CCA_CodecFactory.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_GRect.h"
#include "ofdkit/base/CCA_Matrix.h"
#include "ofdkit/base/CCA_MutexObject.h"
#include "ofdkit/base/CCA_Object.h"
#include "ofdkit/base/CCA_Path.h"
#include "ofdkit/base/CCA_String.h"
#include "ofdkit/base/CCA_StringConverter.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/CCA_ZipFactory.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_StreamWriter.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/foundation/OFD_AnnotationType.h"
#include "ofdkit/foundation/OFD_LocationText.h"
#include "ofdkit/foundation/OFD_NumberText.h"
#include "ofdkit/foundation/OFD_TextConversions.h"

#endif
