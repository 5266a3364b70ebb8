#pragma once
// The about box. Made last at start-up, it is where the main window builds its channel
// windows; destroyed first at the end, its destroy event runs the main window's shutdown
// while every module still exists. Its text lines come with the remote-state work.

#include <QDialog>
#include <functional>

#include "core/AppContext.h"
#include "core/FObject.h"

class TAbout : public QDialog, public TObject {
 public:
  // Builds the main window's channel windows (TMain::InitViews), which hooks OnDestroy.
  TAbout();
  ~TAbout() override;
  TAbout(const TAbout&) = delete;
  TAbout& operator=(const TAbout&) = delete;

  std::function<void(TObject* Sender)> OnDestroy;
};

inline constexpr TModuleRef<TAbout> About{};
