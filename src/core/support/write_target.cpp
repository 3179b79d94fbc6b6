#include "core/support/write_target.h"

#include <QDir>
#include <QFileInfo>

namespace {

// As many links in a chain as the kernel follows (Linux: 40).
constexpr int kMostLinks = 40;

// What Qt alone tells: whether a name is a link, not who made it.
class TQtFileEntries final : public IFileEntries {
 public:
  TFileEntry Entry(const QString& path, bool follow) const override {
    const QFileInfo info(path);
    TFileEntry entry;
    entry.IsLink = !follow && info.isSymLink();
    entry.Exists = entry.IsLink || info.exists();
    if (entry.IsLink) entry.LinkTarget = info.symLinkTarget();
    return entry;
  }
  uint ProgramUser() const override { return uint(-1); }
  bool OpenAppend(QFile& file, const QString& path, QString* why) const override {
    file.setFileName(path);
    if (file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered)) return true;
    if (why) *why = file.errorString();
    return false;
  }
};

IFileEntries*& Installed() {
  static TQtFileEntries qtEntries;
  static IFileEntries* installed = &qtEntries;
  return installed;
}

bool Trusted(const TFileEntry& entry, uint me) { return entry.Known && (entry.Owner == me || entry.Owner == 0); }

// Whether nobody but the program's user and root can add, remove or rename entries of
// `folder`.
bool FolderKept(const QString& folder, uint me) {
  const TFileEntry entry = FileEntries().Entry(folder, true);
  return entry.Exists && Trusted(entry, me) && !entry.OthersMayWrite;
}

TWriteTarget Refuse(const QString& text) {
  TWriteTarget target;
  target.Refusal = text;
  return target;
}

}  // namespace

IFileEntries& FileEntries() { return *Installed(); }

ScopedFileEntries::ScopedFileEntries(IFileEntries* entries) : previous_(Installed()) {
  if (entries) Installed() = entries;
}

ScopedFileEntries::~ScopedFileEntries() { Installed() = previous_; }

TWriteTarget ResolveWriteTarget(const QString& name, bool appending) {
  const IFileEntries& entries = FileEntries();
  const uint me = entries.ProgramUser();
  QString path = name;
  for (int hop = 0; hop <= kMostLinks; ++hop) {
    const TFileEntry entry = entries.Entry(path, false);
    const QString folder = QFileInfo(path).absolutePath();
    if (!entry.IsLink) {
      if (appending && entry.Exists && entry.HardLinks > 1 && !FolderKept(folder, me))
        return Refuse(QStringLiteral("%1 has %2 hard links and lies in %3, a folder others may change: not "
                                     "extended, as it may be someone else's file; remove it and the program "
                                     "starts a file of its own")
                          .arg(path)
                          .arg(entry.HardLinks)
                          .arg(folder));
      TWriteTarget target;
      target.Path = path;
      target.Entry = entry;
      return target;
    }
    if (!entry.Known)
      return Refuse(QStringLiteral("%1 is a link, and who made it cannot be told here: not followed; name the "
                                   "file it points to instead")
                        .arg(path));
    if (!Trusted(entry, me))
      return Refuse(QStringLiteral("%1 is a link made by user %2, neither the program's user nor root: not "
                                   "followed; remove the link, or name the file it points to instead")
                        .arg(path)
                        .arg(entry.Owner));
    if (!FolderKept(folder, me))
      return Refuse(QStringLiteral("%1 is a link in %2, a folder others may change: not followed; keep the link "
                                   "in a folder only the program's user can write (chmod go-w), or name the "
                                   "file it points to instead")
                        .arg(path, folder));
    path = QDir(folder).filePath(entry.LinkTarget);
  }
  return Refuse(QStringLiteral("%1: more than %2 links in a row; name the file itself").arg(name).arg(kMostLinks));
}
