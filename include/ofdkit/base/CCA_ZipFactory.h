#ifndef OFDKIT_BASE_CCA_ZIPFACTORY_H
#define OFDKIT_BASE_CCA_ZIPFACTORY_H

#include "ofdkit/base/CCA_String.h"

class ICA_StreamReader;
class ICA_StreamWriter;

enum CA_ZIPCompressMethod {
  CA_ZIP_STORED = 0,
  CA_ZIP_DEFLATE = 8,
};

// One entry of a zip model.
class OFDKIT_API ICA_ZipEntry {
public:
  virtual ~ICA_ZipEntry();
  virtual void Release() = 0;
  // The name used for lookups (UTF-8; names stored in GB18030 are decoded).
  virtual CCA_String GetName() const = 0;
  virtual void SetName(const char* name) = 0;
  virtual int GetMethod() const = 0;
  virtual void SetMethod(int method) = 0;
  // Uncompressed size in bytes.
  virtual uint64_t GetLength() const = 0;
  virtual uint64_t GetCompressedLength() const = 0;
  virtual uint32_t GetCRC() const = 0;
  // Entries that give no data: directories (names ending in "/"), encrypted
  // entries, methods other than 0 and 8, data missing from the stream or
  // behind a local header that disagrees with the central directory, and
  // sizes no honest entry has (a zip bomb). WriteZip still copies every
  // excluded entry whose bytes are there, as the central directory describes
  // it.
  virtual int IsExcluded() const = 0;
  // 1 for a parsed entry whose bytes are missing from its stream (no local
  // header where the central directory points, or data running past the
  // end) and that holds no new data: WriteZip fails while it is in the model.
  virtual int IsDataMissing() const = 0;
  // A new reader owning its bytes, valid after the model and source are gone;
  // null when the data cannot be had. A read to the end is checked against the CRC.
  virtual ICA_StreamReader* GetDataReader() = 0;
  // Replaces the data with a copy of the reader's bytes from its current
  // position (restored afterwards). option is kept for callers; 0 everywhere.
  virtual int SetData(ICA_StreamReader* data, int option) = 0;
  // Replaces the data with bytes already in the entry's method form; null
  // data releases what the entry holds (a parsed entry then reads from its
  // source again). Deflated data with length 0 has an unknown length and CRC,
  // learnt when it is first inflated.
  virtual int SetRawData(const uint8_t* data, size_t size, uint32_t crc, uint64_t length) = 0;
  // The new data the entry holds, in its method's form (deflated for method
  // 8; owned by the entry), or null when its data still lies in the source.
  virtual ICA_StreamReader* GetDataStream() = 0;
};

// An ordered zip model with a name index.
class OFDKIT_API ICA_Zip {
public:
  virtual ~ICA_Zip();
  virtual void Release() = 0;
  virtual int GetEntryCount() const = 0;
  virtual ICA_ZipEntry* GetEntry(const char* name) const = 0;
  // Takes ownership; an entry of the same name is replaced. 0 on failure.
  virtual int AddEntry(ICA_ZipEntry* entry) = 0;
  virtual int RemoveEntry(const char* name) = 0;
  // Removes every entry named (null and unknown names are passed over) and
  // gives how many went; the others keep their order.
  virtual int RemoveEntries(const char* const* names, int count);
  virtual __CA_POSITION* GetStartPosition() const = 0;
  virtual ICA_ZipEntry* GetNextEntry(__CA_POSITION*& position, CCA_String& name) const = 0;
};

class OFDKIT_API ICA_ZipParser {
public:
  virtual ~ICA_ZipParser();
  virtual void Release() = 0;
  // 0 on success, negative on failure. The parser keeps the stream for entry
  // reads; the caller keeps owning it and keeps it alive while entries are
  // read or copied. Of two central records with one name the later wins, in
  // the place of the first. An entry without a name is kept (GetEntry("")).
  virtual int Parse(ICA_StreamReader* stream) = 0;
  // The parsed model, owned by the parser.
  virtual ICA_Zip* GetZip() = 0;
};

class OFDKIT_API ICA_ZipCreator {
public:
  virtual ~ICA_ZipCreator();
  virtual void Release() = 0;
  // Writes one entry now; 1 on success, 0 as WriteZip fails for it.
  virtual int WriteEntry(ICA_ZipEntry* entry) = 0;
  // Writes every entry of the model not yet written; entries whose data was
  // not replaced are copied byte for byte from the source. 0, with nothing
  // written, when an entry's bytes are missing (IsDataMissing) or a source no
  // longer holds the zip it was parsed from (rewritten since); 0 also when it
  // changed while it was copied. 1 on success.
  virtual int WriteZip(ICA_Zip* zip, ICA_StreamReader* source, int reserved1, int reserved2) = 0;
  // Writes the central directory; 1 on success.
  virtual int Finish() = 0;
};

class OFDKIT_API CCA_ZipFactory {
public:
  ICA_ZipParser* CreateZipParser();
  ICA_Zip* CreateZip();
  ICA_ZipEntry* CreateZipEntry();
  ICA_ZipCreator* CreateZipCreator(ICA_StreamWriter* writer);
};

#endif
