#pragma once
// The protocol forms as the program's slots hold them from the start: each form, with its
// pages and grids, is made when a report first needs it, so a start that never opens a
// protocol does not build them. What the main window asks before that (the kind of
// verification) is held here and handed to the form when it is made.

#include <string>
#include <utility>

#include "core/MadeOnFirstUse.h"
#include "service/FactoryTest.h"
#include "service/PerformanceTest.h"
#include "ui/model/ServiceFormSlots.h"

// A protocol form's slot: the reports go to the form, made on the first of them.
template <class TBase, class TForm>
class TDeferredProtocolForm : public TBase {
 public:
  explicit TDeferredProtocolForm(typename TMadeOnFirstUse<TForm>::TMake make) : Dialog(std::move(make)) {}

  void NewReport() override { Form().NewReport(); }
  void OpenReport(const std::string& fileName) override { Form().OpenReport(fileName); }

  // The form, made now when no report made it yet.
  TForm& Form() {
    if (Dialog.Ensure()) FormMade(Dialog.Get());
    return Dialog.Get();
  }
  // The form, or null before the first report.
  TForm* Made() const { return Dialog.Made(); }

 protected:
  // The form was just made.
  virtual void FormMade(TForm&) {}

 private:
  TMadeOnFirstUse<TForm> Dialog;
};

class TDeferredPerformanceTest : public TDeferredProtocolForm<TPerformanceTestBase, TPerformanceTest> {
 public:
  using TDeferredProtocolForm::TDeferredProtocolForm;

  bool Primary() const override { return Made() ? Made()->Primary() : HeldPrimary; }
  void SetPrimary(bool primary) override;

 protected:
  void FormMade(TPerformanceTest& form) override;

 private:
  bool HeldPrimary = TPerfReport::PrimaryAtStart;
};

using TDeferredFactoryTest = TDeferredProtocolForm<TFactoryTestBase, TFactoryTest>;
