/*
 * Connects soft keys and pages to the handlers in a binding table. The constructor takes over the
 * table, creates services the handlers reach through the shared context, and installs closures on
 * the tree; each closure captures the binder and an id, and calls the table inside RunKeyAction.
 * The destructor takes the closures off again through the tree, so the tree has to outlive the
 * binder.
 */
#include "ui/KeyBinder.h"

#include <stdexcept>
#include <string>

#include "controls/KvzButton.h"
#include "controls/KvzEditButton.h"
#include "core/Lang.h"
#include "platform/ChildProcess.h"
#include "platform/OnScreenKeyboard.h"
#include "ui/About.h"
#include "ui/FileDialogs.h"
#include "ui/Modal.h"
#include "ui/SoftKeyTree.h"
#include "ui/Synt716Window.h"

namespace {

// The key that shows the keyboard would seem dead on a desktop without the configured
// program, so it says why, as the print key does for a missing viewer.
class TDesktopKeyboard : public IKeyOnScreenKeyboard {
 public:
  void Show() override {
    ShowOnScreenKeyboard();
    ThrowUnlessRunning();
  }
  void Close() override { CloseOnScreenKeyboard(); }
  void Toggle() override {
    // Read before the toggle: a keyboard that was running is being closed, so finding it stopped
    // afterwards is no failure. Only a toggle from the stopped state has to leave it running.
    const bool wasRunning = OnScreenKeyboard && OnScreenKeyboard->IsRunning();
    ToggleOnScreenKeyboard();
    if (!wasRunning) ThrowUnlessRunning();
  }

 private:
  static void ThrowUnlessRunning() {
    // A null OnScreenKeyboard counts as not running, so that case throws as well.
    if (OnScreenKeyboard && OnScreenKeyboard->IsRunning()) return;
    std::string program = OnScreenKeyboardProgram();
    // Keeps the sentence whole when no program name is known: "the program - is not installed or
    // does not start".
    if (program.empty()) program = "-";
    throw std::runtime_error(std::string(LangText("No on-screen keyboard: the program ",
                                                  "Нет экранной клавиатуры: программа ")) +
                             program +
                             LangText(" is not installed or does not start", " не установлена или не запускается"));
  }
};

class TDetachedRunner : public IKeyCommandRunner {
 public:
  bool StartDetached(const std::string& program, const std::vector<std::string>& arguments) override {
    return StartDetachedProcess(program, arguments);
  }
};

class TAboutBoxDialog : public IKeyAboutBox {
 public:
  void ShowModal() override {
    if (About) runModal(*About);
  }
};

}  // namespace

TKeyBinder::TKeyBinder(TMain& main, TSoftKeyTree& tree, TServiceMode mode, TKeyBindings bindings)
    : Tree(tree),
      FBindings(std::move(bindings)),
      FContext(main, tree, mode),
      Keyboard(std::make_unique<TDesktopKeyboard>()),
      Commands(std::make_unique<TDetachedRunner>()),
      FileDialogs(std::make_unique<TQtFileDialogs>()),
      AboutBox(std::make_unique<TAboutBoxDialog>()),
      Synt716Form(std::make_unique<TSynt716ModalForm>()) {
  // The context holds plain pointers into this object: to the table moved into FBindings and to
  // the services the members own. A copied binder's context would still point at the first one,
  // which is why copying is deleted.
  FContext.Bindings = &FBindings;
  FContext.Keyboard = Keyboard.get();
  FContext.Commands = Commands.get();
  FContext.FileDialogs = FileDialogs.get();
  FContext.AboutBox = AboutBox.get();
  FContext.ServiceForms.Synt716 = Synt716Form.get();
  Install();
}

void TKeyBinder::SetEEPROMForm(std::unique_ptr<IKeyEEPROMForm> form) {
  // The context only borrows the form, so its pointer is renewed with each replacement; a null
  // form clears it.
  EEPROMForm = std::move(form);
  FContext.EEPROMForm = EEPROMForm.get();
}

