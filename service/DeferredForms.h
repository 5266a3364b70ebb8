#pragma once
// The protocol forms as the program's slots hold them from the start: each form, with its
// pages and grids, is made when a report first needs it, so a start that never opens a
// protocol does not build them. What the main window asks before that (the kind of
// verification) is held here and handed to the form when it is made.

#include <functional>
#include <memory>
#include <string>

#include "service/FactoryTest.h"
#include "service/PerformanceTest.h"
#include "ui/model/ServiceFormSlots.h"

// A form made on its first use by the function given, and owned from then on.
template <class TForm>
class TFormOnFirstUse {
 public:
  using TMake = std::function<std::unique_ptr<TForm>()>;
  explicit TFormOnFirstUse(TMake make) : Make(std::move(make)) {}
  TForm* Made() const { return Form.get(); }
  // True when this call made it.
  bool Ensure() {
    if (Form) return false;
    Form = Make();
    return true;
  }
  TForm& operator*() const { return *Form; }

 private:
  TMake Make;
  std::unique_ptr<TForm> Form;
};

class TDeferredPerformanceTest : public TPerformanceTestBase {
 public:
  explicit TDeferredPerformanceTest(TFormOnFirstUse<TPerformanceTest>::TMake make) : Dialog(std::move(make)) {}

  bool Primary() const override { return Dialog.Made() ? Dialog.Made()->Primary() : HeldPrimary; }
  void SetPrimary(bool primary) override;
  void NewReport() override { Form().NewReport(); }
  void OpenReport(const std::string& fileName) override { Form().OpenReport(fileName); }

  // The form, made now when no report made it yet.
  TPerformanceTest& Form();
  // The form, or null before the first report.
  TPerformanceTest* Made() const { return Dialog.Made(); }

 private:
  TFormOnFirstUse<TPerformanceTest> Dialog;
  bool HeldPrimary = TPerfReport::PrimaryAtStart;
};

class TDeferredFactoryTest : public TFactoryTestBase {
 public:
  explicit TDeferredFactoryTest(TFormOnFirstUse<TFactoryTest>::TMake make) : Dialog(std::move(make)) {}

  void NewReport() override { Form().NewReport(); }
  void OpenReport(const std::string& fileName) override { Form().OpenReport(fileName); }

  // The form, made now when no report made it yet.
  TFactoryTest& Form();
  // The form, or null before the first report.
  TFactoryTest* Made() const { return Dialog.Made(); }

 private:
  TFormOnFirstUse<TFactoryTest> Dialog;
};
