#pragma once
// What each soft key does, by id: at most one binding per key of the catalogue (a click,
// a value with its getter, setter and step, or a text), and a show and a hide handler per
// page. The table holds plain functions and no widget, so the automation server, the
// service tools and the tests run the handlers the operator's keys run.
//
// How to add the handlers of a family of keys:
//  1. A handler file pair here, e.g. StimulusKeys.h/.cpp. The handlers are plain
//     functions named like the keys' events (`btStartClick`, `btScaleDivIncrement`):
//       click      void(KeyContext&, KeyId)
//       value      double(KeyContext&, KeyId), void(KeyContext&, KeyId, double),
//                  void(KeyContext&, KeyId, double& value, int rate)
//       text       void(KeyContext&, KeyId, const std::string&)
//       page       void(KeyContext&, PageId)            (OnShow, OnHide, title key)
//     A handler shared by several keys reads the pressed key's position or tag through
//     KeyContext::PositionOf / TagOf (the catalogue's, never a widget's) and does nothing
//     for a key of another page. Steps go to StepRules.h as pure functions.
//  2. One registration function in the file, `void RegisterStimulusKeys(TKeyBindings&)`,
//     declared in KeyRegistry.h and called from MakeKeyBindings() in KeyRegistry.cpp.
//     Binding a key twice throws std::logic_error at start-up.
//     What the family's keys show of the active channel (check marks, sub-captions,
//     enabled states) goes in the same file, `void RefreshStimulusKeys(const TKeyWriter&,
//     const TActiveObjects&)` (ActiveViewKeys.h), called from TMain::SyncActiveViewKeys in
//     ActiveViewKeys.cpp.
//  3. The wiring test (tests/ui/keys/KeyWiring_test.cpp): append a list named after the
//     file with every key and page the file binds; it checks each against the catalogue's
//     kind and the bindings, and that nothing is bound that no list names.
//  4. A service the handlers need (a dialog, a process, a window of the frame): a small
//     interface in KeyContext.h with a pointer member of KeyContext (null: not there), its
//     program implementation in ui/ (handed over by TKeyBinder's owner) and a recording
//     fake in tests/support/RecordingKeyServices.h. Add members; rename or remove none.
// Errors: handlers throw as the model does. Callers that are keys go through
// RunKeyAction (a command error stays silent, except a refused calibration, whose reason
// the operator is shown; any other failure reaches the operator once); direct callers get
// the exception.

#include <array>
#include <exception>
#include <functional>
#include <initializer_list>
#include <string>

#include "ui/model/softkeys/SoftKeyTable.h"

struct KeyContext;

using TKeyClickHandler = void (*)(KeyContext&, KeyId);
using TKeyGetValue = double (*)(KeyContext&, KeyId);
using TKeySetValue = void (*)(KeyContext&, KeyId, double);
using TKeyIncrement = void (*)(KeyContext&, KeyId, double& value, int rate);
using TKeySetText = void (*)(KeyContext&, KeyId, const std::string&);
using TPageHandler = void (*)(KeyContext&, PageId);

enum class TKeyBindingKind : unsigned char { None, Click, Value, Text };

// A value key's handlers and the editor's flags, as a value key's defaults.
struct TValueBinding {
  TKeyGetValue Get = nullptr;
  TKeySetValue Set = nullptr;
  TKeyIncrement Increment = nullptr;  // none: the editor has no spin button
  bool UseSufficses = true;
  bool DelayedIncrement = false;
  bool BigValue = false;
};

// A row of a file's list of click keys.
struct TClickBinding {
  KeyId Key;
  TKeyClickHandler Handler;
};

struct TKeyBinding {
  TKeyBindingKind Kind = TKeyBindingKind::None;
  TKeyClickHandler Click = nullptr;
  TValueBinding Value;
  TKeySetText SetText = nullptr;
};

struct TPageBinding {
  TPageHandler Show = nullptr;
  TPageHandler Hide = nullptr;
  // The title key's own click, run before the key takes the page back to its parent;
  // none: the title key only goes back.
  TPageHandler TitleClick = nullptr;
};

class TKeyBindings {
 public:
  // Each throws std::logic_error when the key (the page's event) is bound already, or
  // when a value or text binding names a key of another kind.
  void BindClick(KeyId key, TKeyClickHandler handler);
  // BindClick for each row, in order.
  void BindClicks(std::initializer_list<TClickBinding> clicks);
  void BindValue(KeyId key, const TValueBinding& binding);
  void BindText(KeyId key, TKeySetText handler);
  void BindShow(PageId page, TPageHandler handler);
  void BindHide(PageId page, TPageHandler handler);
  void BindTitleClick(PageId page, TPageHandler handler);

  const TKeyBinding& Of(KeyId key) const { return Keys[static_cast<std::size_t>(key)]; }
  const TPageBinding& Of(PageId page) const { return Pages[static_cast<std::size_t>(page)]; }
  bool IsBound(KeyId key) const { return Of(key).Kind != TKeyBindingKind::None; }

  // The handlers as a direct caller runs them; exceptions reach the caller. An unbound
  // key, or one of another kind, does nothing (GetValue answers 0). SetValue passes only
  // finite values on.
  void Click(KeyContext& context, KeyId key) const;
  double GetValue(KeyContext& context, KeyId key) const;
  void SetValue(KeyContext& context, KeyId key, double value) const;
  void Increment(KeyContext& context, KeyId key, double& value, int rate) const;
  void SetText(KeyContext& context, KeyId key, const std::string& text) const;
  // Nothing while the context holds the page's events detached.
  void Show(KeyContext& context, PageId page) const;
  void Hide(KeyContext& context, PageId page) const;
  // The title key's handler; runs whether or not the page's show and hide events are
  // detached, as it is the operator's press.
  void TitleClick(KeyContext& context, PageId page) const;

 private:
  TKeyBinding& Slot(KeyId key);
  std::array<TKeyBinding, KeyCount> Keys{};
  std::array<TPageBinding, PageCount> Pages{};
};

// Runs what a key, an editor or a page event does: a command error ends it silently, any
// other exception is shown to the operator in one message box. False when it threw.
bool RunKeyAction(const std::function<void()>& action);
// The operator's message for an exception that left a key's action; nothing for the
// command error.
void ReportKeyError(std::exception_ptr error);