TKeyBinder::~TKeyBinder() {
  // The pages may outlive the binder: their closures must not reach it.
  for (int k = 0; k < KeyCount; ++k) {
    const KeyId id = static_cast<KeyId>(k);
    if (!FBindings.IsBound(id)) continue;
    TKvzSpeedButton* key = Tree.Key(id);
    key->OnClick = nullptr;
    // Goes by the key's class and not by its binding kind, so the closures are cleared whichever
    // kind set them.
    if (auto* edit = dynamic_cast<TKvzEditButton*>(key)) {
      edit->OnGetValue = nullptr;
      edit->OnSetValue = nullptr;
      edit->OnIncrement = nullptr;
    }
    if (auto* text = dynamic_cast<TKvzTextButton*>(key)) text->OnSetText = nullptr;
  }
  for (int p = 0; p < PageCount; ++p) {
    const PageId id = static_cast<PageId>(p);
    const TPageBinding& binding = FBindings.Of(id);
    // Clears a page hook only where the table has a handler for it, which is where Install set
    // one; other hooks keep what they hold.
    if (binding.Show) Tree.Page(id)->OnShow = nullptr;
    if (binding.Hide) Tree.Page(id)->OnHide = nullptr;
    if (binding.TitleClick) Tree.Page(id)->TopButton->OnClick = nullptr;
  }
}

void TKeyBinder::Install() {
  for (int k = 0; k < KeyCount; ++k) {
    const KeyId id = static_cast<KeyId>(k);
    const TKeyBinding& binding = FBindings.Of(id);
    TKvzSpeedButton* key = Tree.Key(id);
    switch (binding.Kind) {
      case TKeyBindingKind::None:
        break;
      case TKeyBindingKind::Click:
        // The id is captured by value because the closure runs after the loop has moved on. The
        // context is read at the click, so a form handed over later through SetEEPROMForm is seen.
        key->OnClick = [this, id](QObject*) { RunKeyAction([&] { FBindings.Click(FContext, id); }); };
        break;
      case TKeyBindingKind::Value: {
        auto* edit = dynamic_cast<TKvzEditButton*>(key);
        // A value binding on a key that is not an edit button installs nothing.
        if (!edit) break;
        edit->UseSufficses = binding.Value.UseSufficses;
        edit->DelayedIncrement = binding.Value.DelayedIncrement;
        edit->BigValue = binding.Value.BigValue;
        // What the binding leaves out, the key does without (no step: no spin button).
        edit->OnGetValue = nullptr;
        edit->OnSetValue = nullptr;
        edit->OnIncrement = nullptr;
        if (binding.Value.Get) {
          edit->OnGetValue = [this, id] {
            // The edit button needs a number even when the handler fails before giving one; it
            // then gets this 0.
            double value = 0;
            RunKeyAction([&] { value = FBindings.GetValue(FContext, id); });
            return value;
          };
        }
        if (binding.Value.Set) {
          edit->OnSetValue = [this, id](double value) {
            RunKeyAction([&] { FBindings.SetValue(FContext, id, value); });
          };
        }
        if (binding.Value.Increment) {
          // The value goes by reference through to the handler, so the step it makes lands in the
          // caller's own variable.
          edit->OnIncrement = [this, id](double& value, int rate) {
            RunKeyAction([&] { FBindings.Increment(FContext, id, value, rate); });
          };
        }
        break;
      }
      case TKeyBindingKind::Text:
        // Only a text button can take the closure; on a key of another class the binding has no
        // effect.
        if (auto* text = dynamic_cast<TKvzTextButton*>(key)) {
          text->OnSetText = [this, id](const std::string& value) {
            RunKeyAction([&] { FBindings.SetText(FContext, id, value); });
          };
        }
        break;
    }
  }
  for (int p = 0; p < PageCount; ++p) {
    const PageId id = static_cast<PageId>(p);
    const TPageBinding& binding = FBindings.Of(id);
    // The same three conditions decide in the destructor what to clear, so a page hook added here
    // needs its counterpart there, or its closure would outlive the binder it captures.
    if (binding.Show) {
      Tree.Page(id)->OnShow = [this, id](QObject*) { RunKeyAction([&] { FBindings.Show(FContext, id); }); };
    }
    if (binding.Hide) {
      Tree.Page(id)->OnHide = [this, id](QObject*) { RunKeyAction([&] { FBindings.Hide(FContext, id); }); };
    }
    // The title key runs its handler first and then still goes back to the parent page.
    if (binding.TitleClick) {
      Tree.Page(id)->TopButton->OnClick = [this, id](QObject*) {
        RunKeyAction([&] { FBindings.TitleClick(FContext, id); });
      };
    }
  }
}
