/*
 * Keeps the table that maps keys and pages to handlers, runs those handlers, and turns exceptions
 * from key actions into messages. Binding comes first: each Bind call claims an empty slot and
 * throws if it is taken, so mistakes surface while the table is built. Running is lenient instead:
 * a missing handler or one of another kind is passed over. Callers that need errors reported wrap
 * the run in RunKeyAction, which hands what was thrown to ReportKeyError.
 */
#include "ui/model/keys/KeyBindings.h"

#include <cmath>
#include <stdexcept>

#include "calibration/CalibrationRefusal.h"
#include "core/Errors.h"
#include "core/FileIO.h"
#include "core/Lang.h"
#include "platform/OperatorNotifier.h"
#include "ui/model/keys/KeyContext.h"

namespace {

// Being noreturn, it lets the binding functions carry on after a failed check without a return of
// their own.
[[noreturn]] void Refuse(std::string_view name, const char* why) {
  throw std::logic_error(std::string(name) + ": " + why);
}

}  // namespace

// Gives out a slot that is inside the catalogue and still unbound. The range test must precede the
// array access. The slot's Kind is still None on return, and the caller has to set it, or a second
// binding of the key would go unnoticed.
TKeyBinding& TKeyBindings::Slot(KeyId key) {
  if (Index(key) < 0 || Index(key) >= KeyCount) throw std::logic_error("binding of a key outside the catalogue");
  TKeyBinding& slot = Keys[static_cast<std::size_t>(key)];
  if (slot.Kind != TKeyBindingKind::None) Refuse(KeyInfo(key).Name, "bound twice");
  return slot;
}

// Does not compare the key with the catalogue's kind, unlike BindValue and BindText, so a click
// can be bound to a key of any kind.
void TKeyBindings::BindClick(KeyId key, TKeyClickHandler handler) {
  TKeyBinding& slot = Slot(key);
  slot.Kind = TKeyBindingKind::Click;
  slot.Click = handler;
}

void TKeyBindings::BindClicks(std::initializer_list<TClickBinding> clicks) {
  // A row that throws ends the loop, and the rows before it stay bound.
  for (const TClickBinding& click : clicks) BindClick(click.Key, click.Handler);
}

void TKeyBindings::BindValue(KeyId key, const TValueBinding& binding) {
  TKeyBinding& slot = Slot(key);
  // Checked before the slot is written, so a refused binding leaves the key unbound.
  if (KeyInfo(key).Kind != TSoftKeyKind::Value) Refuse(KeyInfo(key).Name, "a value binding on a key that is no value key");
  slot.Kind = TKeyBindingKind::Value;
  slot.Value = binding;
}

void TKeyBindings::BindText(KeyId key, TKeySetText handler) {
  TKeyBinding& slot = Slot(key);
  if (KeyInfo(key).Kind != TSoftKeyKind::Text) Refuse(KeyInfo(key).Name, "a text binding on a key that is no text key");
  slot.Kind = TKeyBindingKind::Text;
  slot.SetText = handler;
}

void TKeyBindings::BindShow(PageId page, TPageHandler handler) {
  TPageBinding& slot = Pages[static_cast<std::size_t>(page)];
  // Pages have no kind to test, so the handler pointer itself marks the event as taken. Show, hide
  // and title click are claimed separately.
  if (slot.Show) Refuse(PageInfo(page).Name, "show handler bound twice");
  slot.Show = handler;
}

void TKeyBindings::BindHide(PageId page, TPageHandler handler) {
  TPageBinding& slot = Pages[static_cast<std::size_t>(page)];
  if (slot.Hide) Refuse(PageInfo(page).Name, "hide handler bound twice");
  slot.Hide = handler;
}

void TKeyBindings::BindTitleClick(PageId page, TPageHandler handler) {
  TPageBinding& slot = Pages[static_cast<std::size_t>(page)];
  if (slot.TitleClick) Refuse(PageInfo(page).Name, "title key bound twice");
  slot.TitleClick = handler;
}

void TKeyBindings::Click(KeyContext& context, KeyId key) const {
  const TKeyBinding& b = Of(key);
  // The kind and the pointer are both tested, since a key may have been bound with a null handler.
  if (b.Kind == TKeyBindingKind::Click && b.Click) b.Click(context, key);
}

double TKeyBindings::GetValue(KeyContext& context, KeyId key) const {
  const TKeyBinding& b = Of(key);
  // The 0 for a key without a getter looks the same as a real value of 0; IsBound tells whether
  // the key has a binding.
  return b.Kind == TKeyBindingKind::Value && b.Value.Get ? b.Value.Get(context, key) : 0.0;
}

void TKeyBindings::SetValue(KeyContext& context, KeyId key, double value) const {
  // What reaches a setter is a number the operator could have typed: no infinity, no NaN.
  if (!std::isfinite(value)) return;
  const TKeyBinding& b = Of(key);
  if (b.Kind == TKeyBindingKind::Value && b.Value.Set) b.Value.Set(context, key, value);
}

void TKeyBindings::Increment(KeyContext& context, KeyId key, double& value, int rate) const {
  const TKeyBinding& b = Of(key);
  // The value is changed in place, so a key without a step handler leaves the caller's number as
  // it was.
  if (b.Kind == TKeyBindingKind::Value && b.Value.Increment) b.Value.Increment(context, key, value, rate);
}

void TKeyBindings::SetText(KeyContext& context, KeyId key, const std::string& text) const {
  const TKeyBinding& b = Of(key);
  if (b.Kind == TKeyBindingKind::Text && b.SetText) b.SetText(context, key, text);
}

void TKeyBindings::Show(KeyContext& context, PageId page) const {
  // Tested first, so a page whose events are detached runs no handler even if one is bound.
  if (!context.PageEventsAttached(page)) return;
  if (const TPageHandler show = Of(page).Show) show(context, page);
}

void TKeyBindings::Hide(KeyContext& context, PageId page) const {
  if (!context.PageEventsAttached(page)) return;
  if (const TPageHandler hide = Of(page).Hide) hide(context, page);
}

void TKeyBindings::TitleClick(KeyContext& context, PageId page) const {
  if (const TPageHandler click = Of(page).TitleClick) click(context, page);
}

void ReportKeyError(std::exception_ptr error) {
  std::string text;
  // Rethrowing lets the catch clauses sort the exception by type, and their order matters. The
  // refused calibration stands ahead of the command error, which is dropped silently, and the
  // named types stand ahead of std::exception, which would otherwise take those derived from it.
  try {
    std::rethrow_exception(error);
  } catch (const ECalibrationRefused& refusal) {
    // A calibration left off without a word reads as one that was applied.
    ShowCalibrationRefusal(refusal);
    return;
  } catch (const ECommandError&) {
    return;
  } catch (const EFileRefused& refusal) {
    // A file a load or a save refused whole: one look for all of them.
    ShowFileRefusal(refusal);
    return;
  } catch (const std::exception& e) {
    // The text is copied out so that the box below can open after the catch clause has ended, for
    // known and unknown exceptions alike.
    text = e.what();
  } catch (...) {
    text = "Unknown error";
  }
  ShowOperatorMessageBox(Translated("Error"), text, TMessageIcon::Error);
}

bool RunKeyAction(const std::function<void()>& action) {
  try {
    action();
    return true;
  } catch (...) {
    // The exception must be captured inside this catch clause, as there is no current exception
    // after it. False is also returned for a command error that showed nothing, so the caller can
    // still tell that the action did not finish.
    ReportKeyError(std::current_exception());
    return false;
  }
}
