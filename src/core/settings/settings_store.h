#pragma once

#include <QString>
#include <QStringList>

// A per-user store of named text values kept between runs of one executable (the
// platform keeps them under Skarnvik/<executable base name>). It moves texts exactly
// as given; whether a text is encoded is the caller's business. Every call stands on
// its own: nothing is kept in memory between calls. Main thread only.
class ISettingsStore {
 public:
  virtual ~ISettingsStore() = default;
  // The text stored under name; empty when there is none, when it is not a text, or
  // when the store cannot be read.
  virtual QString ReadSetting(const QString& name) = 0;
  // Stores text under name, replacing what was there. False when it could not be
  // stored (the store is then as it was, or without this value).
  virtual bool WriteSetting(const QString& name, const QString& text) = 0;
  // Removes the value stored under name, so that nothing of it stays in the store.
  // True when none is there afterwards (also when there was none). A store that
  // cannot remove keeps the empty text instead, which reads as none.
  virtual bool RemoveSetting(const QString& name) { return WriteSetting(name, QString()); }
  // Where the store keeps its values, as the operator may look for it (a file path);
  // empty when it is kept nowhere the operator could find.
  virtual QString Location() const { return QString(); }
  // The store these values were kept in before they were kept per folder (the user's
  // top level, see folder_settings.h); none for a store that has no older one.
  virtual ISettingsStore* Predecessor() { return nullptr; }
  // The names of the sections at the top level of the store (a value "S/name" is in
  // section S); none for a store without sections.
  virtual QStringList Sections() { return {}; }
};
