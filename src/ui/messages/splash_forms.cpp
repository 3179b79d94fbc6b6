#include "ui/messages/splash_forms.h"

#include <QCoreApplication>
#include <mutex>

#include "ui/messages/splash_form.h"

void TSplashForms::Register(TSplash_Form* form) {
  int reused = -1;
  for (int i = 0; i < Count(); ++i) {
    TSplash_Form* old = Item(i);
    if (!old || old == form || old->isVisible() || old->CloseAfter <= 0) continue;
    SetItem(i, nullptr);
    delete old;
    if (reused < 0) {
      reused = i;
      SetItem(i, form);
    }
  }
  if (reused < 0) Add(form);
}

void TSplashForms::Forget(const TSplash_Form* form) {
  for (int i = 0; i < Count(); ++i)
    if (Item(i) == form) SetItem(i, nullptr);
}

namespace {

TSplashForms* gInfoWindows = nullptr;

void DeleteInfoWindows() {
  TSplashForms* list = gInfoWindows;
  gInfoWindows = nullptr;
  delete list;
}

}  // namespace

TSplashForms& InfoWindows() {
  if (!gInfoWindows) {
    gInfoWindows = new TSplashForms;
    qAddPostRoutine(DeleteInfoWindows);
  }
  return *gInfoWindows;
}
