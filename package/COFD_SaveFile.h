#ifndef OFDKIT_PACKAGE_COFD_SAVEFILE_H
#define OFDKIT_PACKAGE_COFD_SAVEFILE_H

#include "ofdkit/base/CCA_String.h"

class ICA_StreamWriter;

// New content for a file, written beside it under a temporary name and
// renamed over it only once complete and on disk. Until Commit succeeds the
// file is untouched; a temporary file that was not committed is deleted.
// Through a symbolic link the file it points at is replaced, with its mode.
class COFD_SaveFile {
public:
  COFD_SaveFile();
  ~COFD_SaveFile();
  COFD_SaveFile(const COFD_SaveFile&) = delete;
  COFD_SaveFile& operator=(const COFD_SaveFile&) = delete;

  // Creates the temporary file for the target (a native path); false when the
  // target is no regular file or its folder takes no new file.
  bool Open(const char* target);
  // The writer over the temporary file, owned by this object; null before Open.
  ICA_StreamWriter* GetWriter() const;
  // The temporary file's name (the last one tried when Open failed).
  const CCA_String& GetTempPath() const { return m_TempPath; }
  // Flushes and syncs the temporary file and renames it over the target;
  // false (temporary file deleted, target untouched) on any failure.
  bool Commit();

private:
  void Discard();

  CCA_String m_TargetPath;
  CCA_String m_TempPath;
  ICA_StreamWriter* m_pWriter;
  bool m_bTargetExists;
  unsigned int m_TargetMode;
  unsigned int m_TargetOwner;
  unsigned int m_TargetGroup;
};

#endif
