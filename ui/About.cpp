#include "ui/About.h"

#include "ui/model/Main.h"

TAbout::TAbout() {
  setObjectName("About");
  setWindowTitle("About");
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  resize(284, 169);
  if (Main) Main->InitViews(&OnDestroy);
}

TAbout::~TAbout() {
  if (OnDestroy) OnDestroy(this);
}
