// The service form's adapter procedures over the model of AdapterMeasure.h: the settings
// of slot Service, the main window's soft keys and the host's active channel.

#include "engine/sweep/ServiceSettings.h"
#include "service/model/AdapterMeasure.h"
#include "service/model/Service.h"
#include "service/model/ServiceHost.h"
#include "ui/model/Main.h"

namespace {

ISoftKeys* AdapterSoftKeys() {
  const TMain* main = Main.get();
  return main ? main->SoftKeys() : nullptr;
}

// The host's active channel; the main window's while the form has no host.
TChannel* AdapterChannel(IServiceHost* host) {
  if (host) return host->ActiveChannel();
  const TMain* main = Main.get();
  return main ? main->ActiveChannel() : nullptr;
}

}  // namespace

void TService::StartAdapterMeasure() {
  if (TServiceSettings* settings = Settings()) StartAdapterMode(*settings, AdapterSoftKeys());
}

void TService::StopAdapterMeasure() {
  if (TServiceSettings* settings = Settings()) StopAdapterMode(*settings, AdapterSoftKeys());
}

void TService::ApplySaveAdapter(const std::string& fileName) {
  if (TServiceSettings* settings = Settings()) {
    SaveAdapterFile(fileName, *settings, AdapterSoftKeys(), AdapterChannel(FHost));
  }
}
