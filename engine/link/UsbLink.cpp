/*
 * Passes the link's driver operations on to the installed transport and turns a missing one into
 * an ordinary failure. The transport is looked up afresh on each call and nothing is kept here, so
 * the caller owns the handle and passes it in each time. UsbSetCpuReset is built on
 * UsbAnchorDownload and depends on the selected device for its address. MakeLibusbOptions stands
 * apart: it only gathers settings and needs no transport.
 */
#include "engine/link/UsbLink.h"

#include <algorithm>
#include <span>

#include "engine/link/Device.h"
#include "engine/link/InstrumentConfig.h"

bool UsbOpenDevice(TUsbHandle& handle, const std::string& name) {
  // Cleared first, so a caller never goes on with the handle of an earlier device when there is no
  // transport.
  handle = NoUsbHandle;
  return UsbTransport && UsbTransport->OpenDevice(name, handle);
}

void UsbCloseDevice(TUsbHandle& handle) {
  // The handle is cleared below even without a transport, and closing a second time does nothing.
  if (handle != NoUsbHandle && UsbTransport) UsbTransport->CloseDevice(handle);
  handle = NoUsbHandle;
}

bool UsbCheckDriver(TUsbHandle handle) { return UsbTransport && UsbTransport->CheckDriver(handle); }

bool UsbReadDeviceIds(TUsbHandle handle, std::uint16_t& vendorId, std::uint16_t& productId,
                      std::uint16_t& deviceRelease) {
  TUsbDeviceIds ids;
  // On failure the three outputs keep what the caller had in them.
  if (!UsbTransport || !UsbTransport->ReadDeviceIds(handle, ids)) return false;
  vendorId = ids.VendorId;
  productId = ids.ProductId;
  deviceRelease = ids.DeviceRelease;
  return true;
}

TUsbTransfer UsbBulkWrite(TUsbHandle handle, const void* data, std::size_t size) {
  if (!UsbTransport) return {};
  return UsbTransport->BulkWrite(handle, {static_cast<const std::uint8_t*>(data), size});
}

TUsbTransfer UsbBulkRead(TUsbHandle handle, void* buffer, std::size_t size) {
  if (!UsbTransport) return {};
  return UsbTransport->BulkRead(handle, {static_cast<std::uint8_t*>(buffer), size});
}

bool UsbVendorRequest(TUsbHandle handle, std::uint8_t request, std::uint16_t value, int* transferred,
                      std::size_t length, void* buffer, TUsbDirection direction, std::uint16_t index) {
  int moved = 0;
  // A null buffer forces the length to 0, so the transport never gets a null pointer with a size.
  // The count is reported as 0 on a refused request, whatever the transport left in it.
  const bool accepted =
      UsbTransport && UsbTransport->VendorRequest(handle, direction, request, value, index,
                                                  {static_cast<std::uint8_t*>(buffer), buffer ? length : 0}, moved);
  if (transferred) *transferred = accepted ? moved : 0;
  return accepted;
}

bool UsbAnchorDownload(TUsbHandle handle, const void* data, std::size_t size, std::uint16_t address) {
  return UsbTransport &&
         UsbTransport->AnchorDownload(handle, address, {static_cast<const std::uint8_t*>(data), data ? size : 0});
}

std::uint16_t CpuControlAddress() {
  // With no device selected the FX2 address is used. The choice follows the selected row, not the
  // handle, so the two must belong to the same instrument.
  return Device && !Device->IsFX2 ? EzUsbCpuControlAddress : Fx2CpuControlAddress;
}

bool UsbSetCpuReset(TUsbHandle handle, std::uint8_t value) {
  return UsbAnchorDownload(handle, &value, 1, CpuControlAddress());
}

bool UsbAbortPipe(TUsbHandle handle, int pipe) { return UsbTransport && UsbTransport->AbortPipe(handle, pipe); }

bool UsbDeviceLeft(TUsbHandle handle) { return UsbTransport && UsbTransport->DeviceLeft(handle); }

TLibusbOptions MakeLibusbOptions(const TDevice& device, const TInstrumentConfig& config) {
  TLibusbOptions options;
  for (int row = 0; row < TDevice::GetModelRowCount(); ++row) {
    for (const auto& pair : {std::pair(device.GetColdVendorId(row), device.GetColdProductId(row)),
                             std::pair(device.GetWarmVendorId(row), device.GetWarmProductId(row))}) {
      // Rows may share a pair, and a row's cold and warm pairs may be equal; each pair is listed
      // once, in the order first met.
      if (std::find(options.Pairs.begin(), options.Pairs.end(), pair) == options.Pairs.end()) {
        options.Pairs.push_back(pair);
      }
    }
  }
  options.OutEndpoint = config.OutEndpoint();
  options.InEndpoint = config.InEndpoint();
  options.ControlTimeoutMs = config.ControlTimeoutMs();
  return options;
}
