// The active channel's key synchroniser on the built soft-key tree, offscreen: the whole
// program started in demo mode (no sweep needed), then SyncActiveViewKeys run again and
// again with nothing changed, as after every redraw-free change of the window. Every key
// is written, none repaints. The figure to reach is 1000 runs per second.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>
#include <memory>

#include "tests/support/DemoProgramSetup.h"
#include "tests/support/SweepContext.h"
#include "tests/support/TempDir.h"
#include "ui/Program.h"
#include "ui/model/Main.h"

namespace {

class TBenchProgram : public TSweepContext {
 public:
  TBenchProgram() {
    WriteDemoSettings(Dir);
    TProgramSetup setup = DemoProgramSetup(*this);
    setup.ShowMainWindow = false;
    Program = std::make_unique<TProgram>(setup);
    Program->Start();
  }
  std::unique_ptr<TProgram> Program;
};

// The application and the program live until the process ends: their order among the
// other statics at exit is not ours to choose.
void EnsureProgram() {
  static QApplication* app = nullptr;
  if (app != nullptr) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "kvezo_keys_bench";
  static char* argv[] = {name, nullptr};
  app = new QApplication(argc, argv);
  new TBenchProgram();
}

void BM_SyncActiveViewKeysUnchanged(benchmark::State& state) {
  EnsureProgram();
  TMain& main = *Main;
  TView* view = main.Views[static_cast<std::size_t>(main.ActiveViewIndex)];
  main.SyncActiveViewKeys(view);
  for (auto _ : state) main.SyncActiveViewKeys(view);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SyncActiveViewKeysUnchanged)->Unit(benchmark::kMicrosecond);

}  // namespace
