#pragma once

#include "core/support/containers.h"

class TSplash_Form;

// Every message window of the program, so that timed windows that have closed
// themselves are freed and what is left is freed at the end. An entry may be empty (a
// window that was deleted by its owner).
class TSplashForms : public TOwningList<TSplash_Form> {
 public:
  // A new window: it takes the entry of the first timed window that has closed itself
  // (hidden, CloseAfter above 0). Every such window is deleted; the entries after the
  // first are left empty, so no window stands in two entries (which would free it
  // twice at the end). Without such an entry the window is appended.
  void Register(TSplash_Form* form);
  // Empties every entry that holds `form`.
  void Forget(const TSplash_Form* form);
};

// The program's list, made on first use on the main thread (a QApplication must exist)
// and emptied, its windows deleted, before the application object goes.
TSplashForms& InfoWindows();
