#pragma once

#include <QFile>
#include <QString>

// Where a write of a named file lands, and whether a link on the way may be followed.
// Another user who can plant a link where the program writes (a folder writable by
// others) would otherwise have the program replace or extend any file it may write,
// root's own included. A link is followed only when it belongs to the program's user
// or to root and sits in a folder that nobody else can change (owned by the program's
// user or root, no write bit for the group or others); every hop of a chain is held
// to that. A link the owner made in their own folder keeps working.

// What the system holds under one name, the name itself (a link is not followed).
struct TFileEntry {
  bool Exists = false;
  bool IsLink = false;
  // False when the entries' owner and mode cannot be read here: nothing is then known
  // to be safe.
  bool Known = false;
  uint Owner = 0;
  // Group or others may change the entries (mode bits 020 or 002).
  bool OthersMayWrite = false;
  int HardLinks = 1;
  // A link's target as stored in it (relative to the link's folder or absolute).
  QString LinkTarget;
};

// The system's view of names, installed by the program (src/platform/files); tests
// install the same one. Until one is installed a replacement sees only what Qt tells
// (whether a name is a link) and follows no link at all.
class IFileEntries {
 public:
  virtual ~IFileEntries() = default;
  // The entry of `path`; `follow`: of what a link there points to (for folders).
  virtual TFileEntry Entry(const QString& path, bool follow) const = 0;
  // The user the program runs as (its effective user id).
  virtual uint ProgramUser() const = 0;
  // Opens `path` for reading and appending, creating it when missing, with a link in
  // its last part refused by the open itself, so that a link put there after the
  // check is not followed either. False with the reason in `why`.
  virtual bool OpenAppend(QFile& file, const QString& path, QString* why) const = 0;
};

IFileEntries& FileEntries();

// Installs `entries` for the lifetime of the object (the previous ones come back).
class ScopedFileEntries {
 public:
  explicit ScopedFileEntries(IFileEntries* entries);
  ~ScopedFileEntries();
  ScopedFileEntries(const ScopedFileEntries&) = delete;
  ScopedFileEntries& operator=(const ScopedFileEntries&) = delete;

 private:
  IFileEntries* previous_;
};

struct TWriteTarget {
  // The name the bytes go to: `name` itself, or the end of its chain of links. Empty
  // when refused.
  QString Path;
  // Why not, saying what to do ("... is a link made by user 1001 ...").
  QString Refusal;
  TFileEntry Entry;  // of Path
};

// The end of `name`'s chain of links when every link on the way may be followed.
// `appending`: the file is extended in place, so a hard link in a folder others may
// change is refused as well (a replacement only renames over the name and leaves such
// a file alone).
TWriteTarget ResolveWriteTarget(const QString& name, bool appending);
