#pragma once

#include "core/support/write_target.h"

// The file entries as the kernel reports them: lstat or stat, geteuid, and an open
// with O_NOFOLLOW for appends. The program installs one at start.
class TPosixFileEntries final : public IFileEntries {
 public:
  TFileEntry Entry(const QString& path, bool follow) const override;
  uint ProgramUser() const override;
  bool OpenAppend(QFile& file, const QString& path, QString* why) const override;
};
