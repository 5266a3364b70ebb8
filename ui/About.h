#pragma once
// The about box. Made last at start-up, it is where the main window builds its channel
// windows; destroyed first at the end, its destroy event runs the main window's shutdown
// while every module still exists. Shown, it fills its lines from the device and, while
// the instrument is connected, the instrument's values.

#include <QDialog>
#include <functional>

#include "core/AppContext.h"
#include "core/FObject.h"

class QFrame;
class QLabel;
class QPushButton;

class TAbout : public QDialog, public TObject {
 public:
  static constexpr int FormWidth = 284;
  static constexpr int FormHeight = 169;

  // Builds the main window's channel windows (TMain::InitViews), which hooks OnDestroy.
  TAbout();
  ~TAbout() override;
  TAbout(const TAbout&) = delete;
  TAbout& operator=(const TAbout&) = delete;

  // Fills the lines in the interface language.
  void FormShow();

  std::function<void(TObject* Sender)> OnDestroy;

  QLabel* stStr1;  // product title, bold
  QLabel* stStr3;  // serial number
  QLabel* stStr2;  // software version
  QLabel* stStr4;  // hardware revision
  QLabel* stStr5;  // temperature
  QFrame* Bevel1;
  QLabel* stWeb;
  QLabel* stMail;
  QPushButton* Button1;

 protected:
  void showEvent(QShowEvent* event) override;
};

inline constexpr TModuleRef<TAbout> About{};
