#pragma once
// Puts the key bindings on the soft-key pages of the main window: every bound key's click,
// value or text closures, every page's show and hide events and the title keys that have
// a handler run the handlers with one context. Keys without a binding stay inert. What leaves a handler through a closure
// meets RunKeyAction: the command error is silent, other failures are shown once.

#include <memory>

#include "ui/model/keys/KeyBindings.h"
#include "ui/model/keys/KeyContext.h"

class TMain;
class TSoftKeyTree;

class TKeyBinder {
 public:
  TKeyBinder(TMain& main, TSoftKeyTree& tree, TServiceMode mode, TKeyBindings bindings);
  ~TKeyBinder();
  TKeyBinder(const TKeyBinder&) = delete;
  TKeyBinder& operator=(const TKeyBinder&) = delete;

  KeyContext& Context() { return FContext; }
  const TKeyBindings& Bindings() const { return FBindings; }
  // What the service page's "EEPROM..." key opens; the program hands it over, and without
  // one the key does nothing.
  void SetEEPROMForm(std::unique_ptr<IKeyEEPROMForm> form);

 private:
  void Install();

  TSoftKeyTree& Tree;
  TKeyBindings FBindings;
  KeyContext FContext;
  std::unique_ptr<IKeyOnScreenKeyboard> Keyboard;
  std::unique_ptr<IKeyCommandRunner> Commands;
  std::unique_ptr<IKeyFileDialogs> FileDialogs;
  std::unique_ptr<IKeyEEPROMForm> EEPROMForm;
  std::unique_ptr<IKeyAboutBox> AboutBox;
  std::unique_ptr<IServiceModalForm> Synt716Form;
};
